// SPDX-License-Identifier: BSD-2-Clause
// SSE2 trit unpacking, one tile at a time and without branches. Each half
// of a tile (upper or lower word lanes) is an 8 x 8 matrix of 2-bit fields,
// planes by lanes; transposed, lane i holds its trit code (trit p in bits 2p
// and 2p+1), the same transpose as packing's. A code is valued by adding 1
// to every trit (01 -> 2, 00 -> 1, 10 and 11 -> 0, each still two bits),
// folding the fields pairwise (x3, x9, x81) and taking the 3280 that the
// added ones are worth back off. Eight trits stay below 3281 in magnitude,
// so no 16-bit lane wraps, as in the portable DecodeTile.
#include <emmintrin.h>

#include "dsp/x86/trit_transpose_sse2.h"
#include "dsp/x86/x86_kernels.h"

namespace orvo::dsp {

namespace {

// Planes 0-3 (or 4-7) of a tile, words upper and lower in turn, as rows
// 0-3 (4-7) of the upper matrix in the low half and of the lower matrix in
// the high half.
inline __m128i MatrixRows(const uint8_t* at) {
  const __m128i words = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
  const __m128i pairs =
      _mm_shufflehi_epi16(_mm_shufflelo_epi16(words, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
  return _mm_shuffle_epi32(pairs, _MM_SHUFFLE(3, 1, 2, 0));
}

// The trit codes of a tile's upper and lower lanes.
inline void TileCodes(const uint8_t* tile, __m128i& upper, __m128i& lower) {
  __m128i low = MatrixRows(tile);        // rows 0-3
  __m128i high = MatrixRows(tile + 16);  // rows 4-7
  TransposeTrits(low, high);
  upper = _mm_unpacklo_epi64(low, high);
  lower = _mm_unpackhi_epi64(low, high);
}

// Every pair of adjacent fields of `bits` bits (the high ones selected by
// `mask` after the shift) as one field of twice the width, low + factor *
// high: the pair's value less (2^bits - factor) times the high field.
inline __m128i Fold(__m128i x, int bits, short mask, short excess) {
  const __m128i high = _mm_and_si128(_mm_srl_epi16(x, _mm_cvtsi32_si128(bits)), _mm_set1_epi16(mask));
  return _mm_sub_epi16(x, excess == 1 ? high : _mm_mullo_epi16(high, _mm_set1_epi16(excess)));
}

// The values of eight trit codes.
template <bool kShifted>
inline __m128i ValueOfCodes(__m128i code) {
  if (kShifted) code = _mm_srli_epi16(code, 2);  // plane 0 dropped
  // Trit + 1: 00 -> 01, 01 -> 10, 10 and 11 -> 00: the low bit plus one,
  // cleared where the high bit is set.
  const __m128i high = _mm_and_si128(code, _mm_set1_epi16(short(0xAAAA)));
  const __m128i raised =
      _mm_andnot_si128(_mm_or_si128(high, _mm_srli_epi16(high, 1)),
                       _mm_add_epi16(_mm_and_si128(code, _mm_set1_epi16(0x5555)), _mm_set1_epi16(0x5555)));
  __m128i v = Fold(raised, 2, 0x3333, 1);  // 4 - 3
  v = Fold(v, 4, 0x0F0F, 7);               // 16 - 9
  v = Fold(v, 8, 0x00FF, 175);             // 256 - 81
  return _mm_sub_epi16(v, _mm_set1_epi16(3280));
}

template <bool kShifted>
void UnpackRow(const uint8_t* in, uint32_t tiles, int16_t* upper, int16_t* lower) {
  for (uint32_t t = 0; t < tiles; ++t) {
    __m128i u, l;
    TileCodes(in + 32 * size_t(t), u, l);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(upper + 8 * size_t(t)), ValueOfCodes<kShifted>(u));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(lower + 8 * size_t(t)), ValueOfCodes<kShifted>(l));
  }
}

// The lanes of one tile's word (value pairs P0 P1 P2 P3: lanes 0-1, 2-3,
// 4-5, 6-7) into two LowRing blocks: pairs P0, P2 into the first, P1, P3
// into the second, at pair spots 0 and 2 (luma) or 1 and 3 (chroma) of each.
inline void StoreLowPairs(__m128i values, __m128i keep, int16_t* first, int16_t* second) {
  auto merge = [keep](int16_t* at, __m128i v) {
    const __m128i old = _mm_loadu_si128(reinterpret_cast<const __m128i*>(at));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(at), _mm_or_si128(_mm_and_si128(old, keep), _mm_andnot_si128(keep, v)));
  };
  merge(first, _mm_shuffle_epi32(values, _MM_SHUFFLE(2, 2, 0, 0)));
  merge(second, _mm_shuffle_epi32(values, _MM_SHUFFLE(3, 3, 1, 1)));
}

}  // namespace

void UnpackTilesSse2(const uint8_t* in, uint32_t tiles, bool shifted, int16_t* upper, int16_t* lower) {
  if (shifted)
    UnpackRow<true>(in, tiles, upper, lower);
  else
    UnpackRow<false>(in, tiles, upper, lower);
}

void UnpackLowTilesSse2(const uint8_t* in, uint32_t tiles, bool chroma, int16_t* const ring[4]) {
  // The pair spots of the other component, kept.
  const __m128i keep = chroma ? _mm_set_epi32(0, -1, 0, -1) : _mm_set_epi32(-1, 0, -1, 0);
  for (uint32_t t = 0; t < tiles; ++t) {
    __m128i u, l;
    TileCodes(in + 32 * size_t(t), u, l);
    const size_t at = 8 * size_t(t);
    StoreLowPairs(ValueOfCodes<false>(u), keep, ring[0] + at, ring[1] + at);
    StoreLowPairs(ValueOfCodes<false>(l), keep, ring[2] + at, ring[3] + at);
  }
}

}  // namespace orvo::dsp
