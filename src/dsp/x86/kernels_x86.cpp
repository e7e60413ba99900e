#include "dsp/x86/x86_kernels.h"

namespace orvo::dsp {

void AddSse2Kernels(Kernels& k) {
  k.packTiles = PackTilesSse2;
  k.packLowTiles = PackLowTilesSse2;
  // Trit unpacking and inverse transform.
  k.unpackTiles = UnpackTilesSse2;
  k.unpackLowTiles = UnpackLowTilesSse2;
  k.rebuildRow = RebuildRowSse2;
  k.inverseVertical = InverseVerticalSse2;
  k.outputRows = OutputRowsSse2;
}

// Slots without an AVX2 version keep their SSE2 kernels.
void AddAvx2Kernels(Kernels& k) {
  // Trit unpacking and inverse transform.
  k.unpackTiles = UnpackTilesAvx2;
  k.unpackLowTiles = UnpackLowTilesAvx2;
  k.rebuildRow = RebuildRowAvx2;
  k.inverseVertical = InverseVerticalAvx2;
  k.outputRows = OutputRowsAvx2;
}

}  // namespace orvo::dsp
