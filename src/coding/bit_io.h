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

inline uint32_t TVideo::LoadWord(const uint8_t* p) const {
  const ptrdiff_t avail = readLimit - p;
  if (avail >= 4) return LoadBE32(p);
  uint32_t w = 0;
  for (ptrdiff_t i = 0; i < 4; ++i) w = (w << 8) | (i < avail ? p[i] : 0u);
  return w;
}

inline uint32_t TVideo::PeekWord() const { return uint32_t(bitWindow >> 32); }

inline bool TVideo::SkipBits(int n) {
  if (readEnded) return false;
  if (bitCount - n < 32 && bitPointer >= payloadEnd) {
    readEnded = true;
    return false;
  }
  bitWindow <<= n;
  bitCount -= n;
  if (bitCount < 32) {
    const uint32_t w = LoadWord(bitPointer);
    wordSum += ByteSwap32(w);
    lastLoaded = w;
    bitWindow |= uint64_t(w) << (32 - bitCount);
    bitCount += 32;
    bitPointer += 4;
  }
  return true;
}

inline int64_t TVideo::ReadPosition() const {
  return 32 * int64_t((bitPointer - payloadBegin) / 4) - bitCount;
}

}  // namespace orvo
