// Trit-plane packing of coefficients. (To be written.)
#include "handle/level.h"

namespace orvo {

void TCom3::PackCoarsestGroup(int32_t) {}
void TCom3::PackGroup(int32_t) {}
void TCom3::StoreReducedLuma(int32_t) {}
uint32_t TCom3::CollectPlaneMask() {
  planeMask = 0;
  return next ? next->CollectPlaneMask() : 0;
}

}  // namespace orvo
