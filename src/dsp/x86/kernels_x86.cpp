// SPDX-License-Identifier: BSD-2-Clause
#include "dsp/x86/x86_kernels.h"

namespace orvo::dsp {

// Points fourteen entries of k at SSE2 kernels and leaves anything else in the table as it was.
// AddAvx2Kernels sets the same fourteen, so if both run on one table the later call wins.
void AddSse2Kernels(Kernels& k) {
  // Encoder side.
  k.convert422 = Convert422Sse2;
  k.convert420 = Convert420Sse2;
  k.convertGrey = ConvertGreySse2;
  k.liftVertical = LiftVerticalSse2;
  k.liftHorizontal = LiftHorizontalSse2;
  k.packTiles = PackTilesSse2;
  k.packLowTiles = PackLowTilesSse2;
  k.storeReducedLuma = StoreReducedLumaSse2;
  k.gradeTiles = GradeTilesSse2;
  // Trit unpacking and inverse transform.
  k.unpackTiles = UnpackTilesSse2;
  k.unpackLowTiles = UnpackLowTilesSse2;
  k.rebuildRow = RebuildRowSse2;
  k.inverseVertical = InverseVerticalSse2;
  // Like inverseVertical, this overwrites the two carried rows with the state for the next step,
  // so run just one of the two, once, on each set of rows.
  k.outputRows = OutputRowsSse2;
}

// Does not check the processor: the caller must know that AVX2 is supported before using the
// table.
void AddAvx2Kernels(Kernels& k) {
  // Encoder side.
  k.convert422 = Convert422Avx2;
  k.convert420 = Convert420Avx2;
  k.convertGrey = ConvertGreyAvx2;
  k.liftVertical = LiftVerticalAvx2;
  k.liftHorizontal = LiftHorizontalAvx2;
  k.packTiles = PackTilesAvx2;
  k.packLowTiles = PackLowTilesAvx2;
  k.storeReducedLuma = StoreReducedLumaAvx2;
  k.gradeTiles = GradeTilesAvx2;
  // Trit unpacking and inverse transform.
  k.unpackTiles = UnpackTilesAvx2;
  k.unpackLowTiles = UnpackLowTilesAvx2;
  k.rebuildRow = RebuildRowAvx2;
  // Steps two blocks at a time where the SSE2 kernel steps one, so rows need room for an even
  // count: with 5 blocks, b = 4 also reads and writes block 5.
  k.inverseVertical = InverseVerticalAvx2;
  k.outputRows = OutputRowsAvx2;
}

}  // namespace orvo::dsp
