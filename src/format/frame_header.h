// SPDX-License-Identifier: BSD-2-Clause
// Field offsets of the 52-byte frame header (FrameHeader of orvo.h) and
// accessors that read and write them in place, byte by byte, whatever the
// frame's alignment; the checksum mask.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "orvo/orvo.h"

namespace orvo {

namespace hdr {
constexpr uint32_t kMarker = offsetof(FrameHeader, marker);
constexpr uint32_t kTotalSize = offsetof(FrameHeader, totalSize);
constexpr uint32_t kCheckSum = offsetof(FrameHeader, checkSum);
constexpr uint32_t kCheckByte = offsetof(FrameHeader, checkByte);
constexpr uint32_t kVersionCode = offsetof(FrameHeader, versionCode);
constexpr uint32_t kFlags = offsetof(FrameHeader, flags);
constexpr uint32_t kWidth = offsetof(FrameHeader, width);
constexpr uint32_t kHeight = offsetof(FrameHeader, height);
constexpr uint32_t kRefSlotIndex = offsetof(FrameHeader, refSlotIndex);
constexpr uint32_t kMagic = offsetof(FrameHeader, magic);
constexpr uint32_t kPlaneInfo = offsetof(FrameHeader, planeInfo);
constexpr uint32_t kBuildNumber = offsetof(FrameHeader, buildNumber);
constexpr uint32_t kCodingFlags = offsetof(FrameHeader, codingFlags);
constexpr uint32_t kSize = ORVO_HEADER_BYTES;
static_assert(sizeof(FrameHeader) == kSize && kRefSlotIndex == 32 && kCodingFlags == 46,
              "FrameHeader has the layout of the frame header");

// Bytes 0 to 35 are the host's (the opening header's and every frame's);
// bytes 36 to 51 are written by the encoder.
constexpr uint32_t kHostPartBytes = kMagic;
constexpr uint32_t kCodedPartBytes = kSize - kMagic;

// codingFlags bit 0: the finest level of a chain of two or more levels is
// stored one trit plane higher.
constexpr uint8_t kCodingFinestShifted = 1;

inline uint32_t FrameKind(uint32_t flags) { return (flags & ORVO_FLAG_KIND_MASK) >> ORVO_FLAG_KIND_SHIFT; }
inline uint32_t LevelsOfFlags(uint32_t flags) {
  const uint32_t levels = flags & ORVO_FLAG_LEVELS_MASK;
  return levels == 0 ? 1 : levels;
}
}  // namespace hdr

inline uint32_t Get32(const uint8_t* frame, uint32_t offset) { return LoadLE32(frame + offset); }
inline uint16_t Get16(const uint8_t* frame, uint32_t offset) { return LoadLE16(frame + offset); }
inline void Put32(uint8_t* frame, uint32_t offset, uint32_t v) { StoreLE32(frame + offset, v); }
inline void Put16(uint8_t* frame, uint32_t offset, uint16_t v) { StoreLE16(frame + offset, v); }

// Number of whole payload words of a frame of totalSize bytes; a size below
// the header has none.
inline uint32_t PayloadWords(uint32_t totalSize) {
  return totalSize < hdr::kSize ? 0 : (totalSize - hdr::kSize) / 4;
}

// A checksum is a sum modulo 2^32 of the little-endian values of payload
// words, kept to 31 bits (bit 31 marks the reserved values).
constexpr uint32_t kChecksumMask = 0x7FFFFFFFu;
inline uint32_t MaskChecksum(uint32_t sum) { return sum & kChecksumMask; }

// Sum of the little-endian values of `words` payload words, masked to 31 bits.
uint32_t PayloadChecksum(const uint8_t* frame, uint32_t words);

// The three frame functions that work without a handle.
int32_t CheckFrameHead(const uint8_t* frame);
int32_t TestCheckSum(const uint8_t* frame);
// Cuts frame to newSize bytes; see DLL_OrvoCodecTruncate.
uint32_t TruncateFrame(uint8_t* frame, uint32_t newSize);

}  // namespace orvo
