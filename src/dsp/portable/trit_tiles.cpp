// SPDX-License-Identifier: BSD-2-Clause
// Portable trit packing and unpacking of whole rows of tiles, and the
// reduced-resolution luma of the finest level.
#include "dsp/trit_tiles.h"

#include "dsp/lane_math.h"
#include "dsp/portable/portable_kernels.h"

namespace orvo::dsp {

// A coefficient of 5 is 9 - 3 - 1, so its code is 0x1A, or 0x68 with shift, which moves each trit
// one plane up.
uint16_t PackTilesPortable(const int16_t* upper, const int16_t* lower, uint32_t tiles, bool shift, uint8_t* out) {
  return PackTileRow<TritCodes>(upper, lower, tiles, shift, out);
}

uint16_t PackLowTilesPortable(const int16_t* const ring[4], uint32_t tiles, bool chroma, uint8_t* out) {
  return PackLowTileRow<TritCodes>(ring, tiles, chroma, out);
}

void StoreReducedLumaPortable(const int16_t* ringRow, uint32_t chunks, uint8_t* out) {
  for (uint32_t j = 0; j < chunks; ++j) {
    // Lanes 2, 3, 6 and 7 hold chroma and are skipped, so eight lanes give four bytes.
    const int16_t* chunk = ringRow + 8 * size_t(j);
    out[4 * size_t(j) + 0] = uint8_t(Saturate8(chunk[0]));
    out[4 * size_t(j) + 1] = uint8_t(Saturate8(chunk[1]));
    out[4 * size_t(j) + 2] = uint8_t(Saturate8(chunk[4]));
    out[4 * size_t(j) + 3] = uint8_t(Saturate8(chunk[5]));
  }
}

void UnpackTilesPortable(const uint8_t* in, uint32_t tiles, bool shifted, int16_t* upper, int16_t* lower) {
  UnpackTileRow<DecodeTile>(in, tiles, shifted, upper, lower);
}

// One call writes only the luma or only the chroma lanes of the four ring rows, so filling them
// takes a call with each value of chroma.
void UnpackLowTilesPortable(const uint8_t* in, uint32_t tiles, bool chroma, int16_t* const ring[4]) {
  UnpackLowTileRow<DecodeTile>(in, tiles, chroma, ring);
}

}  // namespace orvo::dsp
