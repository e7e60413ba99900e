// SPDX-License-Identifier: BSD-2-Clause
// AVX2 forward lifting: the input converters four blocks at a time, the
// vertical lifting two (sixteen lanes), and the horizontal stage over groups
// of eight blocks, each 128-bit half of a register holding four of them
// (blocks 0..3 and 4..7) with their even and odd samples gathered.
//
// As in the SSE2 kernels the converters lift the host bytes as they are and
// subtract 128 from the low rows only.
#include <immintrin.h>

#include <cstring>

#include "dsp/x86/vector_rows.h"
#include "dsp/x86/x86_kernels.h"

namespace orvo::dsp {

namespace {

inline __m256i Load(const int16_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }
inline void Store(int16_t* p, __m256i v) { _mm256_storeu_si256(reinterpret_cast<__m256i*>(p), v); }
inline __m128i Load32(const void* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
inline __m128i Load64(const void* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }
inline __m128i Load128(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
// Two 128-bit halves: lo in the low half.
inline __m256i Join(__m128i lo, __m128i hi) { return _mm256_inserti128_si256(_mm256_castsi128_si256(lo), hi, 1); }

// ---- Vertical lifting ---------------------------------------------------

struct Vertical {
  __m256i s0, d0, s1, d1;
};
// s0, d0, s1, d1 of two blocks; `bias` is added to both low outputs, and with
// kMaskHigh the high outputs keep only the lanes of highLanes.
template <bool kMaskHigh = false>
inline Vertical LiftBlocks(__m256i x0, __m256i x1, __m256i x2, __m256i x3, __m256i x4, __m256i c, __m256i bias,
                           __m256i highLanes = _mm256_setzero_si256()) {
  const __m256i two = _mm256_set1_epi16(2);
  Vertical v;
  v.d0 = _mm256_sub_epi16(x1, _mm256_srai_epi16(_mm256_add_epi16(x0, x2), 1));
  v.d1 = _mm256_sub_epi16(x3, _mm256_srai_epi16(_mm256_add_epi16(x2, x4), 1));
  if constexpr (kMaskHigh) {
    v.d0 = _mm256_and_si256(v.d0, highLanes);
    v.d1 = _mm256_and_si256(v.d1, highLanes);
  }
  v.s0 = _mm256_add_epi16(_mm256_add_epi16(x0, bias),
                          _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(c, v.d0), two), 2));
  v.s1 = _mm256_add_epi16(_mm256_add_epi16(x2, bias),
                          _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(v.d0, v.d1), two), 2));
  return v;
}

inline void StoreVertical(int16_t* const rows[kForwardRows], size_t at, const Vertical& v) {
  Store(rows[kLow0] + at, v.s0);
  Store(rows[kHigh0] + at, v.d0);
  Store(rows[kLow1] + at, v.s1);
  Store(rows[kHigh1] + at, v.d1);
}

// The chroma pairs U(2i) V(2i) .. of kBlocks blocks from block i on (two
// pairs a block).
template <size_t kBlocks>
inline __m128i ChromaPairs(const uint8_t* u, const uint8_t* v, size_t i) {
  if constexpr (kBlocks == 4) return _mm_unpacklo_epi8(Load64(u + 2 * i), Load64(v + 2 * i));
  return _mm_unpacklo_epi8(Load32(u + 2 * i), Load32(v + 2 * i));
}

// Converts and lifts kBlocks (2 or 4) blocks from block i on: the luma bytes
// of each line interleaved with its chroma pairs in lane order (Y Y U V Y Y
// U V a block), widened. 4:2:2 lifts every lane; 4:2:0 lifts luma only, the
// low rows taking the chroma of their own lines (u[0], v[0] and u[1], v[1]);
// grey has chroma 0.
struct ConvertStep {
  template <Layout kLayout, bool kChroma, size_t kBlocks>
  void Run(const ConvertCall& call, size_t i) const;
};

template <Layout kLayout, bool kChroma, size_t kBlocks>
inline void ConvertStep::Run(const ConvertCall& call, size_t i) const {
  const uint8_t* const* y = call.y;
  const uint8_t* const* u = call.u;
  const uint8_t* const* v = call.v;
  int16_t* const* out = call.out;
  const __m256i lumaLanes = _mm256_setr_epi16(-1, -1, 0, 0, -1, -1, 0, 0, -1, -1, 0, 0, -1, -1, 0, 0);
  const __m256i bias = kLayout == Layout::kGrey ? _mm256_and_si256(_mm256_set1_epi16(-128), lumaLanes)
                                                : _mm256_set1_epi16(-128);
  __m128i bytes[5][2];
#pragma GCC unroll 5
  for (int r = 0; r < 5; ++r) {
    __m128i uv = _mm_setzero_si128();
    if constexpr (kLayout == Layout::k422) uv = ChromaPairs<kBlocks>(u[r], v[r], i);
    // 4:2:0: chroma 0 without chroma lines is the byte 128.
    if constexpr (kLayout == Layout::k420)
      if (r == 0 || r == 2) uv = kChroma ? ChromaPairs<kBlocks>(u[r / 2], v[r / 2], i) : _mm_set1_epi8(char(0x80));
    const __m128i luma = kBlocks == 4 ? _mm_loadu_si128(reinterpret_cast<const __m128i*>(y[r] + 4 * i))
                                      : Load64(y[r] + 4 * i);
    bytes[r][0] = _mm_unpacklo_epi16(luma, uv);
    bytes[r][1] = _mm_unpackhi_epi16(luma, uv);
  }
#pragma GCC unroll 2
  for (size_t pair = 0; pair < kBlocks / 2; ++pair) {
    __m256i x[5];
#pragma GCC unroll 5
    for (int r = 0; r < 5; ++r) x[r] = _mm256_cvtepu8_epi16(bytes[r][pair]);
    const size_t at = 8 * (i + 2 * pair);
    __m256i c = Load(out[kCarriedHigh] + at);
    if constexpr (kLayout == Layout::k420) {
      // The carried chroma is cleared; the chroma of x0 and x2 (the low
      // rows' own) is kept out of the high rows, whose chroma is 0.
      c = _mm256_and_si256(c, lumaLanes);
      Store(out[kCarriedHigh] + at, c);
    }
    StoreVertical(out, at, LiftBlocks<kLayout == Layout::k420>(x[0], x[1], x[2], x[3], x[4], c, bias, lumaLanes));
  }
}

// ---- Horizontal lifting ---------------------------------------------------
// A group of eight blocks, blocks 0..3 in the low half of each register and
// 4..7 in the high half, each half laid out as in the SSE2 kernel: luma
// Y(4i), Y(4i+2) in ye, Y(4i+1), Y(4i+3) in yo, the chroma pairs U(2i) V(2i)
// in ce and U(2i+1) V(2i+1) in co; lifted, ys, yd, cs, cd.
struct Gathered {
  __m256i ye, yo, ce, co;
};
struct Halves {
  __m256i ys, yd, cs, cd;
};

inline Gathered Gather(const int16_t* row) {
  // Per block: Y0 Y1 U0 V0 Y2 Y3 U1 V1 to the pairs (Y0 Y2) (Y1 Y3) (U0 V0) (U1 V1).
  const __m256i order = _mm256_setr_epi8(0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15,  //
                                         0, 1, 8, 9, 2, 3, 10, 11, 4, 5, 6, 7, 12, 13, 14, 15);
  __m256i p[4];
  for (int k = 0; k < 4; ++k)
    p[k] = _mm256_shuffle_epi8(Join(Load128(row + 8 * k), Load128(row + 8 * (k + 4))), order);
  const __m256i t0 = _mm256_unpacklo_epi32(p[0], p[1]), t1 = _mm256_unpacklo_epi32(p[2], p[3]);
  const __m256i t2 = _mm256_unpackhi_epi32(p[0], p[1]), t3 = _mm256_unpackhi_epi32(p[2], p[3]);
  return {_mm256_unpacklo_epi64(t0, t1), _mm256_unpackhi_epi64(t0, t1), _mm256_unpacklo_epi64(t2, t3),
          _mm256_unpackhi_epi64(t2, t3)};
}

// The high values of the previous group (the first block of a group takes
// d(i-1) from the top lanes of its high half).
struct Carry {
  __m256i y, c;
};

// Lifts a gathered group of the row at `in`; `next` is the block after it.
template <bool kFirst>
inline Halves LiftGroup(const Gathered& g, const int16_t* in, const int16_t* next, Carry& carry) {
  const __m256i two = _mm256_set1_epi16(2);
  // The first even samples after each half: those of block 4, and of next.
  const __m256i after = Join(Load64(in + 32), Load64(next));
  const __m256i yen = _mm256_alignr_epi8(after, g.ye, 2);
  const __m256i cen = _mm256_alignr_epi8(_mm256_srli_epi64(after, 32), g.ce, 4);
  Halves h;
  h.yd = _mm256_sub_epi16(g.yo, _mm256_srai_epi16(_mm256_add_epi16(g.ye, yen), 1));
  h.cd = _mm256_sub_epi16(g.co, _mm256_srai_epi16(_mm256_add_epi16(g.ce, cen), 1));
  if constexpr (kFirst) {
    // d(-1) = d(0).
    carry.y = _mm256_broadcastw_epi16(_mm256_castsi256_si128(h.yd));
    carry.c = _mm256_broadcastd_epi32(_mm256_castsi256_si128(h.cd));
  }
  const __m256i ydp = _mm256_alignr_epi8(h.yd, _mm256_permute2x128_si256(carry.y, h.yd, 0x21), 14);
  const __m256i cdp = _mm256_alignr_epi8(h.cd, _mm256_permute2x128_si256(carry.c, h.cd, 0x21), 12);
  carry.y = h.yd;
  carry.c = h.cd;
  h.ys = _mm256_add_epi16(g.ye, _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(ydp, h.yd), two), 2));
  h.cs = _mm256_add_epi16(g.ce, _mm256_srai_epi16(_mm256_add_epi16(_mm256_add_epi16(cdp, h.cd), two), 2));
  return h;
}

struct HorizontalOps {
  using Vector = __m256i;
  using Carry = orvo::dsp::Carry;
  using Halves = orvo::dsp::Halves;
  template <bool kFirst>
  Halves Lift(const int16_t* in, const int16_t* next, Carry& carry) const {
    return LiftGroup<kFirst>(Gather(in), in, next, carry);
  }
  // Eight blocks of a row interleaved pairwise (32-bit pairs) from y and c:
  // the low row of luma and chroma halves, or the category row of two
  // subband rows' halves.
  void StoreLow(int16_t* out, __m256i y, __m256i c) const {
    const __m256i lo = _mm256_unpacklo_epi32(y, c), hi = _mm256_unpackhi_epi32(y, c);
    Store(out, _mm256_permute2x128_si256(lo, hi, 0x20));
    Store(out + 16, _mm256_permute2x128_si256(lo, hi, 0x31));
  }
  void StoreCategory(int16_t* out, __m256i r0, __m256i r1) const { StoreLow(out, r0, r1); }
  // The kept row (Y Y U V per block) split into its luma and chroma pairs.
  void SplitKept(const int16_t* kept, __m256i& y, __m256i& c) const {
    const __m256i split = _mm256_setr_epi32(0, 2, 4, 6, 1, 3, 5, 7);
    const __m256i k0 = _mm256_permutevar8x32_epi32(Load(kept), split);
    const __m256i k1 = _mm256_permutevar8x32_epi32(Load(kept + 16), split);
    y = _mm256_permute2x128_si256(k0, k1, 0x20);
    c = _mm256_permute2x128_si256(k0, k1, 0x31);
  }
};

}  // namespace

void Convert422Avx2(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks) {
  ConvertRows<Layout::k422, 4>(ConvertStep{}, lines, rows, blocks);
}

void Convert420Avx2(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks) {
  ConvertRows<Layout::k420, 4>(ConvertStep{}, lines, rows, blocks);
}

void ConvertGreyAvx2(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks) {
  ConvertRows<Layout::kGrey, 4>(ConvertStep{}, lines, rows, blocks);
}

void LiftVerticalAvx2(const int16_t* const x[5], int16_t* const rows[kForwardRows], uint32_t blocks) {
  const int16_t* const in[5] = {x[0], x[1], x[2], x[3], x[4]};
  int16_t* const out[kForwardRows] = {rows[0], rows[1], rows[2], rows[3], rows[4]};
  const __m256i zero = _mm256_setzero_si256();
  for (size_t i = 0; i < blocks; i += 2) {
    const size_t at = 8 * i;
    StoreVertical(out, at,
                  LiftBlocks(Load(in[0] + at), Load(in[1] + at), Load(in[2] + at), Load(in[3] + at), Load(in[4] + at),
                             Load(out[kCarriedHigh] + at), zero));
  }
}

void LiftHorizontalAvx2(const int16_t* const rows[4], int16_t* kept, int16_t* staging, int16_t* ringOdd,
                        int16_t* ringEven, uint32_t blocks) {
  LiftHorizontalRows<8>(HorizontalOps{}, rows, kept, staging, ringOdd, ringEven, blocks);
}

}  // namespace orvo::dsp
