// SPDX-License-Identifier: BSD-2-Clause
// The plans of a context's working memory: the layout of one coefficient
// plane and of the row memory, in 4-byte units, every region starting on a
// multiple of 16 units.
#pragma once

#include <cstdint>

#include "context/level.h"

namespace orvo {

struct MemoryPlan {
  uint64_t planeUnits = 0;
  uint64_t rowUnits = 0;
};

// Sets the offsets of `count` levels (the coarsest first) and returns the
// sizes of one plane and of the row memory.
MemoryPlan PlanMemory(Level* levels, uint32_t count);

}  // namespace orvo
