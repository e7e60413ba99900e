// SPDX-License-Identifier: BSD-2-Clause
// SSE2 change grades, four tiles (sixteen columns) at a time: the largest
// difference of each column over the eight rows, the window of each tile
// (its own four columns and the next four) reduced to one byte, and the
// grade the bits below its highest one. A difference is saturated to
// -128 .. 127 and its magnitude taken without saturation (128 for -128),
// which the grade's cap at 127 settles.
#include <emmintrin.h>

#include "dsp/x86/vector_rows.h"
#include "dsp/x86/x86_kernels.h"

namespace orvo::dsp {

namespace {

inline __m128i Load(const uint8_t* p) { return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p)); }

struct GradeGroup {
  using Vector = __m128i;

  __m128i Column(const uint8_t* current, const uint8_t* reference, size_t stride) const {
    const __m128i zero = _mm_setzero_si128();
    __m128i any = zero;
    for (int r = 0; r < 8; ++r) {
      const __m128i d = _mm_subs_epi8(Load(current + stride * r), Load(reference + stride * r));
      any = _mm_or_si128(any, _mm_min_epu8(d, _mm_sub_epi8(zero, d)));
    }
    return any;
  }

  void Grades(__m128i column, __m128i next, uint8_t* grades) const {
    // Tile j: columns 4j .. 4j+7, the bits of any of them in the low byte.
    __m128i w = _mm_or_si128(column, _mm_or_si128(_mm_srli_si128(column, 4), _mm_slli_si128(next, 12)));
    w = _mm_or_si128(w, _mm_srli_epi32(w, 16));
    w = _mm_and_si128(_mm_or_si128(w, _mm_srli_epi32(w, 8)), _mm_set1_epi32(0xFF));
    w = _mm_or_si128(w, _mm_srli_epi32(w, 1));
    w = _mm_or_si128(w, _mm_srli_epi32(w, 2));
    w = _mm_or_si128(w, _mm_srli_epi32(w, 4));
    w = _mm_min_epi16(w, _mm_set1_epi32(127));
    const __m128i words = _mm_packs_epi32(w, w);
    const int32_t bytes = _mm_cvtsi128_si32(_mm_packus_epi16(words, words));
    std::memcpy(grades, &bytes, 4);
  }
};

}  // namespace

void GradeTilesSse2(const uint8_t* current, const uint8_t* reference, size_t stride, uint32_t tiles,
                    uint8_t* grades) {
  GradeRows<4>(GradeGroup{}, current, reference, stride, tiles, grades);
}

}  // namespace orvo::dsp
