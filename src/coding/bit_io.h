// The bit writer and reader hot paths. The payload is one bit string stored
// most significant bit first in big-endian 32-bit words.
#pragma once

#include <cstddef>

#include "common/bytes.h"
#include "handle/video.h"

namespace orvo {

inline bool TVideo::PutBits(uint32_t value, int n) {
  const uint64_t v = n >= 32 ? uint64_t(value) : uint64_t(value) & ((uint64_t(1) << n) - 1);
  const int free = bitCount;
  if (n < free) {
    bitWindow = (bitWindow << n) | v;
    bitCount = free - n;
    return false;
  }
  // Bits above the pending ones are don't-care; the 32-bit cut removes them.
  const uint32_t word = uint32_t((bitWindow << free) | (v >> (n - free)));
  StoreBE32(bitPointer, word);
  bitPointer += 4;
  wordSum += ByteSwap32(word);
  bitWindow = v;
  bitCount = 32 - (n - free);
  return bitPointer >= payloadEnd;
}

// The big-endian word at p, taking bytes at or past limit as 0.
inline uint32_t LoadWordBefore(const uint8_t* p, const uint8_t* limit) {
  const ptrdiff_t avail = limit - p;
  if (avail >= 4) return LoadBE32(p);
  uint32_t w = 0;
  for (ptrdiff_t i = 0; i < 4; ++i) w = (w << 8) | (i < avail ? p[i] : 0u);
  return w;
}

inline uint32_t TVideo::LoadWord(const uint8_t* p) const { return LoadWordBefore(p, readLimit); }

// The reader's fields as values: a pass that reads many codes keeps them in
// locals (stores into the plane could otherwise alias the handle's fields)
// and saves them back when it ends. TVideo's own SkipBits uses the same rule.
struct ReaderState {
  uint64_t window;
  uint8_t* pointer;
  const uint8_t* end;
  const uint8_t* limit;
  int32_t count;
  uint32_t sum;
  uint32_t last;
  bool ended;

  static ReaderState Of(const TVideo& v) {
    return {v.bitWindow, v.bitPointer, v.payloadEnd, v.readLimit, v.bitCount, v.wordSum, v.lastLoaded, v.readEnded};
  }
  void SaveTo(TVideo& v) const {
    v.bitWindow = window;
    v.bitPointer = pointer;
    v.bitCount = count;
    v.wordSum = sum;
    v.lastLoaded = last;
    v.readEnded = ended;
  }
  uint32_t Peek() const { return uint32_t(window >> 32); }
  // Drops n bits and keeps at least 32 in the window. A skip that would need
  // a word past payloadEnd ends the data: it and every later skip fail.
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
};

inline uint32_t TVideo::PeekWord() const { return uint32_t(bitWindow >> 32); }

inline bool TVideo::SkipBits(int n) {
  ReaderState s = ReaderState::Of(*this);
  const bool ok = s.Skip(n);
  s.SaveTo(*this);
  return ok;
}

inline int64_t TVideo::ReadPosition() const {
  return 32 * int64_t((bitPointer - payloadBegin) / 4) - bitCount;
}

}  // namespace orvo
