/*
 * Instantiates the tile packing template with the portable trit coder and selects a packer by
 * processor.
 */
#include "encoder/pack_tile.h"

#include "common/cpu_features.h"

namespace orvo {

uint16_t PackTilePortable(const int16_t* first, const int16_t* second, bool shift, uint8_t* tile) {
  return PackTileWith<TritCodes>(first, second, shift, tile);
}

PackTileFn ChosenPackTile() {
#if defined(__x86_64__) || defined(__i386__)
  // Initialised on the first call only; concurrent first callers wait for the result.
  static const PackTileFn chosen = CpuHasSse2() ? PackTileSse2 : PackTilePortable;
  return chosen;
#else
  return PackTilePortable;
#endif
}

}  // namespace orvo
