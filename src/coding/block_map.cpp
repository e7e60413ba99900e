// Inter-frame block maps. (To be written.)
#include "handle/level.h"

namespace orvo {

uint8_t* TCom3::BuildBlockMaps(bool) { return GetBlockMap(); }
uint32_t TCom3::EncodeBlockMap() { return 0; }
uint32_t TCom3::DecodeBlockMap() { return 0; }

}  // namespace orvo
