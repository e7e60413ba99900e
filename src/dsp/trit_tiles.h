// SPDX-License-Identifier: BSD-2-Clause
// The per-tile steps of trit packing and unpacking and the row loops around
// them, templated on the step that codes or decodes eight lanes, so that the
// portable and the vector kernels share everything but that step.
//
// Trit code of a coefficient: bits 2t and 2t+1 hold trit t (t = 0..7, least
// significant first): 01 = +1, 10 = -1, 00 = 0. Magnitudes up to 3280 are
// exact; larger ones keep the balanced residue of |x| modulo 6561 with the
// sign of x.
//
// Everything here has internal linkage (see lane_math.h).
#pragma once

#include <cstdint>
#include <cstring>

#include "common/bytes.h"

namespace orvo::dsp {
namespace {

using TritCodesFn = void (*)(const int16_t* x, bool shift, uint16_t* codes);
using DecodeTileFn = void (*)(const uint8_t* tile, int lowPlane, int16_t* out);

// Trit codes of eight coefficients. With shift every trit moves up one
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

// Plane words of eight codes: bits 2i and 2i+1 of word p are trit p of code i.
// An 8 by 8 transpose of 2-bit fields, with codes 0-3 in one 64-bit half and
// codes 4-7 in the other: swap 4x4 blocks, then 2x2 blocks, then fields.
inline void TransposeTrits(const uint16_t* codes, uint16_t* words) {
  uint64_t lo = 0, hi = 0;
  for (int i = 0; i < 4; ++i) {
    lo |= uint64_t(codes[i]) << (16 * i);
    hi |= uint64_t(codes[i + 4]) << (16 * i);
  }
  const uint64_t t = ((lo >> 8) ^ hi) & 0x00FF00FF00FF00FFull;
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

// One trit tile from its sixteen coefficients (upper word lanes, lower word
// lanes); returns the mask of the planes it uses.
template <TritCodesFn Codes>
inline uint16_t PackTile(const int16_t* upper, const int16_t* lower, bool shift, uint8_t* tile) {
  uint16_t codes[8], upperWords[8], lowerWords[8];
  Codes(upper, shift, codes);
  TransposeTrits(codes, upperWords);
  Codes(lower, shift, codes);
  TransposeTrits(codes, lowerWords);
  uint16_t mask = 0;
  for (int p = 0; p < 8; ++p) {
    StoreLE16(tile + 4 * p, upperWords[p]);
    StoreLE16(tile + 4 * p + 2, lowerWords[p]);
    if ((upperWords[p] | lowerWords[p]) != 0) mask = uint16_t(mask | (1u << p));
  }
  return mask;
}

template <TritCodesFn Codes>
inline uint16_t PackTileRow(const int16_t* upper, const int16_t* lower, uint32_t tiles, bool shift, uint8_t* out) {
  uint16_t mask = 0;
  for (uint32_t t = 0; t < tiles; ++t)
    mask = uint16_t(mask | PackTile<Codes>(upper + 8 * size_t(t), lower + 8 * size_t(t), shift, out + 32 * size_t(t)));
  return mask;
}

// The lanes of an LL tile in a LowRing block (Y, Y, U, V, Y, Y, U, V) and
// the row of the pair (rows 0 and 1 give the upper word, 2 and 3 the lower):
// luma at these spots, chroma two further on.
constexpr uint32_t kLowSpot[8] = {0, 1, 0, 1, 4, 5, 4, 5};
constexpr uint32_t kLowRowOfLane[8] = {0, 0, 1, 1, 0, 0, 1, 1};

template <TritCodesFn Codes>
inline uint16_t PackLowTileRow(const int16_t* const ring[4], uint32_t tiles, bool chroma, uint8_t* out) {
  const uint32_t offset = chroma ? 2 : 0;
  uint16_t mask = 0;
  for (uint32_t t = 0; t < tiles; ++t) {
    int16_t words[2][8];
    for (uint32_t half = 0; half < 2; ++half)
      for (uint32_t lane = 0; lane < 8; ++lane)
        words[half][lane] = ring[2 * half + kLowRowOfLane[lane]][8 * size_t(t) + kLowSpot[lane] + offset];
    mask = uint16_t(mask | PackTile<Codes>(words[0], words[1], false, out + 32 * size_t(t)));
  }
  return mask;
}

// The highest plane at or above lowPlane with a trit, or -1; the plane words
// of the tile (upper and lower for each plane) go to words.
inline int TopPlane(const uint8_t* tile, int lowPlane, uint16_t (*words)[2]) {
  int top = -1;
  for (int p = 0; p < 8; ++p) {
    const uint32_t pair = LoadLE32(tile + 4 * p);
    words[p][0] = uint16_t(pair);
    words[p][1] = uint16_t(pair >> 16);
    if (pair != 0 && p >= lowPlane) top = p;
  }
  return top;
}

// The sixteen lane values of one tile (upper word lanes, then lower), each
// the sum of its trits times 3^(p - lowPlane), 01 being +1 and both 10 and
// 11 being -1, in 16-bit arithmetic.
inline void DecodeTile(const uint8_t* tile, int lowPlane, int16_t* out) {
  static constexpr int8_t kTrit[4] = {0, 1, -1, -1};
  uint16_t words[8][2];
  const int top = TopPlane(tile, lowPlane, words);
  if (top < 0) {
    std::memset(out, 0, 32);
    return;
  }
  for (int half = 0; half < 2; ++half)
    for (int lane = 0; lane < 8; ++lane) {
      int v = 0;
      for (int p = top; p >= lowPlane; --p) v = 3 * v + kTrit[(words[p][half] >> (2 * lane)) & 3];
      out[8 * half + lane] = int16_t(v);
    }
}

template <DecodeTileFn Decode>
inline void UnpackTileRow(const uint8_t* in, uint32_t tiles, bool shifted, int16_t* upper, int16_t* lower) {
  for (uint32_t t = 0; t < tiles; ++t) {
    int16_t values[16];
    Decode(in + 32 * size_t(t), shifted ? 1 : 0, values);
    std::memcpy(upper + 8 * size_t(t), values, 16);
    std::memcpy(lower + 8 * size_t(t), values + 8, 16);
  }
}

template <DecodeTileFn Decode>
inline void UnpackLowTileRow(const uint8_t* in, uint32_t tiles, bool chroma, int16_t* const ring[4]) {
  const uint32_t offset = chroma ? 2 : 0;
  for (uint32_t t = 0; t < tiles; ++t) {
    int16_t values[16];
    Decode(in + 32 * size_t(t), 0, values);
    for (uint32_t half = 0; half < 2; ++half)
      for (uint32_t lane = 0; lane < 8; ++lane)
        ring[2 * half + kLowRowOfLane[lane]][8 * size_t(t) + kLowSpot[lane] + offset] = values[8 * half + lane];
  }
}

}  // namespace
}  // namespace orvo::dsp
