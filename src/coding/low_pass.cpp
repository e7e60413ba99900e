// LowPass coding of the coarsest level's LL areas. (To be written.)
#include "handle/level.h"

namespace orvo {

int32_t TCom3::EncodeLowPass(int32_t) { return 0; }
uint32_t TCom3::DecodeLowPass(int32_t) { return 0; }
int32_t TCom3::PrepareLowAreas(uint32_t m) { return PrepareDetailAreas(m); }

}  // namespace orvo
