// Row positions of the finest level: which picture line (luma, or chroma of
// a 4:2:0 picture) a position of the transform's input sequence reads.
#pragma once

#include <cstdint>

#include "encoder/lifting_kernels.h"

namespace orvo {

// Line of sequence index s (0 <= s < n): progressive in order; interlaced
// the even lines first (ceil(n / 2) of them), then the odd ones.
inline uint32_t FieldOrderLine(uint32_t s, uint32_t n, bool interlaced) {
  if (!interlaced) return s;
  const uint32_t evenCount = (n + 1) / 2;
  return s < evenCount ? 2 * s : 2 * (s - evenCount) + 1;
}

// Luma line of position p of an h-line picture, any p (symmetric extension).
inline uint32_t LineOfPosition(int64_t p, uint32_t h, bool interlaced) {
  return FieldOrderLine(ReflectPosition(p, h), h, interlaced);
}

// Chroma line of a 4:2:0 low row's chroma position p, clamped into the
// n = h / 2 >= 1 chroma lines.
inline uint32_t ChromaLineOfPosition(int64_t p, uint32_t n, bool interlaced) {
  const int64_t clamped = p < 0 ? 0 : (p >= int64_t(n) ? int64_t(n) - 1 : p);
  return FieldOrderLine(uint32_t(clamped), n, interlaced);
}

}  // namespace orvo
