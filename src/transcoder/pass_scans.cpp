// The transcoder's pass scans: the decoder's reading with the stores left
// out, recording where each level's detail pass of each trit plane lies.
#include "transcoder/video_ds.h"

namespace orvo {

uint32_t TComDS::ScanLowPass(int32_t) { return 0; }

uint32_t TComDS::ScanDetailPass(int32_t i) { return next ? next->DecodeDetailPass(i) : 0; }

}  // namespace orvo
