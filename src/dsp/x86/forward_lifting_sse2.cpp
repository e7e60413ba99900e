// SPDX-License-Identifier: BSD-2-Clause
// SSE2 forward lifting: the input converters and the vertical lifting one
// block (eight lanes) at a time, and the horizontal stage over groups of
// four blocks whose even and odd samples are gathered into registers.
//
// The converters lift the host bytes as they are (0 .. 255): the high-pass
// term x1 - ((x0 + x2) >> 1) is the same for bytes and for bytes minus 128,
// so only the low rows subtract 128.
#include <emmintrin.h>

#include <cstring>

#include "dsp/x86/vector_rows.h"
#include "dsp/x86/x86_kernels.h"

namespace orvo::dsp {

namespace {

inline __m128i Load(const int16_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }
inline void Store(int16_t* p, __m128i v) { _mm_storeu_si128(reinterpret_cast<__m128i*>(p), v); }
inline __m128i Load32(const void* p) {
  int32_t v;
  std::memcpy(&v, p, 4);
  return _mm_cvtsi32_si128(v);
}
inline __m128i Load64(const void* p) { return _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)); }

// ---- Vertical lifting ---------------------------------------------------

// s0, d0, s1, d1 of one block from the five input blocks and the carried
// high block; `bias` is added to both low outputs, and the high outputs keep
// only the lanes of `highLanes` (all lanes unless the layout says otherwise).
struct Vertical {
  __m128i s0, d0, s1, d1;
};
template <bool kMaskHigh = false>
inline Vertical LiftBlock(__m128i x0, __m128i x1, __m128i x2, __m128i x3, __m128i x4, __m128i c, __m128i bias,
                          __m128i highLanes = _mm_setzero_si128()) {
  const __m128i two = _mm_set1_epi16(2);
  Vertical v;
  v.d0 = _mm_sub_epi16(x1, _mm_srai_epi16(_mm_add_epi16(x0, x2), 1));
  v.d1 = _mm_sub_epi16(x3, _mm_srai_epi16(_mm_add_epi16(x2, x4), 1));
  if constexpr (kMaskHigh) {
    v.d0 = _mm_and_si128(v.d0, highLanes);
    v.d1 = _mm_and_si128(v.d1, highLanes);
  }
  v.s0 = _mm_add_epi16(_mm_add_epi16(x0, bias), _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(c, v.d0), two), 2));
  v.s1 = _mm_add_epi16(_mm_add_epi16(x2, bias), _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(v.d0, v.d1), two), 2));
  return v;
}

inline void StoreVertical(int16_t* const rows[kForwardRows], size_t at, const Vertical& v) {
  Store(rows[kLow0] + at, v.s0);
  Store(rows[kHigh0] + at, v.d0);
  Store(rows[kLow1] + at, v.s1);
  Store(rows[kHigh1] + at, v.d1);
}

// The bytes of blocks i and i+1 of one line in lane order (Y Y U V Y Y U V
// twice): eight luma bytes interleaved with the chroma pairs `uv`.
inline __m128i LineBytes(const uint8_t* y, size_t i, __m128i uv) { return _mm_unpacklo_epi16(Load64(y + 4 * i), uv); }
// The chroma pairs U(2i) V(2i) .. U(2i+3) V(2i+3) of blocks i and i+1.
inline __m128i ChromaPairs(const uint8_t* u, const uint8_t* v, size_t i) {
  return _mm_unpacklo_epi8(Load32(u + 2 * i), Load32(v + 2 * i));
}

// Converts and lifts blocks i and i+1 of the lines y, u, v into rows out:
// 4:2:2 lifts every lane; 4:2:0 lifts luma only, the low rows taking the
// chroma of their own lines (u[0], v[0] and u[1], v[1]); grey has chroma 0.
struct ConvertStep {
  template <Layout kLayout, bool kChroma, size_t kBlocks>
  void Run(const ConvertCall& call, size_t i) const;
};

template <Layout kLayout, bool kChroma, size_t kBlocks>
inline void ConvertStep::Run(const ConvertCall& call, size_t i) const {
  static_assert(kBlocks == 2, "two blocks a step");
  const uint8_t* const* y = call.y;
  const uint8_t* const* u = call.u;
  const uint8_t* const* v = call.v;
  int16_t* const* out = call.out;
  const __m128i zero = _mm_setzero_si128();
  __m128i bytes[5];
#pragma GCC unroll 5
  for (int r = 0; r < 5; ++r) {
    __m128i uv = zero;
    if constexpr (kLayout == Layout::k422) uv = ChromaPairs(u[r], v[r], i);
    // Chroma 0 without chroma lines is the byte 128.
    if constexpr (kLayout == Layout::k420)
      if (r == 0 || r == 2) uv = kChroma ? ChromaPairs(u[r / 2], v[r / 2], i) : _mm_set1_epi8(char(0x80));
    bytes[r] = LineBytes(y[r], i, uv);
  }
  // Luma lanes only (lanes 0, 1, 4, 5).
  const __m128i luma = _mm_set_epi16(0, 0, -1, -1, 0, 0, -1, -1);
  const __m128i bias = kLayout == Layout::kGrey ? _mm_and_si128(_mm_set1_epi16(-128), luma) : _mm_set1_epi16(-128);
#pragma GCC unroll 2
  for (size_t b = 0; b < 2; ++b) {
    const size_t at = 8 * (i + b);
    __m128i x[5];
#pragma GCC unroll 5
    for (int r = 0; r < 5; ++r) x[r] = b == 0 ? _mm_unpacklo_epi8(bytes[r], zero) : _mm_unpackhi_epi8(bytes[r], zero);
    __m128i c = Load(out[kCarriedHigh] + at);
    if constexpr (kLayout == Layout::k420) {
      // The carried chroma is cleared; the chroma of x0 and x2 (the low
      // rows' own) is kept out of the high rows, whose chroma is 0.
      c = _mm_and_si128(c, luma);
      Store(out[kCarriedHigh] + at, c);
    }
    StoreVertical(out, at, LiftBlock<kLayout == Layout::k420>(x[0], x[1], x[2], x[3], x[4], c, bias, luma));
  }
}

// ---- Horizontal lifting ---------------------------------------------------
// A group of four blocks of a row, its component sequences gathered: luma
// Y(4i), Y(4i+2) of blocks i = 0..3 in ye (Y0 Y2 .. Y14) and Y(4i+1), Y(4i+3)
// in yo; the chroma pairs U(2i) V(2i) in ce and U(2i+1) V(2i+1) in co. The
// lifted halves keep that order: ys, yd the low and high luma (Y(2i) and
// Y(2i+1) of the low row), cs, cd the low and high chroma pairs.
struct Gathered {
  __m128i ye, yo, ce, co;
};
struct Halves {
  __m128i ys, yd, cs, cd;
};

inline Gathered Gather(const int16_t* row) {
  __m128i p[4];
  for (int k = 0; k < 4; ++k) {
    // Y0 Y1 U0 V0 Y2 Y3 U1 V1 to the pairs (Y0 Y2) (Y1 Y3) (U0 V0) (U1 V1).
    const __m128i b = _mm_shuffle_epi32(Load(row + 8 * k), _MM_SHUFFLE(3, 1, 2, 0));
    p[k] = _mm_shufflelo_epi16(b, _MM_SHUFFLE(3, 1, 2, 0));
  }
  const __m128i t0 = _mm_unpacklo_epi32(p[0], p[1]), t1 = _mm_unpacklo_epi32(p[2], p[3]);
  const __m128i t2 = _mm_unpackhi_epi32(p[0], p[1]), t3 = _mm_unpackhi_epi32(p[2], p[3]);
  return {_mm_unpacklo_epi64(t0, t1), _mm_unpackhi_epi64(t0, t1), _mm_unpacklo_epi64(t2, t3),
          _mm_unpackhi_epi64(t2, t3)};
}

// The last high values of the previous group, luma in lane 0 and chroma in
// lanes 0 and 1: d(i-1) of the group's first block.
struct Carry {
  __m128i y, c;
};

// Lifts a gathered group; `next` is the block after it (its Y(0) and its
// first chroma pair are the even samples that close the group). The first
// group of a row starts with d(-1) = d(0).
template <bool kFirst>
inline Halves LiftGroup(const Gathered& g, const int16_t* next, Carry& carry) {
  const __m128i two = _mm_set1_epi16(2);
  const __m128i yen = _mm_or_si128(_mm_srli_si128(g.ye, 2), _mm_slli_si128(Load32(next), 14));
  const __m128i cen = _mm_or_si128(_mm_srli_si128(g.ce, 4), _mm_slli_si128(Load32(next + 2), 12));
  Halves h;
  h.yd = _mm_sub_epi16(g.yo, _mm_srai_epi16(_mm_add_epi16(g.ye, yen), 1));
  h.cd = _mm_sub_epi16(g.co, _mm_srai_epi16(_mm_add_epi16(g.ce, cen), 1));
  if constexpr (kFirst) {
    carry.y = _mm_and_si128(h.yd, _mm_cvtsi32_si128(0xFFFF));
    carry.c = _mm_and_si128(h.cd, _mm_cvtsi32_si128(-1));
  }
  const __m128i ydp = _mm_or_si128(_mm_slli_si128(h.yd, 2), carry.y);
  const __m128i cdp = _mm_or_si128(_mm_slli_si128(h.cd, 4), carry.c);
  carry.y = _mm_srli_si128(h.yd, 14);
  carry.c = _mm_srli_si128(h.cd, 12);
  h.ys = _mm_add_epi16(g.ye, _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(ydp, h.yd), two), 2));
  h.cs = _mm_add_epi16(g.ce, _mm_srai_epi16(_mm_add_epi16(_mm_add_epi16(cdp, h.cd), two), 2));
  return h;
}

struct HorizontalOps {
  using Vector = __m128i;
  using Carry = orvo::dsp::Carry;
  using Halves = orvo::dsp::Halves;
  template <bool kFirst>
  Halves Lift(const int16_t* in, const int16_t* next, Carry& carry) const {
    return LiftGroup<kFirst>(Gather(in), next, carry);
  }
  // Four blocks of a low row (Y Y U V each) from luma and chroma halves, or
  // of a category row from the halves of its two subband rows.
  void StoreLow(int16_t* out, __m128i y, __m128i c) const {
    Store(out, _mm_unpacklo_epi32(y, c));
    Store(out + 8, _mm_unpackhi_epi32(y, c));
  }
  void StoreCategory(int16_t* out, __m128i r0, __m128i r1) const { StoreLow(out, r0, r1); }
  void SplitKept(const int16_t* kept, __m128i& y, __m128i& c) const {
    const __m128i k0 = _mm_shuffle_epi32(Load(kept), _MM_SHUFFLE(3, 1, 2, 0));
    const __m128i k1 = _mm_shuffle_epi32(Load(kept + 8), _MM_SHUFFLE(3, 1, 2, 0));
    y = _mm_unpacklo_epi64(k0, k1);
    c = _mm_unpackhi_epi64(k0, k1);
  }
};

}  // namespace

void Convert422Sse2(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks) {
  ConvertRows<Layout::k422, 2>(ConvertStep{}, lines, rows, blocks);
}

void Convert420Sse2(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks) {
  ConvertRows<Layout::k420, 2>(ConvertStep{}, lines, rows, blocks);
}

void ConvertGreySse2(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks) {
  ConvertRows<Layout::kGrey, 2>(ConvertStep{}, lines, rows, blocks);
}

void LiftVerticalSse2(const int16_t* const x[5], int16_t* const rows[kForwardRows], uint32_t blocks) {
  const int16_t* const in[5] = {x[0], x[1], x[2], x[3], x[4]};
  int16_t* const out[kForwardRows] = {rows[0], rows[1], rows[2], rows[3], rows[4]};
  const __m128i zero = _mm_setzero_si128();
  for (size_t i = 0; i < blocks; ++i) {
    const size_t at = 8 * i;
    StoreVertical(out, at,
                  LiftBlock(Load(in[0] + at), Load(in[1] + at), Load(in[2] + at), Load(in[3] + at), Load(in[4] + at),
                            Load(out[kCarriedHigh] + at), zero));
  }
}

void LiftHorizontalSse2(const int16_t* const rows[4], int16_t* kept, int16_t* staging, int16_t* ringOdd,
                        int16_t* ringEven, uint32_t blocks) {
  LiftHorizontalRows<4>(HorizontalOps{}, rows, kept, staging, ringOdd, ringEven, blocks);
}

}  // namespace orvo::dsp
