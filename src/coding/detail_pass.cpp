// DetailPass coding of every level's six detail areas. (To be written.)
#include "handle/level.h"

namespace orvo {

uint32_t TCom3::EncodeDetailPass(int32_t) { return 0; }
uint32_t TCom3::DecodeDetailPass(int32_t) { return 0; }
int32_t TCom3::PrepareDetailAreas(uint32_t) { return 0; }

}  // namespace orvo
