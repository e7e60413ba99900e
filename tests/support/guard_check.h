// SPDX-License-Identifier: BSD-2-Clause
// Output converters may write only the picture: every host byte outside it
// must still hold the guard value the buffer was filled with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "support/test_frames.h"

namespace orvo_test {

constexpr uint8_t kGuard = 0x5A;

// Every byte outside lines 0..h-1 times 8 * ceil(w / 8) luma columns and
// chromaLines lines times 4 * ceil(w / 8) chroma columns holds `guard`.
inline ::testing::AssertionResult GuardsIntact(const HostPicture& pic, uint32_t w, uint32_t h, uint32_t chromaLines,
                                               uint8_t guard = kGuard) {
  const size_t lumaCols = 8 * ((w + 7) / 8), chromaCols = 4 * ((w + 7) / 8);
  std::vector<bool> lumaHit(pic.y.size()), chromaHit(pic.u.size());
  for (uint32_t l = 0; l < h; ++l)
    for (size_t x = 0; x < lumaCols; ++x) lumaHit[pic.LumaLine(l) + x] = true;
  for (uint32_t l = 0; l < chromaLines; ++l)
    for (size_t x = 0; x < chromaCols; ++x) chromaHit[pic.ChromaLine(l) + x] = true;
  for (size_t i = 0; i < pic.y.size(); ++i)
    if (!lumaHit[i] && pic.y[i] != guard) return ::testing::AssertionFailure() << "luma byte " << i;
  for (size_t i = 0; i < pic.u.size(); ++i)
    if (!chromaHit[i] && (pic.u[i] != guard || pic.v[i] != guard))
      return ::testing::AssertionFailure() << "chroma byte " << i;
  return ::testing::AssertionSuccess();
}

}  // namespace orvo_test
