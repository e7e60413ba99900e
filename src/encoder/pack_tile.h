// The tile packing kernel: sixteen coefficients (rows r0/r1 in `first`, rows
// r2/r3 in `second`) into one TritTile of eight plane pairs, returning the
// mask of the trit planes the tile uses. A portable reference and, on x86, an
// SSE2 version that writes the same bytes; ChosenPackTile() picks one when
// the library first needs it.
#pragma once

#include <cstdint>

#include "common/bytes.h"
#include "encoder/trit_code.h"

namespace orvo {

// The tile from a trit-code kernel: both halves coded and transposed, the
// plane pairs stored little-endian, the used planes collected.
template <void (*Codes)(const int16_t*, bool, uint16_t*)>
inline uint16_t PackTileWith(const int16_t* first, const int16_t* second, bool shift, uint8_t* tile) {
  uint16_t codes[8], upper[8], lower[8];
  Codes(first, shift, codes);
  TransposeTrits(codes, upper);
  Codes(second, shift, codes);
  TransposeTrits(codes, lower);
  uint16_t mask = 0;
  for (int p = 0; p < 8; ++p) {
    StoreLE16(tile + 4 * p, upper[p]);
    StoreLE16(tile + 4 * p + 2, lower[p]);
    if ((upper[p] | lower[p]) != 0) mask = uint16_t(mask | (1u << p));
  }
  return mask;
}

using PackTileFn = uint16_t (*)(const int16_t* first, const int16_t* second, bool shift, uint8_t* tile);

uint16_t PackTilePortable(const int16_t* first, const int16_t* second, bool shift, uint8_t* tile);
#if defined(__x86_64__) || defined(__i386__)
uint16_t PackTileSse2(const int16_t* first, const int16_t* second, bool shift, uint8_t* tile);
#endif

PackTileFn ChosenPackTile();

}  // namespace orvo
