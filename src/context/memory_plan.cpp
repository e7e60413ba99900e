// SPDX-License-Identifier: BSD-2-Clause
#include "context/memory_plan.h"

namespace orvo {

namespace {
uint64_t RoundUp16(uint64_t units) { return (units + 15) & ~uint64_t(15); }
}  // namespace

MemoryPlan PlanMemory(Level* levels, uint32_t count) {
  MemoryPlan plan;
  uint64_t o = 0;  // plane units
  uint64_t r = 0;  // row-memory units
  for (uint32_t i = 0; i < count; ++i) {
    Level& l = levels[i];
    const uint64_t area = l.areaBytes / 4;
    // Plane: the LL areas (coarsest), the ReducedLuma with its margins
    // (finest), the detail areas.
    o = RoundUp16(o);
    if (i == 0) {
      l.llOffset = o;
      o = RoundUp16(o + 2 * area);
    }
    if (i + 1 == count) {
      const uint64_t e = (uint64_t(l.width) + 7) / 8;
      const uint64_t t = 4 * ((uint64_t(l.height) + 7) / 8) + 4;
      l.reducedLumaOffset = o + 2 * (e + 1) + 1;
      o = RoundUp16(o + 2 * (e + 1) + 1 + t * (e + 1));
    }
    l.detailOffset = o;
    o = RoundUp16(o + 6 * area);
    // Row memory: the block map, the LowRing, the row area.
    const uint64_t c = (uint64_t(l.width) + 15) / 16;
    const uint64_t rows = 2 * ((uint64_t(l.height) + 15) / 16);
    l.blockMapOffset = r;
    l.lowRingOffset = RoundUp16(r + 2 * c * rows);
    l.rowAreaOffset = RoundUp16(l.lowRingOffset + 128 * c);
    r = l.rowAreaOffset + 2304 * uint64_t(l.width);
  }
  plan.planeUnits = o;
  plan.rowUnits = r;
  return plan;
}

}  // namespace orvo
