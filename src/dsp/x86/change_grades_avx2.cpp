// SPDX-License-Identifier: BSD-2-Clause
// AVX2 change grades, eight tiles (32 columns) at a time, as the SSE2
// kernel does it.
#include <immintrin.h>

#include "dsp/x86/vector_rows.h"
#include "dsp/x86/x86_kernels.h"

namespace orvo::dsp {

namespace {

inline __m256i Load(const uint8_t* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

struct GradeGroup {
  using Vector = __m256i;

  __m256i Column(const uint8_t* current, const uint8_t* reference, size_t stride) const {
    const __m256i zero = _mm256_setzero_si256();
    __m256i any = zero;
    for (int r = 0; r < 8; ++r) {
      const __m256i d = _mm256_subs_epi8(Load(current + stride * r), Load(reference + stride * r));
      any = _mm256_or_si256(any, _mm256_abs_epi8(d));
    }
    return any;
  }

  void Grades(__m256i column, __m256i next, uint8_t* grades) const {
    // Tile j: columns 4j .. 4j+7, the bits of any of them in the low byte.
    const __m256i after = _mm256_alignr_epi8(_mm256_permute2x128_si256(column, next, 0x21), column, 4);
    __m256i w = _mm256_or_si256(column, after);
    w = _mm256_or_si256(w, _mm256_srli_epi32(w, 16));
    w = _mm256_and_si256(_mm256_or_si256(w, _mm256_srli_epi32(w, 8)), _mm256_set1_epi32(0xFF));
    w = _mm256_or_si256(w, _mm256_srli_epi32(w, 1));
    w = _mm256_or_si256(w, _mm256_srli_epi32(w, 2));
    w = _mm256_or_si256(w, _mm256_srli_epi32(w, 4));
    w = _mm256_min_epi32(w, _mm256_set1_epi32(127));
    const __m256i words = _mm256_packs_epi32(w, w);
    // Tiles 0-3 in dword 0, tiles 4-7 in dword 4.
    const __m256i bytes = _mm256_packus_epi16(words, words);
    const __m256i both = _mm256_permutevar8x32_epi32(bytes, _mm256_setr_epi32(0, 4, 0, 0, 0, 0, 0, 0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(grades), _mm256_castsi256_si128(both));
  }
};

}  // namespace

void GradeTilesAvx2(const uint8_t* current, const uint8_t* reference, size_t stride, uint32_t tiles,
                    uint8_t* grades) {
  GradeRows<8>(GradeGroup{}, current, reference, stride, tiles, grades);
}

}  // namespace orvo::dsp
