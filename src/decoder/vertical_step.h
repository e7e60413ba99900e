// The vertical inverse step of the decoder, shared by every output converter,
// and the 16-bit lane arithmetic of the inverse transform: every sum and
// difference wraps modulo 2^16 and right shifts are arithmetic.
#pragma once

#include <cstdint>

#include "handle/level.h"

namespace orvo {

inline int16_t Add16(int a, int b) { return int16_t(uint16_t(a + b)); }
inline int16_t Sub16(int a, int b) { return int16_t(uint16_t(a - b)); }
// (a + b + 2) >> 2 and (a + b) >> 1 with the sum wrapped to 16 bits first.
inline int16_t Quarter16(int a, int b) { return int16_t(Add16(Add16(a, b), 2) >> 2); }
inline int16_t Half16(int a, int b) { return int16_t(Add16(a, b) >> 1); }

// A sample as a host byte: saturated to -128 .. 127, then 128 added.
inline uint8_t SampleByte(int16_t v) { return uint8_t((v < -128 ? -128 : v > 127 ? 127 : v) + 128); }

// RowBlocks vectors of the decoder: 0 the carried rebuilt even row (E),
// 1 the carried high row (H), 2..5 low 2c, high 2c, low 2c+1, high 2c+1.
enum RowVector : uint32_t { kCarryEven = 0, kCarryHigh = 1, kLow0 = 2, kHigh0 = 3, kLow1 = 4, kHigh1 = 5 };

// Vertical inverse of one block: rebuilds rows 4c-2, 4c-1, 4c, 4c+1 of the
// level (c its row counter) into out[0..3] and updates the carried rows.
inline void VerticalStep(int16_t* block, int16_t out[4][8]) {
  int16_t* e = block + 8 * kCarryEven;
  int16_t* h = block + 8 * kCarryHigh;
  const int16_t* s0 = block + 8 * kLow0;
  const int16_t* d0 = block + 8 * kHigh0;
  const int16_t* s1 = block + 8 * kLow1;
  const int16_t* d1 = block + 8 * kHigh1;
  for (int l = 0; l < 8; ++l) {
    const int16_t en = Sub16(s1[l], Quarter16(d0[l], d1[l]));  // row 4c+2
    const int16_t x = Sub16(s0[l], Quarter16(h[l], d0[l]));    // row 4c
    out[0][l] = e[l];
    out[1][l] = Add16(h[l], Half16(e[l], x));
    out[2][l] = x;
    out[3][l] = Add16(d0[l], Half16(x, en));
    e[l] = en;
    h[l] = d1[l];
  }
}

}  // namespace orvo
