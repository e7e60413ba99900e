// SPDX-License-Identifier: BSD-2-Clause
// The 8 x 8 transpose of 2-bit fields between trit codes (row i the code of
// lane i, trit p in bits 2p and 2p+1) and plane words (row p the trits p of
// every lane), which trit packing and unpacking share: each of its three
// exchanges is its own inverse. For the SSE2 files; everything here has
// internal linkage (see lane_math.h).
#pragma once

#include <emmintrin.h>

namespace orvo::dsp {
namespace {

// Swaps the 2 x 2 blocks, then the fields, inside each group of four rows
// (a 64-bit half).
inline __m128i TransposeInner(__m128i x) {
  __m128i u =
      _mm_and_si128(_mm_xor_si128(_mm_srli_epi64(x, 28), x), _mm_set_epi32(0, int(0xF0F0F0F0u), 0, int(0xF0F0F0F0u)));
  x = _mm_xor_si128(x, _mm_xor_si128(u, _mm_slli_epi64(u, 28)));
  u = _mm_and_si128(_mm_xor_si128(_mm_srli_epi64(x, 14), x), _mm_set1_epi64x(0x0000CCCC0000CCCCll));
  return _mm_xor_si128(x, _mm_xor_si128(u, _mm_slli_epi64(u, 14)));
}

// Two matrices at once, one in each 64-bit half: rows 0-3 (16 bits each) in
// `low`, rows 4-7 in `high`.
inline void TransposeTrits(__m128i& low, __m128i& high) {
  // 4 x 4 blocks: the high byte of row r with the low byte of row r + 4.
  const __m128i t = _mm_and_si128(_mm_xor_si128(_mm_srli_epi16(low, 8), high), _mm_set1_epi16(0x00FF));
  high = _mm_xor_si128(high, t);
  low = _mm_xor_si128(low, _mm_slli_epi16(t, 8));
  low = TransposeInner(low);
  high = TransposeInner(high);
}

}  // namespace
}  // namespace orvo::dsp
