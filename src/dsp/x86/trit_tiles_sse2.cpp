// SSE2 trit packing: the trit codes of eight coefficients in one register,
// the same digit rounds and balancing as the portable TritCodes.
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
    // The product gives floor(a / 3) below 32768; for 32768 it gives 10923, one too many, so the
    // digit is -1 and sets every field to 11, which ends as code 0.
    const __m128i q = _mm_mulhi_epu16(a, third);
    const __m128i digit = _mm_sub_epi16(a, _mm_add_epi16(q, _mm_add_epi16(q, q)));
    digits = _mm_or_si128(digits, _mm_sll_epi16(digit, _mm_cvtsi32_si128(2 * round)));
    a = q;
  }
  const __m128i alternate = _mm_set1_epi16(short(0xAAAA));
  // Adding 2 per field makes digits 2 and 3 carry, leaving 10 for -1 and 11 for 0; the top carry
  // is lost, so values wrap modulo 6561. For 5, 0x0006 becomes 0x001A: 9 - 3 - 1.
  const __m128i balanced = _mm_xor_si128(_mm_add_epi16(digits, alternate), alternate);
  // One set bit marks a nonzero trit; fields of 11 become 00.
  const __m128i single =
      _mm_and_si128(_mm_xor_si128(balanced, _mm_srli_epi16(balanced, 1)), _mm_set1_epi16(0x5555));
  const __m128i keep = _mm_or_si128(single, _mm_slli_epi16(single, 1));
  // Flipping both bits of nonzero fields negates them: -5 gives 0x0025.
  __m128i code = _mm_xor_si128(_mm_and_si128(balanced, keep), _mm_and_si128(keep, sign));
  // Plane 0 becomes empty and the top trit drops out, so magnitudes up to 1093 stay exact.
  if (shift) code = _mm_slli_epi16(code, 2);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(out), code);
}

}  // namespace

uint16_t PackTilesSse2(const int16_t* upper, const int16_t* lower, uint32_t tiles, bool shift, uint8_t* out) {
  return PackTileRow<TritCodesSse2>(upper, lower, tiles, shift, out);
}

uint16_t PackLowTilesSse2(const int16_t* const ring[4], uint32_t tiles, bool chroma, uint8_t* out) {
  return PackLowTileRow<TritCodesSse2>(ring, tiles, chroma, out);
}

}  // namespace orvo::dsp
