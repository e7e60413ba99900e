// SPDX-License-Identifier: BSD-2-Clause
// Where the lines of a host picture lie. With the pitch P (the larger of the
// pitch given at open and the width rounded up to 16), q = P >> 2 and
// u = P >> 1: progressive luma line L starts at byte 4q * L and chroma line L
// at 2q * L; interlaced luma line L at 4q * (L mod 2) + 4u * (L div 2) and
// chroma line L at 2q * (L mod 2) + 2u * (L div 2). For the usual pitches
// (multiples of 4) both give luma line L at L * P and chroma at L * P / 2.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo {

struct PictureLines {
  size_t quarter = 0, half = 0;
  bool interlaced = false;

  PictureLines(uint32_t pitch, bool interlacedLines)
      : quarter(pitch >> 2), half(pitch >> 1), interlaced(interlacedLines) {}
  size_t Luma(uint32_t line) const {
    return interlaced ? 4 * quarter * (line & 1u) + 4 * half * (line >> 1) : 4 * quarter * size_t(line);
  }
  size_t Chroma(uint32_t line) const {
    return interlaced ? 2 * quarter * (line & 1u) + 2 * half * (line >> 1) : 2 * quarter * size_t(line);
  }
};

// The line of row s (0 <= s < n) of a sequence of n rows: progressive in
// order; interlaced the even lines first (ceil(n / 2) of them), then the odd.
inline uint32_t FieldOrderLine(uint32_t s, uint32_t n, bool interlaced) {
  if (!interlaced) return s;
  const uint32_t evenCount = (n + 1) / 2;
  return s < evenCount ? 2 * s : 2 * (s - evenCount) + 1;
}

}  // namespace orvo
