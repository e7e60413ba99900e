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

// Frame sizes above this are taken as damage, as the orvo tool takes them:
// sixteen bytes per coded pixel and a mebibyte.
inline uint64_t orvo_frame_size_limit(const FrameHeader& h) {
  return ORVO_HEADER_BYTES + 16 * uint64_t(h.width) * h.height + (1u << 20);
}

// Whether the decoder reads the frame without a reference (and so may start
// decoding there).
inline bool orvo_is_intra(const FrameHeader& h) {
  return ((h.flags & ORVO_FLAG_KIND_MASK) >> ORVO_FLAG_KIND_SHIFT) == ORVO_KIND_INTRA ||
         (h.flags & ORVO_FLAG_INTER_CODED) == 0;
}
