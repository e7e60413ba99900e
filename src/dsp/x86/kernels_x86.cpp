#include "dsp/x86/x86_kernels.h"

namespace orvo::dsp {

void AddSse2Kernels(Kernels& k) {
  k.packTiles = PackTilesSse2;
  k.packLowTiles = PackLowTilesSse2;
  k.unpackTiles = UnpackTilesSse2;
  k.unpackLowTiles = UnpackLowTilesSse2;
}

// No slot has an AVX2 version yet: the level runs the SSE2 kernels.
void AddAvx2Kernels(Kernels&) {}

}  // namespace orvo::dsp
