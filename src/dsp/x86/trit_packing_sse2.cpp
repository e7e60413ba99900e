// SPDX-License-Identifier: BSD-2-Clause
// SSE2 trit packing of whole rows of tiles, one tile (two words of eight
// coefficients) at a time, without branches, and the reduced luma.
//
// Codes: the balanced trits of x, kept modulo 3^8 as the portable codes keep
// them, are t_k = 1 - f_k with f_k the base-3 digits of u = (3280 - x) mod
// 6561 (3280 is 11111111 in base 3). The digits are gathered into 2-bit
// fields at once: with q_k = floor(u / 3^k), sum f_k 4^k = u + sum over k >= 1
// of q_k 4^(k-1). A field f becomes the code 01 (f = 0), 00 (1) or 10 (2).
// -32768, whose magnitude the portable division does not reach, has code 0
// there and here.
//
// Transpose: the codes of a word are an 8 x 8 matrix of 2-bit fields; the
// upper and lower words of a tile are transposed together, codes 0-3 of both
// in one register and codes 4-7 in another (trit_transpose_sse2.h).
#include <emmintrin.h>

#include <cstring>

#include "dsp/x86/trit_transpose_sse2.h"
#include "dsp/x86/x86_kernels.h"

namespace orvo::dsp {

namespace {

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(uint8_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }

inline __m128i TritCodes(__m128i x, __m128i shift) {
  // u = (3280 - x) mod 6561: x - 6561 floor(-10x / 65536) is x modulo 6561
  // give or take 6561, which the comparison settles.
  const __m128i q = _mm_mulhi_epi16(x, _mm_set1_epi16(-10));
  __m128i u = _mm_sub_epi16(_mm_set1_epi16(3280), _mm_add_epi16(x, _mm_mullo_epi16(q, _mm_set1_epi16(6561))));
  u = _mm_sub_epi16(u, _mm_and_si128(_mm_cmpgt_epi16(u, _mm_set1_epi16(6560)), _mm_set1_epi16(6561)));
  // The digits into 2-bit fields; floor(u / 3) = (u * 21846) >> 16 below 32768.
  const __m128i third = _mm_set1_epi16(21846);
  __m128i quotient = _mm_mulhi_epu16(u, third);
  __m128i digits = _mm_add_epi16(u, quotient);
  for (int k = 2; k < 8; ++k) {
    quotient = _mm_mulhi_epu16(quotient, third);
    digits = _mm_add_epi16(digits, _mm_slli_epi16(quotient, 2 * (k - 1)));
  }
  // Field f: bit 0 set for f = 0, bit 1 for f = 2.
  const __m128i any = _mm_or_si128(digits, _mm_srli_epi16(digits, 1));
  __m128i code = _mm_or_si128(_mm_and_si128(digits, _mm_set1_epi16(short(0xAAAA))),
                              _mm_andnot_si128(any, _mm_set1_epi16(0x5555)));
  code = _mm_andnot_si128(_mm_cmpeq_epi16(x, _mm_set1_epi16(-32768)), code);
  return _mm_sll_epi16(code, shift);
}

// One tile from the lanes of its upper and lower word; the plane words are
// ORed into planes (planes 0-3 in planes[0], 4-7 in planes[1]).
inline void PackTile(__m128i upper, __m128i lower, __m128i shift, uint8_t* out, __m128i planes[2]) {
  const __m128i cu = TritCodes(upper, shift), cl = TritCodes(lower, shift);
  // Codes 0-3 of both words in lo, codes 4-7 in hi (upper word in the low
  // half); transposed, plane words 0-3 and 4-7.
  __m128i lo = _mm_unpacklo_epi64(cu, cl), hi = _mm_unpackhi_epi64(cu, cl);
  TransposeTrits(lo, hi);
  // Plane p: the upper word, then the lower one.
  const __m128i p03 = _mm_unpacklo_epi16(lo, _mm_unpackhi_epi64(lo, lo));
  const __m128i p47 = _mm_unpacklo_epi16(hi, _mm_unpackhi_epi64(hi, hi));
  Store(out, p03);
  Store(out + 16, p47);
  planes[0] = _mm_or_si128(planes[0], p03);
  planes[1] = _mm_or_si128(planes[1], p47);
}

inline uint16_t PlaneMask(const __m128i planes[2]) {
  const __m128i zero = _mm_setzero_si128();
  const int empty = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(planes[0], zero))) |
                    _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(planes[1], zero))) << 4;
  return uint16_t(~empty & 0xFF);
}

}  // namespace

uint16_t PackTilesSse2(const int16_t* upper, const int16_t* lower, uint32_t tiles, bool shift, uint8_t* out) {
  const __m128i count = _mm_cvtsi32_si128(shift ? 2 : 0);
  __m128i planes[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
  for (size_t t = 0; t < tiles; ++t) PackTile(Load(upper + 8 * t), Load(lower + 8 * t), count, out + 32 * t, planes);
  return PlaneMask(planes);
}

uint16_t PackLowTilesSse2(const int16_t* const ring[4], uint32_t tiles, bool chroma, uint8_t* out) {
  const int16_t* const rows[4] = {ring[0], ring[1], ring[2], ring[3]};
  const __m128i count = _mm_setzero_si128();
  __m128i planes[2] = {_mm_setzero_si128(), _mm_setzero_si128()};
  for (size_t t = 0; t < tiles; ++t) {
    // A word of two ring rows r, r': luma (r, 0) (r, 1) (r', 0) (r', 1)
    // (r, 4) (r, 5) (r', 4) (r', 5), chroma the same two lanes further on.
    __m128i words[2];
    for (int half = 0; half < 2; ++half) {
      const __m128i a = Load(rows[2 * half] + 8 * t), b = Load(rows[2 * half + 1] + 8 * t);
      const __m128i lo = _mm_unpacklo_epi32(a, b), hi = _mm_unpackhi_epi32(a, b);
      words[half] = chroma ? _mm_unpackhi_epi64(lo, hi) : _mm_unpacklo_epi64(lo, hi);
    }
    PackTile(words[0], words[1], count, out + 32 * t, planes);
  }
  return PlaneMask(planes);
}

void StoreReducedLumaSse2(const int16_t* ringRow, uint32_t chunks, uint8_t* out) {
  // The luma pairs of a chunk (Y Y U V Y Y U V) to its low half.
  auto luma = [&](size_t j) { return _mm_shuffle_epi32(Load(ringRow + 8 * j), _MM_SHUFFLE(3, 1, 2, 0)); };
  size_t j = 0;
  for (; j + 4 <= chunks; j += 4) {
    const __m128i a = _mm_unpacklo_epi64(luma(j), luma(j + 1)), b = _mm_unpacklo_epi64(luma(j + 2), luma(j + 3));
    Store(out + 4 * j, _mm_packs_epi16(a, b));
  }
  for (; j < chunks; ++j) {
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packs_epi16(luma(j), luma(j)));
    std::memcpy(out + 4 * j, &bytes, 4);
  }
}

}  // namespace orvo::dsp
