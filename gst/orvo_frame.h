// What the elements read from a frame's 52 header bytes before they trust it.
#pragma once

#include <cstdint>

#include "orvo/orvo.hpp"

// A coded frame's header: marker, a checkByte of at least 36, version code
// and magic.
inline bool orvo_looks_like_header(const uint8_t* p) {
  return orvo::detail::Load32(p) == ORVO_MARKER && p[12] >= ORVO_MIN_CHECK_BYTE && p[13] == ORVO_VERSION_CODE &&
         orvo::detail::Load32(p + 36) == ORVO_MAGIC;
}

// Whether the decoder reads the frame without a reference (and so may start
// decoding there).
inline bool orvo_is_intra(const FrameHeader& h) {
  return ((h.flags & ORVO_FLAG_KIND_MASK) >> ORVO_FLAG_KIND_SHIFT) == ORVO_KIND_INTRA ||
         (h.flags & ORVO_FLAG_INTER_CODED) == 0;
}
