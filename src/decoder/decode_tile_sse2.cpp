// SSE2 tile decoding: each plane word is spread over eight lanes, lane i's
// field moved to the top bits by a multiply, and the trits accumulated as
// v = 3v + d from the highest plane down, in 16-bit lanes as the portable
// kernel truncates.
#if defined(__x86_64__) || defined(__i386__)

#include <emmintrin.h>

#include "decoder/decode_tile.h"

namespace orvo {

__attribute__((target("sse2"))) bool DecodeTileSse2(const uint8_t* tile, int lowPlane, int16_t* out) {
  uint16_t words[8][2];
  const int top = TopPlane(tile, lowPlane, words);
  __m128i v0 = _mm_setzero_si128(), v1 = _mm_setzero_si128();
  if (top >= 0) {
    // Lane i: bits 2i and 2i+1 to bits 14 and 15.
    const __m128i spread = _mm_setr_epi16(1 << 14, 1 << 12, 1 << 10, 1 << 8, 1 << 6, 1 << 4, 1 << 2, 1);
    const __m128i one = _mm_set1_epi16(1);
    for (int p = top; p >= lowPlane; --p) {
      // 01 gives +1; 10 and 11 give -1 (the sign bit is the field's high bit).
      const __m128i t0 = _mm_mullo_epi16(_mm_set1_epi16(short(words[p][0])), spread);
      const __m128i t1 = _mm_mullo_epi16(_mm_set1_epi16(short(words[p][1])), spread);
      const __m128i d0 = _mm_or_si128(_mm_srai_epi16(t0, 15), _mm_and_si128(_mm_srli_epi16(t0, 14), one));
      const __m128i d1 = _mm_or_si128(_mm_srai_epi16(t1, 15), _mm_and_si128(_mm_srli_epi16(t1, 14), one));
      v0 = _mm_add_epi16(_mm_add_epi16(v0, _mm_add_epi16(v0, v0)), d0);
      v1 = _mm_add_epi16(_mm_add_epi16(v1, _mm_add_epi16(v1, v1)), d1);
    }
  }
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), v0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 8), v1);
  return top >= 0;
}

}  // namespace orvo

#endif
