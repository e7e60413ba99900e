// Streaming forward 5/3 transform: row schedule, pull between levels and the
// horizontal stage. (To be written.)
#include "handle/level.h"

namespace orvo {

void TCom3::TransformPicture() {}
void TCom3::AdvanceRowGroup() {}
void TCom3::AdvanceTwoRowGroups() {}
void TCom3::GetLowRows(int16_t* rows[5]) {
  for (int i = 0; i < 5; ++i) rows[i] = LowRingRow(0);
}
void TCom3::TransformRowGroup() {}

}  // namespace orvo
