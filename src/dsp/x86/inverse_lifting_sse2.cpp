// SPDX-License-Identifier: BSD-2-Clause
// SSE2 inverse 5/3 lifting. The horizontal inverse gathers, for four
// blocks, the eight luma values of a half-row (the value pairs at every
// fourth position) and the four U, V pairs, so that a luma neighbour is one
// lane away and a chroma neighbour (same component) two; the even samples of
// a group need the last high value of the group before, its odd samples the
// first even sample of the group after. The vertical inverse is lane-wise,
// one block a register; the output rows pack each row with signed saturation
// and spread its lanes over the host lines.
#include <emmintrin.h>

#include <cstring>

#include "dsp/x86/x86_kernels.h"

namespace orvo::dsp {

namespace {

constexpr uint32_t kGroup = 4;  // blocks of one horizontal step

inline __m128i Load(const int16_t* at) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(at)); }
inline void Store(int16_t* at, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(at), v); }

// Values 0, 1, 4, 5, 8, 9, 12, 13 of p: the pairs of four blocks.
inline __m128i Pairs(const int16_t* p) {
  return _mm_castps_si128(
      _mm_shuffle_ps(_mm_castsi128_ps(Load(p)), _mm_castsi128_ps(Load(p + 8)), _MM_SHUFFLE(2, 0, 2, 0)));
}

// The low and high halves of four blocks: luma in ...Y, U and V pairs in ...C.
struct Halves {
  __m128i lowY, lowC, highY, highC;
};

// Blocks b .. b+3 of the four half-rows of a row of n blocks. The last group
// (fewer than kGroup blocks left, or no room to read past its pairs) goes
// through a copy of the pairs it has, zeros after them.
inline Halves LoadHalves(const int16_t* const half[4], uint32_t b, uint32_t n) {
  if (b + kGroup < n)
    return {Pairs(half[0] + 4 * b), Pairs(half[1] + 4 * b), Pairs(half[2] + 4 * b), Pairs(half[3] + 4 * b)};
  int16_t copy[4][4 * kGroup] = {};
  for (int h = 0; h < 4; ++h)
    for (uint32_t i = b; i < n; ++i) std::memcpy(copy[h] + 4 * (i - b), half[h] + 4 * size_t(i), 4);
  return {Pairs(copy[0]), Pairs(copy[1]), Pairs(copy[2]), Pairs(copy[3])};
}

// x with the lanes moved up by kBytes / 2, the top lanes of `before` in the
// freed ones; and moved down, the bottom lanes of `after` at the top.
template <int kBytes>
inline __m128i After(__m128i x, __m128i before) {
  return _mm_or_si128(_mm_slli_si128(x, kBytes), _mm_srli_si128(before, 16 - kBytes));
}
template <int kBytes>
inline __m128i Before(__m128i x, __m128i after) {
  return _mm_or_si128(_mm_srli_si128(x, kBytes), _mm_slli_si128(after, 16 - kBytes));
}

// Even samples s - ((dPrev + d + 2) >> 2) and odd samples d + ((e + eNext) >> 1).
inline __m128i Even(__m128i s, __m128i dPrev, __m128i d) {
  return _mm_sub_epi16(s, _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(dPrev, d), _mm_set1_epi16(2)), 2));
}
inline __m128i Odd(__m128i d, __m128i e, __m128i eNext) {
  return _mm_add_epi16(d, _mm_srai_epi16(_mm_add_epi16(e, eNext), 1));
}

// Vertical inverse of one block: the four rebuilt rows into out, the carried
// rows updated in place.
inline void VerticalStep(int16_t* const rows[kInverseRows], size_t at, __m128i out[4]) {
  const __m128i e = Load(rows[kCarriedEven] + at), h = Load(rows[kCarriedOdd] + at);
  const __m128i s0 = Load(rows[kSubLow0] + at), d0 = Load(rows[kSubHigh0] + at);
  const __m128i s1 = Load(rows[kSubLow1] + at), d1 = Load(rows[kSubHigh1] + at);
  const __m128i next = Even(s1, d0, d1);  // row 4c+2
  const __m128i x = Even(s0, h, d0);      // row 4c
  out[0] = e;
  out[1] = Odd(h, e, x);
  out[2] = x;
  out[3] = Odd(d0, x, next);
  Store(rows[kCarriedEven] + at, next);
  Store(rows[kCarriedOdd] + at, d1);
}

// Words 0, 2, 1, 3 of each half, then the halves' pairs in the same order:
// the four even words (luma byte pairs of two blocks) below the odd ones.
inline __m128i EvenWordsFirst(__m128i x) {
  const __m128i words = _mm_shufflehi_epi16(_mm_shufflelo_epi16(x, _MM_SHUFFLE(3, 1, 2, 0)), _MM_SHUFFLE(3, 1, 2, 0));
  return _mm_shuffle_epi32(words, _MM_SHUFFLE(3, 1, 2, 0));
}

}  // namespace

void RebuildRowSse2(const int16_t* lowY, const int16_t* lowC, const int16_t* highY, const int16_t* highC, int16_t* out,
                    uint32_t blocks) {
  const int16_t* const half[4] = {lowY, lowC, highY, highC};
  Halves g = LoadHalves(half, 0, blocks);
  // d(-1) = d(0) at the start of every sequence.
  __m128i eY = Even(g.lowY, After<2>(g.highY, _mm_slli_si128(g.highY, 14)), g.highY);
  __m128i eC = Even(g.lowC, After<4>(g.highC, _mm_slli_si128(g.highC, 12)), g.highC);
  for (uint32_t b = 0;; b += kGroup) {
    const bool last = b + kGroup >= blocks;
    __m128i eNextY, eNextC, nextY = eY, nextC = eC;
    Halves next = g;
    if (!last) {
      next = LoadHalves(half, b + kGroup, blocks);
      nextY = Even(next.lowY, After<2>(next.highY, g.highY), next.highY);
      nextC = Even(next.lowC, After<4>(next.highC, g.highC), next.highC);
      eNextY = Before<2>(eY, nextY);
      eNextC = Before<4>(eC, nextC);
    } else {
      // x(2m) = x(2m-2) at the end of every sequence: from the last luma
      // lane and the last chroma pair of the row on, the even sample itself.
      const int16_t k = int16_t(blocks - b);
      const __m128i lane = _mm_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7);
      const __m128i mirrorY = _mm_cmpgt_epi16(lane, _mm_set1_epi16(int16_t(2 * k - 2)));
      const __m128i mirrorC = _mm_cmpgt_epi16(lane, _mm_set1_epi16(int16_t(2 * k - 3)));
      eNextY = _mm_or_si128(_mm_and_si128(mirrorY, eY), _mm_andnot_si128(mirrorY, _mm_srli_si128(eY, 2)));
      eNextC = _mm_or_si128(_mm_and_si128(mirrorC, eC), _mm_andnot_si128(mirrorC, _mm_srli_si128(eC, 4)));
    }
    const __m128i oY = Odd(g.highY, eY, eNextY);
    const __m128i oC = Odd(g.highC, eC, eNextC);
    // Luma e0 o0 e1 o1 .., chroma (U, V) pairs e0 o0 e1 o1 ..; a block is
    // two luma pairs with a chroma pair after each.
    const __m128i lumaLow = _mm_unpacklo_epi16(eY, oY), lumaHigh = _mm_unpackhi_epi16(eY, oY);
    const __m128i chromaLow = _mm_unpacklo_epi32(eC, oC), chromaHigh = _mm_unpackhi_epi32(eC, oC);
    int16_t* at = out + 8 * size_t(b);
    Store(at, _mm_unpacklo_epi32(lumaLow, chromaLow));
    Store(at + 8, _mm_unpackhi_epi32(lumaLow, chromaLow));
    if (last && blocks - b == 2) return;
    Store(at + 16, _mm_unpacklo_epi32(lumaHigh, chromaHigh));
    Store(at + 24, _mm_unpackhi_epi32(lumaHigh, chromaHigh));
    if (last) return;
    g = next;
    eY = nextY;
    eC = nextC;
  }
}

void InverseVerticalSse2(int16_t* const rowsIn[kInverseRows], int16_t* const outIn[4], uint32_t blocks) {
  // Local copies: a store to a row or a line could otherwise alias the caller's pointers.
  int16_t* const rows[kInverseRows] = {rowsIn[0], rowsIn[1], rowsIn[2], rowsIn[3], rowsIn[4], rowsIn[5]};
  int16_t* const out[4] = {outIn[0], outIn[1], outIn[2], outIn[3]};
  for (uint32_t b = 0; b < blocks; ++b) {
    const size_t at = 8 * size_t(b);
    __m128i rebuilt[4];
    VerticalStep(rows, at, rebuilt);
    for (int i = 0; i < 4; ++i) Store(out[i] + at, rebuilt[i]);
  }
}

void OutputRowsSse2(int16_t* const rowsIn[kInverseRows], const OutputLines& linesIn, uint32_t blocks) {
  // Local copies: a store to a row or a line could otherwise alias the caller's pointers.
  int16_t* const rows[kInverseRows] = {rowsIn[0], rowsIn[1], rowsIn[2], rowsIn[3], rowsIn[4], rowsIn[5]};
  const OutputLines lines = linesIn;
  const __m128i flip = _mm_set1_epi8(char(0x80));
  const __m128i lowBytes = _mm_set1_epi16(0x00FF);
  for (uint32_t b = 0; b < blocks; b += 2) {
    __m128i first[4], second[4];
    VerticalStep(rows, 8 * size_t(b), first);
    VerticalStep(rows, 8 * size_t(b) + 8, second);
    for (int i = 0; i < 4; ++i) {
      if (!lines.y[i] && !lines.u[i]) continue;
      // Two blocks as bytes: Y Y U V Y Y U V each; then their four luma
      // pairs, then their four chroma pairs.
      const __m128i bytes = EvenWordsFirst(_mm_xor_si128(_mm_packs_epi16(first[i], second[i]), flip));
      if (uint8_t* y = lines.y[i]) _mm_storel_epi64(reinterpret_cast<__m128i*>(y + 4 * size_t(b)), bytes);
      if (uint8_t* u = lines.u[i]) {
        // U0 V0 U1 V1 .. in the high half: U bytes 4-7, V bytes 12-15.
        const __m128i split = _mm_packus_epi16(_mm_and_si128(bytes, lowBytes), _mm_srli_epi16(bytes, 8));
        const int32_t uu = _mm_cvtsi128_si32(_mm_srli_si128(split, 4));
        const int32_t vv = _mm_cvtsi128_si32(_mm_srli_si128(split, 12));
        std::memcpy(u + 2 * size_t(b), &uu, 4);
        std::memcpy(lines.v[i] + 2 * size_t(b), &vv, 4);
      }
    }
  }
}

}  // namespace orvo::dsp
