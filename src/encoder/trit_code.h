// Balanced-ternary trit codes of coefficients, eight at a time, and their
// transpose into trit-plane words.
//
// Trit code: bits 2t and 2t+1 hold trit t (t = 0..7, least significant
// first): 01 = +1, 10 = -1, 00 = 0. Magnitudes up to 3280 are exact; larger
// ones keep the balanced residue of |x| modulo 6561 with the sign of x.
#pragma once

#include <cstdint>

namespace orvo {

// Trit codes of eight coefficients. With shift set every trit moves up one
// plane (the finest level of a chain of two or more levels); trit 7 is lost.
inline void TritCodes(const int16_t* x, bool shift, uint16_t* codes) {
  uint16_t a[8];
  uint16_t digits[8] = {};
  bool any = false;
  for (int l = 0; l < 8; ++l) {
    a[l] = uint16_t(x[l] < 0 ? -int32_t(x[l]) : int32_t(x[l]));
    any = any || a[l] != 0;
  }
  // Base-3 digits by a multiply-high division; stops once every lane is 0.
  for (int round = 0; round < 8 && any; ++round) {
    any = false;
    for (int l = 0; l < 8; ++l) {
      const uint16_t q = uint16_t((uint32_t(a[l]) * 21846u) >> 16);
      const uint16_t digit = uint16_t(a[l] - 3u * q);
      digits[l] = uint16_t(digits[l] | (digit << (2 * round)));
      a[l] = q;
      any = any || q != 0;
    }
  }
  for (int l = 0; l < 8; ++l) {
    // Digit 2 becomes -1 with a carry into the next field.
    const uint16_t balanced = uint16_t(uint16_t(digits[l] + 0xAAAAu) ^ 0xAAAAu);
    // Keep the fields 01 and 10; 00 and 11 are 0.
    const uint16_t single = uint16_t((balanced ^ (balanced >> 1)) & 0x5555u);
    const uint16_t keep = uint16_t(single | (single << 1));
    uint16_t code = uint16_t(balanced & keep);
    if (x[l] < 0) code = uint16_t(code ^ keep);  // negate every trit
    if (shift) code = uint16_t(code << 2);
    codes[l] = code;
  }
}

inline uint16_t TritCode(int16_t x, bool shift = false) {
  int16_t lanes[8] = {x, 0, 0, 0, 0, 0, 0, 0};
  uint16_t codes[8];
  TritCodes(lanes, shift, codes);
  return codes[0];
}

// Plane words of eight codes: bits 2i and 2i+1 of word p are trit p of code i.
inline void TransposeTrits(const uint16_t* codes, uint16_t* words) {
  for (int p = 0; p < 8; ++p) {
    uint16_t w = 0;
    for (int i = 0; i < 8; ++i) w = uint16_t(w | (((codes[i] >> (2 * p)) & 3u) << (2 * i)));
    words[p] = w;
  }
}

}  // namespace orvo
