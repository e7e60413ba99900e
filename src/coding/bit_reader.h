// The bit reader, the mirror of the bit writer: a 64-bit window whose top
// bit is the next unread payload bit, refilled a word at a time so that at
// least 32 bits are always in view. Like the writer it is a value kept in
// locals while an area is read.
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "format/frame_header.h"
#include "format/payload_span.h"

namespace orvo {

// The big-endian word at p, taking bytes at or past limit as 0.
inline uint32_t LoadWordBefore(const uint8_t* p, const uint8_t* limit) {
  const ptrdiff_t avail = limit - p;
  if (avail >= 4) return LoadBE32(p);
  uint32_t w = 0;
  for (ptrdiff_t i = 0; i < 4; ++i) w = (w << 8) | (i < avail ? p[i] : 0u);
  return w;
}

struct BitReader {
  uint64_t window = 0;
  const uint8_t* pointer = nullptr;  // the next word to load
  const uint8_t* begin = nullptr;
  const uint8_t* end = nullptr;    // one word past the frame's words: no load from here
  const uint8_t* limit = nullptr;  // bytes from here on are never read and count as 0
  int32_t count = 0;               // valid bits in the window, counted from its top
  uint32_t sum = 0;                // of the checksum values of every word loaded
  uint32_t last = 0;               // the last word loaded: the look-ahead once the frame is read
  bool ended = false;              // the data has ended; every later skip fails

  // Loads the first payload word.
  static BitReader Start(const PayloadSpan& span) {
    BitReader r;
    r.begin = r.pointer = span.begin;
    r.end = span.end;
    r.limit = span.readLimit;
    const uint32_t w = LoadWordBefore(r.pointer, r.limit);
    r.window = uint64_t(w) << 32;
    r.count = 32;
    r.pointer += 4;
    r.last = w;
    r.sum = ByteSwap32(w);
    return r;
  }

  // The next 32 payload bits.
  uint32_t Peek() const { return uint32_t(window >> 32); }

  // Drops n bits (0 <= n <= 32) and keeps at least 32 in the window. A skip
  // that would need a word past `end` ends the data: it and every later skip
  // fail, and the position stays at the end of the last code accepted.
  bool Skip(int n) {
    if (ended) return false;
    if (count - n < 32 && pointer >= end) {
      ended = true;
      return false;
    }
    window <<= n;
    count -= n;
    if (count < 32) {
      const uint32_t w = LoadWordBefore(pointer, limit);
      sum += ByteSwap32(w);
      last = w;
      window |= uint64_t(w) << (32 - count);
      count += 32;
      pointer += 4;
    }
    return true;
  }

  // Payload bits consumed since Start.
  int64_t Position() const { return 32 * int64_t((pointer - begin) / 4) - count; }
  // Bytes loaded, the look-ahead word included.
  size_t BytesLoaded() const { return size_t(pointer - begin); }
  // The frame's checksum: every word loaded but the look-ahead, which the
  // reader always ends having loaded.
  uint32_t Checksum() const { return MaskChecksum(sum - ByteSwap32(last)); }
};

}  // namespace orvo
