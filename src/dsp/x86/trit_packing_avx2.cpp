// SPDX-License-Identifier: BSD-2-Clause
// AVX2 trit packing of whole rows of tiles, two tiles at a time (one in each
// 128-bit half), and the reduced luma.
//
// Codes: as in the SSE2 kernel the trits of x are 1 - f_k with f_k the
// base-3 digits of (3280 - x) mod 6561; here the digits are taken in pairs,
// as the base-9 digits, one to a nibble (for any v, sum d_k 16^k = v + 7 *
// sum over k >= 1 of floor(v / 9^k) 16^(k-1)), and a nibble table turns each
// digit into the codes of its two trits. -32768 has code 0.
// A pair of tiles whose magnitudes are all at most 364 (or 40), as nearly
// all are, needs only three digits (or two) and no reduction modulo 6561.
//
// Transpose: a byte shuffle exchanges the 4 x 4 blocks of fields of each
// word's codes, the two exchanges inside each 64 bits finish it
// (trit_transpose_avx2.h).
#include <immintrin.h>

#include <cstring>

#include "dsp/x86/trit_transpose_avx2.h"
#include "dsp/x86/x86_kernels.h"

namespace orvo::dsp {

namespace {

inline __m256i Load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(uint8_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }

// The codes of the two trits of each base-9 digit (below), `up` bits up.
inline __m256i DigitCodes(int up) {
  auto c = [up](int v) { return char(v << up); };
  return _mm256_setr_epi8(c(5), c(4), c(6), c(1), 0, c(2), c(9), c(8), c(10), 0, 0, 0, 0, 0, 0, 0,  //
                          c(5), c(4), c(6), c(1), 0, c(2), c(9), c(8), c(10), 0, 0, 0, 0, 0, 0, 0);
}

// How far the magnitudes of a pair of tiles reach: most are within +-40
// (four trits), nearly all within +-364 (six), and those take fewer steps.
enum class Reach { kFour, kSix, kAll };

// The reach of two words, given w = 364 - x of their lanes.
inline Reach PairReach(__m256i wUpper, __m256i wLower) {
  const __m256i top = _mm256_max_epu16(_mm256_sub_epi16(wUpper, _mm256_set1_epi16(364 - 40)),
                                       _mm256_sub_epi16(wLower, _mm256_set1_epi16(364 - 40)));
  const __m256i six = _mm256_max_epu16(wUpper, wLower);
  if (_mm256_testz_si256(_mm256_subs_epu16(top, _mm256_set1_epi16(80)), _mm256_subs_epu16(top, _mm256_set1_epi16(80))))
    return Reach::kFour;
  if (_mm256_testz_si256(_mm256_subs_epu16(six, _mm256_set1_epi16(728)), _mm256_subs_epu16(six, _mm256_set1_epi16(728))))
    return Reach::kSix;
  return Reach::kAll;
}

// With kShift (the finest level) every trit moves one plane up and trit 7
// is dropped: the nibble tables give the codes already shifted. Below kAll
// every |x| is within the reach; w is 364 - x.
template <bool kShift, Reach kReach>
inline __m256i TritCodes(__m256i x, __m256i w) {
  __m256i nibbles;
  if constexpr (kReach == Reach::kFour) {
    // 3280 - x = 3240 + (40 - x) with 40 - x from 0 to 80: 3240 is 11110000
    // in base 3, so the top two base-9 digits are 4 and the two others are
    // those of 40 - x.
    const __m256i q1 = _mm256_mulhi_epu16(_mm256_sub_epi16(w, _mm256_set1_epi16(364 - 40)), _mm256_set1_epi16(7282));
    nibbles = _mm256_add_epi16(_mm256_sub_epi16(w, _mm256_set1_epi16(364 - 40 - 0x4400)),
                               _mm256_sub_epi16(_mm256_slli_epi16(q1, 3), q1));
  } else if constexpr (kReach == Reach::kSix) {
    // 3280 - x = 2916 + w with w from 0 to 728: 2916 is 11000000 in base 3,
    // so the top base-9 digit is 4 and the three others are w's (floor(w /
    // 81) is floor(floor(w / 9) / 9)).
    const __m256i q1 = _mm256_mulhi_epu16(w, _mm256_set1_epi16(7282));
    const __m256i q2 = _mm256_mulhi_epu16(q1, _mm256_set1_epi16(7282));
    const __m256i sum = _mm256_add_epi16(q1, _mm256_slli_epi16(q2, 4));
    nibbles = _mm256_add_epi16(_mm256_add_epi16(w, _mm256_set1_epi16(0x4000)),
                               _mm256_sub_epi16(_mm256_slli_epi16(sum, 3), sum));
  } else {
    // v = 3280 - x - 6561 floor(-10x / 65536), from 3251 to 9870, is
    // (3280 - x) mod 6561 give or take 6561; the fifth base-9 digit that the
    // extra 6561 adds falls out of the 16 bits of the digit sum.
    const __m256i q = _mm256_mulhi_epi16(x, _mm256_set1_epi16(-10));
    const __m256i v = _mm256_sub_epi16(_mm256_sub_epi16(_mm256_set1_epi16(3280), x),
                                       _mm256_mullo_epi16(q, _mm256_set1_epi16(6561)));
    // floor(v / 9), floor(v / 81), floor(v / 729) each by its own multiply,
    // exact in that range; floor(v / 6561) is 0 or 1.
    const __m256i q1 = _mm256_mulhi_epu16(v, _mm256_set1_epi16(7282));
    const __m256i q2 = _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(short(51782))), 6);
    const __m256i q3 = _mm256_srli_epi16(_mm256_mulhi_epu16(v, _mm256_set1_epi16(short(46029))), 9);
    const __m256i q4 = _mm256_and_si256(_mm256_cmpgt_epi16(v, _mm256_set1_epi16(6560)), _mm256_set1_epi16(7 << 12));
    const __m256i sum = _mm256_add_epi16(q1, _mm256_add_epi16(_mm256_slli_epi16(q2, 4), _mm256_slli_epi16(q3, 8)));
    nibbles = _mm256_add_epi16(_mm256_add_epi16(v, q4), _mm256_sub_epi16(_mm256_slli_epi16(sum, 3), sum));
  }
  // Digit d = 3 f1 + f0 to the codes of f0 (bits 0, 1) and f1 (bits 2, 3):
  // f = 0 gives 01, 1 gives 00, 2 gives 10. Unshifted, the odd nibbles'
  // table holds the codes already moved four bits up; shifted, both tables
  // hold them two bits up, and the odd nibbles' codes move four more (in
  // 16 bits, so that they cross into the next byte and trit 7 falls out).
  constexpr int kUp = kShift ? 2 : 0;
  constexpr int kOddUp = kShift ? 2 : 4;
  const __m256i low = _mm256_set1_epi8(0x0F);
  const __m256i even = _mm256_shuffle_epi8(DigitCodes(kUp), _mm256_and_si256(nibbles, low));
  __m256i odd = _mm256_shuffle_epi8(DigitCodes(kOddUp), _mm256_and_si256(_mm256_srli_epi16(nibbles, 4), low));
  if constexpr (kShift) odd = _mm256_slli_epi16(odd, 4);
  if constexpr (kReach != Reach::kAll) return _mm256_or_si256(even, odd);
  return _mm256_andnot_si256(_mm256_cmpeq_epi16(x, _mm256_set1_epi16(-32768)), _mm256_or_si256(even, odd));
}

// The plane words of the eight codes in each half of `codes`: word p at
// 16-bit lane p.
inline __m256i Transpose(__m256i codes) {
  // Low bytes of codes 0, 4, 1, 5, 2, 6, 3, 7, then their high bytes.
  const __m256i blocks = _mm256_setr_epi8(0, 8, 2, 10, 4, 12, 6, 14, 1, 9, 3, 11, 5, 13, 7, 15,  //
                                          0, 8, 2, 10, 4, 12, 6, 14, 1, 9, 3, 11, 5, 13, 7, 15);
  return TransposeInner(_mm256_shuffle_epi8(codes, blocks));
}

// Two tiles from the lanes of their upper and lower words (tile t in the low
// halves, t+1 in the high ones); the plane words are ORed into planes
// (planes 0-3 in planes[0], 4-7 in planes[1], for each half).
template <bool kShift, Reach kReach = Reach::kAll>
inline void PackTilePair(__m256i upper, __m256i lower, uint8_t* out, __m256i planes[2]) {
  const __m256i bias = _mm256_set1_epi16(364);
  const __m256i wu = Transpose(TritCodes<kShift, kReach>(upper, _mm256_sub_epi16(bias, upper)));
  const __m256i wl = Transpose(TritCodes<kShift, kReach>(lower, _mm256_sub_epi16(bias, lower)));
  // Plane p: the upper word, then the lower one.
  const __m256i p03 = _mm256_unpacklo_epi16(wu, wl), p47 = _mm256_unpackhi_epi16(wu, wl);
  Store(out, _mm256_permute2x128_si256(p03, p47, 0x20));
  Store(out + 32, _mm256_permute2x128_si256(p03, p47, 0x31));
  planes[0] = _mm256_or_si256(planes[0], p03);
  planes[1] = _mm256_or_si256(planes[1], p47);
}

inline uint16_t PlaneMask(const __m256i planes[2]) {
  const __m256i zero = _mm256_setzero_si256();
  const __m256i all = _mm256_or_si256(_mm256_permute2x128_si256(planes[0], planes[1], 0x20),
                                      _mm256_permute2x128_si256(planes[0], planes[1], 0x31));
  return uint16_t(~_mm256_movemask_ps(_mm256_castsi256_ps(_mm256_cmpeq_epi32(all, zero))) & 0xFF);
}

// The lanes of the LL words of tiles t, t+1 from two ring rows r, r' (blocks
// t, t+1): luma (r, 0) (r, 1) (r', 0) (r', 1) (r, 4) (r, 5) (r', 4) (r', 5),
// chroma the same two lanes further on.
inline __m256i LowWords(const int16_t* r0, const int16_t* r1, size_t t, bool chroma) {
  const __m256i a = Load(r0 + 8 * t), b = Load(r1 + 8 * t);
  const __m256i lo = _mm256_unpacklo_epi32(a, b), hi = _mm256_unpackhi_epi32(a, b);
  return chroma ? _mm256_unpackhi_epi64(lo, hi) : _mm256_unpacklo_epi64(lo, hi);
}

template <bool kShift>
uint16_t PackTiles(const int16_t* upper, const int16_t* lower, uint32_t tiles, uint8_t* out) {
  __m256i planes[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
  size_t t = 0;
  for (; t + 2 <= tiles; t += 2) {
    const __m256i u = Load(upper + 8 * t), l = Load(lower + 8 * t);
    const __m256i bias = _mm256_set1_epi16(364);
    switch (PairReach(_mm256_sub_epi16(bias, u), _mm256_sub_epi16(bias, l))) {
      case Reach::kFour: PackTilePair<kShift, Reach::kFour>(u, l, out + 32 * t, planes); break;
      case Reach::kSix: PackTilePair<kShift, Reach::kSix>(u, l, out + 32 * t, planes); break;
      case Reach::kAll: PackTilePair<kShift>(u, l, out + 32 * t, planes); break;
    }
  }
  if (t < tiles) {
    // The last tile beside one of zeros, which uses no plane.
    int16_t u[16] = {}, l[16] = {};
    uint8_t pair[64];
    std::memcpy(u, upper + 8 * t, 16);
    std::memcpy(l, lower + 8 * t, 16);
    PackTilePair<kShift>(Load(u), Load(l), pair, planes);
    std::memcpy(out + 32 * t, pair, 32);
  }
  return PlaneMask(planes);
}

}  // namespace

uint16_t PackTilesAvx2(const int16_t* upper, const int16_t* lower, uint32_t tiles, bool shift, uint8_t* out) {
  return shift ? PackTiles<true>(upper, lower, tiles, out) : PackTiles<false>(upper, lower, tiles, out);
}

uint16_t PackLowTilesAvx2(const int16_t* const ring[4], uint32_t tiles, bool chroma, uint8_t* out) {
  const int16_t* const rows[4] = {ring[0], ring[1], ring[2], ring[3]};
  __m256i planes[2] = {_mm256_setzero_si256(), _mm256_setzero_si256()};
  size_t t = 0;
  for (; t + 2 <= tiles; t += 2)
    PackTilePair<false>(LowWords(rows[0], rows[1], t, chroma), LowWords(rows[2], rows[3], t, chroma), out + 32 * t,
                        planes);
  if (t < tiles) {
    int16_t last[4][16] = {};
    uint8_t pair[64];
    for (int r = 0; r < 4; ++r) std::memcpy(last[r], rows[r] + 8 * t, 16);
    PackTilePair<false>(LowWords(last[0], last[1], 0, chroma), LowWords(last[2], last[3], 0, chroma), pair, planes);
    std::memcpy(out + 32 * t, pair, 32);
  }
  return PlaneMask(planes);
}

void StoreReducedLumaAvx2(const int16_t* ringRow, uint32_t chunks, uint8_t* out) {
  // The luma pairs of each chunk (Y Y U V Y Y U V) to the low half of its
  // 128 bits.
  auto luma = [&](size_t j) { return _mm256_shuffle_epi32(Load(ringRow + 8 * j), _MM_SHUFFLE(3, 1, 2, 0)); };
  const __m256i order = _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7);
  size_t j = 0;
  for (; j + 8 <= chunks; j += 8) {
    // Chunks 0, 2 | 1, 3 and 4, 6 | 5, 7, saturated to bytes and put in order.
    const __m256i a = _mm256_unpacklo_epi64(luma(j), luma(j + 2));
    const __m256i b = _mm256_unpacklo_epi64(luma(j + 4), luma(j + 6));
    Store(out + 4 * j, _mm256_permutevar8x32_epi32(_mm256_packs_epi16(a, b), order));
  }
  for (; j < chunks; ++j) {
    const __m128i c = _mm_shuffle_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(ringRow + 8 * j)),
                                        _MM_SHUFFLE(3, 1, 2, 0));
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packs_epi16(c, c));
    std::memcpy(out + 4 * j, &bytes, 4);
  }
}

}  // namespace orvo::dsp
