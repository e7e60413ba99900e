// SPDX-License-Identifier: BSD-2-Clause
// The bit reader, the mirror of the bit writer. The payload is read as one
// bit string; the reader keeps only its position in it.
//
// A frame of W whole payload words is read as if a word at a time into a
// window that always holds 32 bits beyond the next unread one: the reader
// loads one word past the frame's words (its look-ahead, zero bytes past the
// frame) and a code is accepted only while it ends within the frame's whole
// words, at bit 32 * W. So a code is taken exactly when it lies wholly
// within the frame; the first that does not ends the data, and every later
// skip fails with the position left at the end of the last code accepted.
//
// The words a reader of that kind loads follow from the final position p:
// min(W + 1, ceil(p / 32) + 1) of them, the last one being the look-ahead
// the checksum leaves out. So the checksum is the sum of the first
// ceil(p / 32) words, taken once the frame is read.
//
// The area reader decodes through a 64-bit window of its own (Window below)
// while the frame's end is out of reach, and through Peek and Skip near it.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "format/frame_header.h"
#include "format/payload_span.h"

namespace orvo {

struct BitReader {
  const uint8_t* begin = nullptr;  // the first payload byte
  const uint8_t* limit = nullptr;  // bytes from here on are never read and count as 0
  int64_t position = 0;            // payload bits consumed
  int64_t endBits = 0;             // a code must end at or before this bit: 32 * whole words
  int64_t words = 0;               // words a word-at-a-time reader may load: whole words + look-ahead
  bool ended = false;              // the data has ended; every later skip fails

  static BitReader Start(const PayloadSpan& span) {
    BitReader r;
    r.begin = span.begin;
    r.limit = span.readLimit;
    r.words = (span.end - span.begin) / 4;
    r.endBits = 32 * (r.words - 1);
    return r;
  }

  // A reader of the `count` bits from bit `first` of `bits` on (a kept
  // pass), the bytes from `bytes` on read as 0.
  static BitReader Over(const uint8_t* bits, size_t bytes, int64_t first, int64_t count) {
    BitReader r;
    r.begin = bits;
    r.limit = bits + bytes;
    r.position = first;
    r.endBits = first + count;
    r.words = (r.endBits + 31) / 32 + 1;
    return r;
  }

  // The 64 payload bits from bit `at` on, the first in the top bit; bytes
  // from `limit` on read as 0.
  uint64_t BitsAt(int64_t at) const {
    const uint8_t* p = begin + (at >> 3);
    uint64_t v;
    if (limit - p >= 8) {
      v = LoadBE64(p);
    } else {
      v = 0;
      for (ptrdiff_t i = 0; i < 8; ++i) v = (v << 8) | (i < limit - p ? p[i] : 0u);
    }
    return v << (at & 7);
  }

  // The next 32 payload bits.
  uint32_t Peek() const { return uint32_t(BitsAt(position) >> 32); }

  // Consumes n bits (0 <= n <= 32) of a code; false, with the data ended and
  // the position kept, when the code would reach past the frame's words.
  bool Skip(int n) {
    if (ended) return false;
    if (position + n > endBits) {
      ended = true;
      return false;
    }
    position += n;
    return true;
  }

  // Payload bits consumed since Start.
  int64_t Position() const { return position; }
  // Bytes a word-at-a-time reader has loaded, its look-ahead word included.
  size_t BytesLoaded() const { return 4 * size_t(std::min<int64_t>(words, (position + 31) / 32 + 1)); }
  // The frame's checksum: every word loaded but the look-ahead.
  uint32_t Checksum() const { return PayloadChecksum(begin - hdr::kSize, uint32_t((position + 31) / 32)); }
};

}  // namespace orvo
