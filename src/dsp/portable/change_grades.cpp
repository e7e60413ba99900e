// SPDX-License-Identifier: BSD-2-Clause
// Portable change grades of the finest block map.
#include <algorithm>
#include <bit>
#include <cstdlib>

#include "dsp/portable/portable_kernels.h"

namespace orvo::dsp {

void GradeTilesPortable(const uint8_t* current, const uint8_t* reference, size_t stride, uint32_t tiles,
                        uint8_t* grades) {
  for (uint32_t t = 0; t < tiles; ++t) {
    uint32_t any = 0;
    for (int r = 0; r < 8; ++r) {
      const uint8_t* c = current + stride * size_t(r) + 4 * size_t(t);
      const uint8_t* f = reference + stride * size_t(r) + 4 * size_t(t);
      for (int x = 0; x < 8; ++x) {
        const int d = std::clamp(int(int8_t(c[x])) - int(int8_t(f[x])), -128, 127);
        // OR-ing magnitudes preserves the highest bit reached, which is all the grade needs.
        // Capping 128 at 127 keeps bit 7 of the grade clear.
        any |= uint32_t(std::min(std::abs(d), 127));
      }
    }
    // Sets every bit up to the highest one reached: differences 5 and -2 give any = 7, width 3,
    // grade 7.
    grades[t] = uint8_t((1u << std::bit_width(any)) - 1);
  }
}

}  // namespace orvo::dsp
