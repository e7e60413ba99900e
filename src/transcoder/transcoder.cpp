// The downscaling transcoder. (To be written.)
#include "transcoder/transcoder.h"

#include "orvo/orvo.h"

namespace orvo {

TVideo* OpenTranscoder(const uint8_t*, uint32_t, int32_t* status) {
  if (status) *status = ORVO_OPEN_NO_MEMORY;
  return nullptr;
}

uint32_t TranscodeFrame(TVideo*, uint8_t*) { return 0; }

}  // namespace orvo
