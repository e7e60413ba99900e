// The transcoder's pass scans: the decoder's reading with the stores left
// out, recording where each level's detail pass of each trit plane lies.
#include "coding/pass_reader.h"
#include "transcoder/video_ds.h"

namespace orvo {

uint32_t TComDS::ScanLowPass(int32_t n) {
  const uint8_t* before = owner->bitPointer;
  ReadLowPass(*this, n, false);
  return uint32_t((owner->bitPointer - before) / 4);
}

uint32_t TComDS::ScanDetailPass(int32_t i) {
  uint32_t s = ReadDetailPassOfLevel(*this, i, false, rangeStart, rangeEnd);
  if (next) s += next->DecodeDetailPass(i);
  return s & 0x7FFFFFFFu;
}

}  // namespace orvo
