// SPDX-License-Identifier: BSD-2-Clause
// AVX2 inverse 5/3 lifting: the SSE2 scheme (inverse_lifting_sse2.cpp) on
// twice the width. A horizontal step takes eight blocks, so that a half-row
// gives sixteen luma values and eight U, V pairs in one register each; lanes
// move across the two 128-bit halves by a permute and an align. The vertical
// inverse takes two blocks a register, the output rows four blocks a step.
#include <immintrin.h>

#include <cstring>

#include "dsp/x86/x86_kernels.h"

namespace orvo::dsp {

namespace {

constexpr uint32_t kGroup = 8;  // blocks of one horizontal step

inline __m256i Load(const int16_t* at) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(at)); }
inline void Store(int16_t* at, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(at), v); }

// The value pairs of eight blocks (values 4i, 4i+1 of p), in block order.
inline __m256i Pairs(const int16_t* p) {
  const __m256 pairs =
      _mm256_shuffle_ps(_mm256_castsi256_ps(Load(p)), _mm256_castsi256_ps(Load(p + 16)), _MM_SHUFFLE(2, 0, 2, 0));
  return _mm256_permute4x64_epi64(_mm256_castps_si256(pairs), _MM_SHUFFLE(3, 1, 2, 0));
}

struct Halves {
  __m256i lowY, lowC, highY, highC;
};

// Blocks b .. b+7 of the four half-rows of a row of n blocks; the last group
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
inline __m256i After(__m256i x, __m256i before) {
  return _mm256_alignr_epi8(x, _mm256_permute2x128_si256(before, x, 0x21), 16 - kBytes);
}
template <int kBytes>
inline __m256i Before(__m256i x, __m256i after) {
  return _mm256_alignr_epi8(_mm256_permute2x128_si256(x, after, 0x21), x, kBytes);
}

inline __m256i Even(__m256i s, __m256i dPrev, __m256i d) {
  return _mm256_sub_epi16(s, _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(dPrev, d), _mm256_set1_epi16(2)), 2));
}
inline __m256i Odd(__m256i d, __m256i e, __m256i eNext) {
  return _mm256_add_epi16(d, _mm256_srai_epi16(_mm256_add_epi16(e, eNext), 1));
}

// Vertical inverse of two blocks.
inline void VerticalStep(int16_t* const rows[kInverseRows], size_t at, __m256i out[4]) {
  const __m256i e = Load(rows[kCarriedEven] + at), h = Load(rows[kCarriedOdd] + at);
  const __m256i s0 = Load(rows[kSubLow0] + at), d0 = Load(rows[kSubHigh0] + at);
  const __m256i s1 = Load(rows[kSubLow1] + at), d1 = Load(rows[kSubHigh1] + at);
  const __m256i next = Even(s1, d0, d1);  // row 4c+2
  const __m256i x = Even(s0, h, d0);      // row 4c
  out[0] = e;
  out[1] = Odd(h, e, x);
  out[2] = x;
  out[3] = Odd(d0, x, next);
  Store(rows[kCarriedEven] + at, next);
  Store(rows[kCarriedOdd] + at, d1);
}

// Bytes Y Y U V Y Y U V of two blocks in each 128-bit half as their eight
// luma bytes, four U bytes, four V bytes.
inline __m256i SplitComponents(__m256i x) {
  const __m256i order = _mm256_setr_epi8(0, 1, 4, 5, 8, 9, 12, 13, 2, 6, 10, 14, 3, 7, 11, 15,  //
                                         0, 1, 4, 5, 8, 9, 12, 13, 2, 6, 10, 14, 3, 7, 11, 15);
  return _mm256_shuffle_epi8(x, order);
}

}  // namespace

void RebuildRowAvx2(const int16_t* lowY, const int16_t* lowC, const int16_t* highY, const int16_t* highC, int16_t* out,
                    uint32_t blocks) {
  const int16_t* const half[4] = {lowY, lowC, highY, highC};
  Halves g = LoadHalves(half, 0, blocks);
  // d(-1) = d(0) at the start of every sequence.
  __m256i eY = Even(g.lowY, After<2>(g.highY, _mm256_broadcastw_epi16(_mm256_castsi256_si128(g.highY))), g.highY);
  __m256i eC = Even(g.lowC, After<4>(g.highC, _mm256_broadcastd_epi32(_mm256_castsi256_si128(g.highC))), g.highC);
  for (uint32_t b = 0;; b += kGroup) {
    const bool last = b + kGroup >= blocks;
    __m256i eNextY, eNextC, nextY = eY, nextC = eC;
    Halves next = g;
    if (!last) {
      next = LoadHalves(half, b + kGroup, blocks);
      nextY = Even(next.lowY, After<2>(next.highY, g.highY), next.highY);
      nextC = Even(next.lowC, After<4>(next.highC, g.highC), next.highC);
      eNextY = Before<2>(eY, nextY);
      eNextC = Before<4>(eC, nextC);
    } else {
      // x(2m) = x(2m-2): from the last luma lane and the last chroma pair of
      // the row on, the even sample itself.
      const int16_t k = int16_t(blocks - b);
      const __m256i lane = _mm256_setr_epi16(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15);
      const __m256i zero = _mm256_setzero_si256();
      eNextY =
          _mm256_blendv_epi8(Before<2>(eY, zero), eY, _mm256_cmpgt_epi16(lane, _mm256_set1_epi16(int16_t(2 * k - 2))));
      eNextC =
          _mm256_blendv_epi8(Before<4>(eC, zero), eC, _mm256_cmpgt_epi16(lane, _mm256_set1_epi16(int16_t(2 * k - 3))));
    }
    const __m256i oY = Odd(g.highY, eY, eNextY);
    const __m256i oC = Odd(g.highC, eC, eNextC);
    // Per 128-bit half as in SSE2: blocks 0-3 in the low halves, 4-7 in the
    // high ones.
    const __m256i lumaLow = _mm256_unpacklo_epi16(eY, oY), lumaHigh = _mm256_unpackhi_epi16(eY, oY);
    const __m256i chromaLow = _mm256_unpacklo_epi32(eC, oC), chromaHigh = _mm256_unpackhi_epi32(eC, oC);
    const __m256i b04 = _mm256_unpacklo_epi32(lumaLow, chromaLow), b15 = _mm256_unpackhi_epi32(lumaLow, chromaLow);
    const __m256i b26 = _mm256_unpacklo_epi32(lumaHigh, chromaHigh), b37 = _mm256_unpackhi_epi32(lumaHigh, chromaHigh);
    int16_t* at = out + 8 * size_t(b);
    const uint32_t left = blocks - b;  // the last group stores only its blocks
    Store(at, _mm256_permute2x128_si256(b04, b15, 0x20));
    if (left > 2) Store(at + 16, _mm256_permute2x128_si256(b26, b37, 0x20));
    if (left > 4) Store(at + 32, _mm256_permute2x128_si256(b04, b15, 0x31));
    if (left > 6) Store(at + 48, _mm256_permute2x128_si256(b26, b37, 0x31));
    if (last) return;
    g = next;
    eY = nextY;
    eC = nextC;
  }
}

void InverseVerticalAvx2(int16_t* const rowsIn[kInverseRows], int16_t* const outIn[4], uint32_t blocks) {
  // Local copies: a store to a row or a line could otherwise alias the caller's pointers.
  int16_t* const rows[kInverseRows] = {rowsIn[0], rowsIn[1], rowsIn[2], rowsIn[3], rowsIn[4], rowsIn[5]};
  int16_t* const out[4] = {outIn[0], outIn[1], outIn[2], outIn[3]};
  for (uint32_t b = 0; b < blocks; b += 2) {
    const size_t at = 8 * size_t(b);
    __m256i rebuilt[4];
    VerticalStep(rows, at, rebuilt);
    for (int i = 0; i < 4; ++i) Store(out[i] + at, rebuilt[i]);
  }
}

void OutputRowsAvx2(int16_t* const rowsIn[kInverseRows], const OutputLines& linesIn, uint32_t blocks) {
  // Local copies: a store to a row or a line could otherwise alias the caller's pointers.
  int16_t* const rows[kInverseRows] = {rowsIn[0], rowsIn[1], rowsIn[2], rowsIn[3], rowsIn[4], rowsIn[5]};
  const OutputLines lines = linesIn;
  const __m256i flip = _mm256_set1_epi8(char(0x80));
  uint32_t b = 0;
  for (; b + 4 <= blocks; b += 4) {
    __m256i first[4], second[4];
    VerticalStep(rows, 8 * size_t(b), first);
    VerticalStep(rows, 8 * size_t(b) + 16, second);
    for (int i = 0; i < 4; ++i) {
      if (!lines.y[i] && !lines.u[i]) continue;
      // Blocks 0 2 | 1 3 as bytes, in block order, then per half: luma, U, V;
      // then the four blocks' luma, U and V bytes.
      const __m256i bytes = _mm256_xor_si256(_mm256_packs_epi16(first[i], second[i]), flip);
      const __m256i split = SplitComponents(_mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0)));
      const __m256i parts = _mm256_permutevar8x32_epi32(split, _mm256_setr_epi32(0, 1, 4, 5, 2, 6, 3, 7));
      if (uint8_t* y = lines.y[i])
        _mm_storeu_si128(reinterpret_cast<__m128i*>(y + 4 * size_t(b)), _mm256_castsi256_si128(parts));
      if (uint8_t* u = lines.u[i]) {
        const __m128i chroma = _mm256_extracti128_si256(parts, 1);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(u + 2 * size_t(b)), chroma);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(lines.v[i] + 2 * size_t(b)), _mm_unpackhi_epi64(chroma, chroma));
      }
    }
  }
  if (b == blocks) return;
  // Two blocks left.
  __m256i last[4];
  VerticalStep(rows, 8 * size_t(b), last);
  for (int i = 0; i < 4; ++i) {
    if (!lines.y[i] && !lines.u[i]) continue;
    const __m256i bytes = _mm256_xor_si256(_mm256_packs_epi16(last[i], last[i]), flip);
    const __m128i split =
        _mm256_castsi256_si128(SplitComponents(_mm256_permute4x64_epi64(bytes, _MM_SHUFFLE(3, 1, 2, 0))));
    if (uint8_t* y = lines.y[i]) _mm_storel_epi64(reinterpret_cast<__m128i*>(y + 4 * size_t(b)), split);
    if (uint8_t* u = lines.u[i]) {
      const int32_t uu = _mm_extract_epi32(split, 2), vv = _mm_extract_epi32(split, 3);
      std::memcpy(u + 2 * size_t(b), &uu, 4);
      std::memcpy(lines.v[i] + 2 * size_t(b), &vv, 4);
    }
  }
}

}  // namespace orvo::dsp
