// Streaming inverse 5/3 transform. (To be written.)
#include "handle/level.h"

namespace orvo {

int32_t TCom3::ReconstructPicture() { return 0; }
void TCom3::AdvanceInverse() {}
void TCom3::TakeLowRows() {}
void TCom3::GetLowRowTargets(int16_t* targets[4]) {
  for (int i = 0; i < 4; ++i) targets[i] = nullptr;
}
int32_t TCom3::ReconstructRows() { return 0; }

}  // namespace orvo
