// SPDX-License-Identifier: BSD-2-Clause
// The order of the DetailPasses in a payload: for every step i from
// planes - 1 down to -levels, every level l from the coarsest codes its
// detail trit plane l + i when the frame has that plane. So plane p of level
// l is coded in step p - l: a finer level sends each plane one step after
// its coarser neighbour, and the most significant planes of all levels come
// first.
#pragma once

#include <cstdint>

namespace orvo {

// visit(levelIndex, plane) for every DetailPass of a frame of `planes` trit
// planes whose levels 0 .. levels - 1 are coded.
template <class Visit>
void ForEachDetailPass(uint32_t planes, uint32_t levels, Visit visit) {
  for (int64_t i = int64_t(planes) - 1; i >= -int64_t(levels); --i)
    for (uint32_t l = 0; l < levels; ++l) {
      const int64_t p = int64_t(l) + i;
      if (p >= 0 && p < int64_t(planes)) visit(l, uint32_t(p));
    }
}

}  // namespace orvo
