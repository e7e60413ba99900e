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
  uint16_t left = 0;
  for (int l = 0; l < 8; ++l) {
    a[l] = uint16_t(x[l] < 0 ? -int32_t(x[l]) : int32_t(x[l]));
    left = uint16_t(left | a[l]);
  }
  if (left == 0) {  // a quiet group costs one test
    for (int l = 0; l < 8; ++l) codes[l] = 0;
    return;
  }
  // Base-3 digits by a multiply-high division; stops once every lane is 0.
  for (int round = 0; round < 8 && left != 0; ++round) {
    left = 0;
    for (int l = 0; l < 8; ++l) {
      const uint16_t q = uint16_t((uint32_t(a[l]) * 21846u) >> 16);
      const uint16_t digit = uint16_t(a[l] - 3u * q);
      digits[l] = uint16_t(digits[l] | (digit << (2 * round)));
      a[l] = q;
      left = uint16_t(left | q);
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
// An 8 by 8 transpose of 2-bit fields, with codes 0-3 in one 64-bit half and
// codes 4-7 in the other: swap 4x4 blocks, then 2x2 blocks, then fields.
inline void TransposeTrits(const uint16_t* codes, uint16_t* words) {
  uint64_t lo = 0, hi = 0;
  for (int i = 0; i < 4; ++i) {
    lo |= uint64_t(codes[i]) << (16 * i);
    hi |= uint64_t(codes[i + 4]) << (16 * i);
  }
  uint64_t t = ((lo >> 8) ^ hi) & 0x00FF00FF00FF00FFull;
  hi ^= t;
  lo ^= t << 8;
  auto inner = [](uint64_t x) {
    uint64_t u = ((x >> 28) ^ x) & 0x00000000F0F0F0F0ull;
    x ^= u ^ (u << 28);
    u = ((x >> 14) ^ x) & 0x0000CCCC0000CCCCull;
    return x ^ u ^ (u << 14);
  };
  lo = inner(lo);
  hi = inner(hi);
  for (int p = 0; p < 4; ++p) {
    words[p] = uint16_t(lo >> (16 * p));
    words[p + 4] = uint16_t(hi >> (16 * p));
  }
}

}  // namespace orvo
