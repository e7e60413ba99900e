// SPDX-License-Identifier: BSD-2-Clause
// The inner exchanges of the 8 x 8 transpose of 2-bit fields between trit
// codes and plane words (trit_transpose_sse2.h), in each 128-bit half, which
// trit packing and unpacking share. For the AVX2 files; everything here has
// internal linkage (see lane_math.h).
#pragma once

#include <immintrin.h>

namespace orvo::dsp {
namespace {

// Swaps the 2 x 2 blocks, then the fields, inside each group of four rows
// (a 64-bit quarter).
inline __m256i TransposeInner(__m256i x) {
  __m256i u = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi64(x, 28), x), _mm256_set1_epi64x(0xF0F0F0F0ll));
  x = _mm256_xor_si256(x, _mm256_xor_si256(u, _mm256_slli_epi64(u, 28)));
  u = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi64(x, 14), x), _mm256_set1_epi64x(0x0000CCCC0000CCCCll));
  return _mm256_xor_si256(x, _mm256_xor_si256(u, _mm256_slli_epi64(u, 14)));
}

}  // namespace
}  // namespace orvo::dsp
