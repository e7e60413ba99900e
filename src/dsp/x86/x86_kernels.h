// SPDX-License-Identifier: BSD-2-Clause
// The x86 vector kernels and the functions that lay them over a table. Each
// *_sse2.cpp / *_avx2.cpp file is built with that instruction set (and only
// those files are); kernels_x86.cpp, built for the baseline, assigns them.
// A vector file includes the intrinsics and only dsp headers whose helpers
// have internal linkage (lane_math.h, trit_tiles.h, x86/vector_rows.h,
// x86/trit_transpose_*.h), and instantiates no standard-library template:
// no out-of-line copy built with its flags can then stand in for a baseline
// one at link time.
#pragma once

#include "dsp/kernels.h"

namespace orvo::dsp {

// Replace the slots this level has vector versions of.
void AddSse2Kernels(Kernels& k);
void AddAvx2Kernels(Kernels& k);

// Trit unpacking and inverse transform (trit_unpacking_*.cpp, inverse_lifting_*.cpp).
void UnpackTilesSse2(const uint8_t* in, uint32_t tiles, bool shifted, int16_t* upper, int16_t* lower);
void UnpackLowTilesSse2(const uint8_t* in, uint32_t tiles, bool chroma, int16_t* const ring[4]);
void RebuildRowSse2(const int16_t* lowY, const int16_t* lowC, const int16_t* highY, const int16_t* highC,
                    int16_t* out, uint32_t blocks);
void InverseVerticalSse2(int16_t* const rows[kInverseRows], int16_t* const out[4], uint32_t blocks);
void OutputRowsSse2(int16_t* const rows[kInverseRows], const OutputLines& lines, uint32_t blocks);
void UnpackTilesAvx2(const uint8_t* in, uint32_t tiles, bool shifted, int16_t* upper, int16_t* lower);
void UnpackLowTilesAvx2(const uint8_t* in, uint32_t tiles, bool chroma, int16_t* const ring[4]);
void RebuildRowAvx2(const int16_t* lowY, const int16_t* lowC, const int16_t* highY, const int16_t* highC,
                    int16_t* out, uint32_t blocks);
void InverseVerticalAvx2(int16_t* const rows[kInverseRows], int16_t* const out[4], uint32_t blocks);
void OutputRowsAvx2(int16_t* const rows[kInverseRows], const OutputLines& lines, uint32_t blocks);

// Encoder side: input converters, forward lifting, trit packing, change
// grades (forward_lifting_*.cpp, trit_packing_*.cpp, change_grades_*.cpp).
void Convert422Sse2(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks);
void Convert420Sse2(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks);
void ConvertGreySse2(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks);
void LiftVerticalSse2(const int16_t* const x[5], int16_t* const rows[kForwardRows], uint32_t blocks);
void LiftHorizontalSse2(const int16_t* const rows[4], int16_t* kept, int16_t* staging, int16_t* ringOdd,
                        int16_t* ringEven, uint32_t blocks);
uint16_t PackTilesSse2(const int16_t* upper, const int16_t* lower, uint32_t tiles, bool shift, uint8_t* out);
uint16_t PackLowTilesSse2(const int16_t* const ring[4], uint32_t tiles, bool chroma, uint8_t* out);
void StoreReducedLumaSse2(const int16_t* ringRow, uint32_t chunks, uint8_t* out);
void GradeTilesSse2(const uint8_t* current, const uint8_t* reference, size_t stride, uint32_t tiles,
                    uint8_t* grades);
void Convert422Avx2(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks);
void Convert420Avx2(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks);
void ConvertGreyAvx2(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks);
void LiftVerticalAvx2(const int16_t* const x[5], int16_t* const rows[kForwardRows], uint32_t blocks);
void LiftHorizontalAvx2(const int16_t* const rows[4], int16_t* kept, int16_t* staging, int16_t* ringOdd,
                        int16_t* ringEven, uint32_t blocks);
uint16_t PackTilesAvx2(const int16_t* upper, const int16_t* lower, uint32_t tiles, bool shift, uint8_t* out);
uint16_t PackLowTilesAvx2(const int16_t* const ring[4], uint32_t tiles, bool chroma, uint8_t* out);
void StoreReducedLumaAvx2(const int16_t* ringRow, uint32_t chunks, uint8_t* out);
void GradeTilesAvx2(const uint8_t* current, const uint8_t* reference, size_t stride, uint32_t tiles,
                    uint8_t* grades);

}  // namespace orvo::dsp
