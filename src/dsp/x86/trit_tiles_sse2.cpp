// SSE2 trit packing and unpacking. Packing: the trit codes of eight
// coefficients in one register, the same digit rounds and balancing as the
// portable TritCodes. Unpacking: each plane word is spread over eight lanes,
// lane i's field moved to the top bits by a multiply, and the trits
// accumulated as v = 3v + d from the highest plane down, in 16-bit lanes as
// the portable DecodeTile truncates.
#include <emmintrin.h>

#include "dsp/trit_tiles.h"
#include "dsp/x86/x86_kernels.h"

namespace orvo::dsp {

namespace {

void TritCodesSse2(const int16_t* x, bool shift, uint16_t* out) {
  const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(x));
  const __m128i sign = _mm_srai_epi16(v, 15);
  __m128i a = _mm_sub_epi16(_mm_xor_si128(v, sign), sign);  // |x| as unsigned, 32768 included
  const __m128i zero = _mm_setzero_si128();
  __m128i digits = zero;
  const __m128i third = _mm_set1_epi16(21846);
  for (int round = 0; round < 8; ++round) {
    if (_mm_movemask_epi8(_mm_cmpeq_epi16(a, zero)) == 0xFFFF) break;  // every lane done
    const __m128i q = _mm_mulhi_epu16(a, third);
    const __m128i digit = _mm_sub_epi16(a, _mm_add_epi16(q, _mm_add_epi16(q, q)));
    digits = _mm_or_si128(digits, _mm_sll_epi16(digit, _mm_cvtsi32_si128(2 * round)));
    a = q;
  }
  const __m128i alternate = _mm_set1_epi16(short(0xAAAA));
  const __m128i balanced = _mm_xor_si128(_mm_add_epi16(digits, alternate), alternate);
  const __m128i single =
      _mm_and_si128(_mm_xor_si128(balanced, _mm_srli_epi16(balanced, 1)), _mm_set1_epi16(0x5555));
  const __m128i keep = _mm_or_si128(single, _mm_slli_epi16(single, 1));
  __m128i code = _mm_xor_si128(_mm_and_si128(balanced, keep), _mm_and_si128(keep, sign));
  if (shift) code = _mm_slli_epi16(code, 2);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), code);
}

void DecodeTileSse2(const uint8_t* tile, int lowPlane, int16_t* out) {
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
}

}  // namespace

uint16_t PackTilesSse2(const int16_t* upper, const int16_t* lower, uint32_t tiles, bool shift, uint8_t* out) {
  return PackTileRow<TritCodesSse2>(upper, lower, tiles, shift, out);
}

uint16_t PackLowTilesSse2(const int16_t* const ring[4], uint32_t tiles, bool chroma, uint8_t* out) {
  return PackLowTileRow<TritCodesSse2>(ring, tiles, chroma, out);
}

void UnpackTilesSse2(const uint8_t* in, uint32_t tiles, bool shifted, int16_t* upper, int16_t* lower) {
  UnpackTileRow<DecodeTileSse2>(in, tiles, shifted, upper, lower);
}

void UnpackLowTilesSse2(const uint8_t* in, uint32_t tiles, bool chroma, int16_t* const ring[4]) {
  UnpackLowTileRow<DecodeTileSse2>(in, tiles, chroma, ring);
}

}  // namespace orvo::dsp
