// The tile decoding kernel: the sixteen lane values of one TritTile (lanes 0
// to 7 of the r0/r1 words, then of the r2/r3 words), each the sum of its
// trits times 3^t, where 01 is +1 and both 10 and 11 are -1. Planes below
// lowPlane are dropped (the finest level is stored one trit plane higher).
// Returns false, with zeros written, for a tile without trits. A portable
// reference and, on x86, an SSE2 version that gives the same values;
// ChosenDecodeTile() picks one when the library first needs it.
#pragma once

#include <cstdint>

#include "common/bytes.h"

namespace orvo {

using DecodeTileFn = bool (*)(const uint8_t* tile, int lowPlane, int16_t* out);

bool DecodeTilePortable(const uint8_t* tile, int lowPlane, int16_t* out);
#if defined(__x86_64__) || defined(__i386__)
bool DecodeTileSse2(const uint8_t* tile, int lowPlane, int16_t* out);
#endif

DecodeTileFn ChosenDecodeTile();

// The highest plane at or above lowPlane with a trit, or -1; the plane words
// of the tile (r0/r1 and r2/r3 for each plane) go to words.
inline int TopPlane(const uint8_t* tile, int lowPlane, uint16_t (*words)[2]) {
  int top = -1;
  for (int p = 0; p < 8; ++p) {
    const uint32_t pair = LoadLE32(tile + 4 * p);
    words[p][0] = uint16_t(pair);
    words[p][1] = uint16_t(pair >> 16);
    if (pair != 0 && p >= lowPlane) top = p;
  }
  return top;
}

}  // namespace orvo
