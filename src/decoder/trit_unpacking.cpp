// Unpacking of trit planes into detail staging and LL rows. (To be written.)
#include "handle/level.h"

namespace orvo {

void TCom3::UnpackCoarsestGroup(int32_t) {}
void TCom3::UnpackGroup(int32_t) {}

}  // namespace orvo
