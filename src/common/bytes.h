// SPDX-License-Identifier: BSD-2-Clause
// Unaligned little- and big-endian loads and stores. Frames and pictures may
// sit at any address, so every multi-byte access goes through memcpy.
#pragma once

#include <bit>
#include <cstdint>
#include <cstring>

namespace orvo {

inline uint32_t LoadLE32(const void* p) {
  uint8_t b[4];
  std::memcpy(b, p, 4);
  return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24;
}

inline uint16_t LoadLE16(const void* p) {
  uint8_t b[2];
  std::memcpy(b, p, 2);
  return uint16_t(b[0] | b[1] << 8);
}

inline void StoreLE32(void* p, uint32_t v) {
  uint8_t b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  std::memcpy(p, b, 4);
}

inline void StoreLE16(void* p, uint16_t v) {
  uint8_t b[2] = {uint8_t(v), uint8_t(v >> 8)};
  std::memcpy(p, b, 2);
}

inline uint32_t LoadBE32(const void* p) {
  uint8_t b[4];
  std::memcpy(b, p, 4);
  return uint32_t(b[0]) << 24 | uint32_t(b[1]) << 16 | uint32_t(b[2]) << 8 | uint32_t(b[3]);
}

inline uint64_t LoadBE64(const void* p) {
  uint8_t b[8];
  std::memcpy(b, p, 8);
  return uint64_t(b[0]) << 56 | uint64_t(b[1]) << 48 | uint64_t(b[2]) << 40 | uint64_t(b[3]) << 32 |
         uint64_t(b[4]) << 24 | uint64_t(b[5]) << 16 | uint64_t(b[6]) << 8 | uint64_t(b[7]);
}

inline uint64_t LoadLE64(const void* p) {
  uint8_t b[8];
  std::memcpy(b, p, 8);
  return uint64_t(b[0]) | uint64_t(b[1]) << 8 | uint64_t(b[2]) << 16 | uint64_t(b[3]) << 24 |
         uint64_t(b[4]) << 32 | uint64_t(b[5]) << 40 | uint64_t(b[6]) << 48 | uint64_t(b[7]) << 56;
}

// The checksum value of a big-endian coded word: its stored bytes read as a
// little-endian number.
inline uint32_t ByteSwap32(uint32_t v) {
  return (v >> 24) | ((v >> 8) & 0xFF00u) | ((v << 8) & 0xFF0000u) | (v << 24);
}

inline void StoreBE32(void* p, uint32_t v) {
  // In the host's order when that is big-endian; else swapped first, which
  // compilers do in one instruction however v was made.
  if constexpr (std::endian::native == std::endian::little) v = ByteSwap32(v);
  std::memcpy(p, &v, 4);
}


}  // namespace orvo
