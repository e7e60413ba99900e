// SPDX-License-Identifier: BSD-2-Clause
// Unpacking of trit planes: one row group of a level's detail areas into its
// staging, and on the coarsest level the LL areas into its LowRing.
#include <cstring>

#include "decoder/inverse_transform.h"

namespace orvo {

void InverseTransform::UnpackGroup(uint32_t levelIndex, int32_t k) {
  const Level& l = c_.level[levelIndex];
  const uint32_t n = l.Blocks();
  const bool inPicture = k >= 0 && uint32_t(k) < l.RowGroups();
  uint8_t* plane = c_.frame.currentPlane;
  const size_t groupOffset = inPicture ? l.RowGroupBytes() * size_t(k) : 0;
  const uint32_t tiles = l.TilesAcross();
  if (inPicture) {
    const bool shifted = finestShifted_ && levelIndex + 1 == c_.levels && levelIndex != 0;
    for (uint32_t j = 0; j < kDetailCategories; ++j)
      kernels_.unpackTiles(l.DetailArea(plane, j) + groupOffset, tiles, shifted, l.Staging(kUpperPair, j),
                           l.Staging(kLowerPair, j));
  } else {
    std::memset(l.Staging(kUpperPair, 0), 0, 96 * size_t(n));
  }
  if (levelIndex != 0) return;
  int16_t* const ring[4] = {l.LowRingRow(4 * k), l.LowRingRow(4 * k + 1), l.LowRingRow(4 * k + 2),
                            l.LowRingRow(4 * k + 3)};
  if (!inPicture) {
    for (int16_t* r : ring) std::memset(r, 0, 8 * size_t(n));
    return;
  }
  for (uint32_t chroma = 0; chroma < 2; ++chroma)
    kernels_.unpackLowTiles(l.LowArea(plane, chroma) + groupOffset, tiles, chroma != 0, ring);
}

}  // namespace orvo
