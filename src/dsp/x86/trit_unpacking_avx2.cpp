// SPDX-License-Identifier: BSD-2-Clause
// AVX2 trit unpacking, two tiles at a time: each 128-bit lane does the SSE2
// transpose of one tile (trit_unpacking_sse2.cpp), and a code is valued by
// table: the low and high nibble of each byte (two trits each) looked up as
// d0 + 3 d1 and 9 (d0 + 3 d1), their sum (four trits, -40 .. 40) weighted 1
// for the low byte and 81 for the high one. Eight trits stay below 3281 in
// magnitude, so nothing saturates or wraps.
#include <immintrin.h>

#include "dsp/x86/trit_transpose_avx2.h"
#include "dsp/x86/x86_kernels.h"

namespace orvo::dsp {

namespace {

// Words upper and lower of four planes in turn, per lane, as four rows of
// the upper matrix in the low half of the lane and of the lower in the high.
inline __m256i MatrixRows(__m256i words) {
  const __m256i order = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15,  //
                                         0, 1, 4, 5, 8, 9, 12, 13, 2, 3, 6, 7, 10, 11, 14, 15);
  return _mm256_shuffle_epi8(words, order);
}

// The trit codes of the tiles whose planes 0-3 are in the lanes of `low` and
// planes 4-7 in those of `high`: upper lanes of each tile in one lane of
// `upper`, lower lanes in `lower`.
inline void TileCodes(__m256i low, __m256i high, __m256i& upper, __m256i& lower) {
  low = MatrixRows(low);
  high = MatrixRows(high);
  const __m256i t = _mm256_and_si256(_mm256_xor_si256(_mm256_srli_epi16(low, 8), high), _mm256_set1_epi16(0x00FF));
  high = _mm256_xor_si256(high, t);
  low = _mm256_xor_si256(low, _mm256_slli_epi16(t, 8));
  low = TransposeInner(low);
  high = TransposeInner(high);
  upper = _mm256_unpacklo_epi64(low, high);
  lower = _mm256_unpackhi_epi64(low, high);
}

template <bool kShifted>
inline __m256i ValueOfCodes(__m256i code) {
  if (kShifted) code = _mm256_srli_epi16(code, 2);  // plane 0 dropped
  // Two fields f0, f1 (01 = +1, 10 and 11 = -1): d(f0) + 3 d(f1), and 9 times that.
  const __m256i pair = _mm256_setr_epi8(0, 1, -1, -1, 3, 4, 2, 2, -3, -2, -4, -4, -3, -2, -4, -4,  //
                                        0, 1, -1, -1, 3, 4, 2, 2, -3, -2, -4, -4, -3, -2, -4, -4);
  const __m256i pair9 = _mm256_setr_epi8(0, 9, -9, -9, 27, 36, 18, 18, -27, -18, -36, -36, -27, -18, -36, -36,  //
                                         0, 9, -9, -9, 27, 36, 18, 18, -27, -18, -36, -36, -27, -18, -36, -36);
  const __m256i nibble = _mm256_set1_epi8(0x0F);
  const __m256i quad =
      _mm256_add_epi8(_mm256_shuffle_epi8(pair, _mm256_and_si256(code, nibble)),
                      _mm256_shuffle_epi8(pair9, _mm256_and_si256(_mm256_srli_epi16(code, 4), nibble)));
  return _mm256_maddubs_epi16(_mm256_set1_epi16(81 << 8 | 1), quad);
}

// Two tiles (a single one when `second` is null: its planes fill both lanes).
inline void LoadTiles(const uint8_t* first, const uint8_t* second, __m256i& low, __m256i& high) {
  auto lane = [](const uint8_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); };
  if (second) {
    low = _mm256_inserti128_si256(_mm256_castsi128_si256(lane(first)), lane(second), 1);
    high = _mm256_inserti128_si256(_mm256_castsi128_si256(lane(first + 16)), lane(second + 16), 1);
  } else {
    low = _mm256_broadcastsi128_si256(lane(first));
    high = _mm256_broadcastsi128_si256(lane(first + 16));
  }
}

template <bool kShifted>
void UnpackRow(const uint8_t* in, uint32_t tiles, int16_t* upper, int16_t* lower) {
  uint32_t t = 0;
  for (; t + 2 <= tiles; t += 2) {
    __m256i low, high, u, l;
    LoadTiles(in + 32 * size_t(t), in + 32 * size_t(t) + 32, low, high);
    TileCodes(low, high, u, l);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(upper + 8 * size_t(t)), ValueOfCodes<kShifted>(u));
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(lower + 8 * size_t(t)), ValueOfCodes<kShifted>(l));
  }
  if (t < tiles) {
    __m256i low, high, u, l;
    LoadTiles(in + 32 * size_t(t), nullptr, low, high);
    TileCodes(low, high, u, l);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(upper + 8 * size_t(t)),
                     _mm256_castsi256_si128(ValueOfCodes<kShifted>(u)));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lower + 8 * size_t(t)),
                     _mm256_castsi256_si128(ValueOfCodes<kShifted>(l)));
  }
}

// One word's lanes of two tiles into their LowRing blocks (see the SSE2
// version): value pairs P0, P2 of each tile into `first`, P1, P3 into
// `second`, at pair spots 0 and 2 (luma) or 1 and 3 (chroma).
template <bool kChroma>
inline void StoreLowPairs(__m256i values, int16_t* first, int16_t* second, bool single) {
  constexpr int kSpots = kChroma ? 0xAA : 0x55;
  auto merge = [single](int16_t* at, __m256i v) {
    if (single) {
      const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
      _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_blend_epi32(old, _mm256_castsi256_si128(v), kSpots & 15));
    } else {
      const __m256i old = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at));
      _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), _mm256_blend_epi32(old, v, kSpots));
    }
  };
  merge(first, _mm256_shuffle_epi32(values, _MM_SHUFFLE(2, 2, 0, 0)));
  merge(second, _mm256_shuffle_epi32(values, _MM_SHUFFLE(3, 3, 1, 1)));
}

template <bool kChroma>
void UnpackLowRow(const uint8_t* in, uint32_t tiles, int16_t* const ring[4]) {
  for (uint32_t t = 0; t < tiles; t += 2) {
    const bool single = t + 1 == tiles;
    __m256i low, high, u, l;
    LoadTiles(in + 32 * size_t(t), single ? nullptr : in + 32 * size_t(t) + 32, low, high);
    TileCodes(low, high, u, l);
    const size_t at = 8 * size_t(t);
    StoreLowPairs<kChroma>(ValueOfCodes<false>(u), ring[0] + at, ring[1] + at, single);
    StoreLowPairs<kChroma>(ValueOfCodes<false>(l), ring[2] + at, ring[3] + at, single);
  }
}

}  // namespace

void UnpackTilesAvx2(const uint8_t* in, uint32_t tiles, bool shifted, int16_t* upper, int16_t* lower) {
  if (shifted)
    UnpackRow<true>(in, tiles, upper, lower);
  else
    UnpackRow<false>(in, tiles, upper, lower);
}

void UnpackLowTilesAvx2(const uint8_t* in, uint32_t tiles, bool chroma, int16_t* const ring[4]) {
  if (chroma)
    UnpackLowRow<true>(in, tiles, ring);
  else
    UnpackLowRow<false>(in, tiles, ring);
}

}  // namespace orvo::dsp
