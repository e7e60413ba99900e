// Field offsets of the 52-byte frame header and accessors that read and
// write them in place, byte by byte, whatever the frame's alignment.
#pragma once

#include <cstdint>

#include "common/bytes.h"

namespace orvo {

namespace hdr {
constexpr uint32_t kMarker = 0;
constexpr uint32_t kTotalSize = 4;
constexpr uint32_t kCheckSum = 8;
constexpr uint32_t kCheckByte = 12;
constexpr uint32_t kVersionCode = 13;
constexpr uint32_t kHostBytes = 14;  // ten bytes the codec only carries
constexpr uint32_t kFlags = 24;
constexpr uint32_t kWidth = 28;
constexpr uint32_t kHeight = 30;
constexpr uint32_t kRefSlotIndex = 32;
constexpr uint32_t kMagic = 36;
constexpr uint32_t kPlaneInfo = 40;
constexpr uint32_t kBuildNumber = 44;
constexpr uint32_t kCodingFlags = 46;
constexpr uint32_t kReserved = 47;
constexpr uint32_t kSize = 52;

constexpr uint32_t kMarkerValue = 0xFFFFFFFFu;
constexpr uint8_t kVersionValue = 0x71;
constexpr uint32_t kMagicValue = 0x14CAEC0Du;
constexpr uint16_t kBuildValue = 7247;
constexpr uint8_t kMinCheckByte = 36;
constexpr uint32_t kChecksumNone = 0x80000000u;
constexpr uint32_t kChecksumFailed = 0x80000001u;

constexpr uint32_t kFlagInterlaced = 0x100u;
constexpr uint32_t kFlagInterKind = 0x800u;
constexpr uint32_t kFlagRepeat = 1u << 27;
constexpr uint32_t kFlagInterCoded = 1u << 28;

inline uint32_t FrameKind(uint32_t flags) { return (flags >> 24) & 3u; }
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

// Sum of the little-endian values of `words` payload words, masked to 31 bits.
uint32_t PayloadChecksum(const uint8_t* frame, uint32_t words);

// The three frame functions that work without a handle.
int32_t CheckFrameHead(const uint8_t* frame);
int32_t TestCheckSum(const uint8_t* frame);
// Cuts frame to newSize bytes; see DLL_OrvoCodecTruncate.
uint32_t TruncateFrame(uint8_t* frame, uint32_t newSize);

}  // namespace orvo
