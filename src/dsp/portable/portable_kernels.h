// SPDX-License-Identifier: BSD-2-Clause
// The portable versions of every slot of the kernel table (dsp/kernels.h),
// the reference every vector version is checked against.
#pragma once

#include "dsp/kernels.h"

namespace orvo::dsp {

void Convert422Portable(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks);
// The vector versions change rows[kCarriedHigh] as well as read it: they clear its chroma lanes,
// since only luma is lifted in this layout.
void Convert420Portable(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks);
void ConvertGreyPortable(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks);
// rows[kCarriedHigh] must hold the carried high row before the call, because the first low row
// adds (carried + new high + 2) >> 2.
void LiftVerticalPortable(const int16_t* const x[5], int16_t* const rows[kForwardRows], uint32_t blocks);
void LiftHorizontalPortable(const int16_t* const rows[4], int16_t* kept, int16_t* staging, int16_t* ringOdd,
                            int16_t* ringEven, uint32_t blocks);

// Bit p of the result is set when some tile has a trit in plane p, so an all-zero row returns 0;
// out takes 32 bytes a tile.
uint16_t PackTilesPortable(const int16_t* upper, const int16_t* lower, uint32_t tiles, bool shift, uint8_t* out);
uint16_t PackLowTilesPortable(const int16_t* const ring[4], uint32_t tiles, bool chroma, uint8_t* out);
void StoreReducedLumaPortable(const int16_t* ringRow, uint32_t chunks, uint8_t* out);

void GradeTilesPortable(const uint8_t* current, const uint8_t* reference, size_t stride, uint32_t tiles,
                        uint8_t* grades);

// shifted must match the shift used in packing: it ignores plane 0 and gives plane 1 the weight 1
// instead of 3.
void UnpackTilesPortable(const uint8_t* in, uint32_t tiles, bool shifted, int16_t* upper, int16_t* lower);
void UnpackLowTilesPortable(const uint8_t* in, uint32_t tiles, bool chroma, int16_t* const ring[4]);
void RebuildRowPortable(const int16_t* lowY, const int16_t* lowC, const int16_t* highY, const int16_t* highC,
                        int16_t* out, uint32_t blocks);
void InverseVerticalPortable(int16_t* const rows[kInverseRows], int16_t* const out[4], uint32_t blocks);
void OutputRowsPortable(int16_t* const rows[kInverseRows], const OutputLines& lines, uint32_t blocks);

}  // namespace orvo::dsp
