// SPDX-License-Identifier: BSD-2-Clause
// The bit writer. The payload is one bit string stored most significant bit
// first in big-endian 32-bit words. A writer is a value: the area coder
// keeps it in registers while it codes an area and stores it back when the
// area ends. The frame's checksum is the sum of the words stored, taken once
// the payload is written (Checksum).
#pragma once

#include <cstddef>
#include <cstdint>

#include "common/bytes.h"
#include "format/frame_header.h"
#include "format/payload_span.h"

namespace orvo {

struct BitWriter {
  uint8_t* begin = nullptr;      // the first payload word
  uint8_t* pointer = nullptr;    // the next word to store
  uint8_t* end = nullptr;        // the passes stop once a store reaches it
  uint8_t* budgetEnd = nullptr;  // passes and areas begin only before it
  uint64_t pending = 0;          // the bits of the word being filled, right-aligned (bits above are don't-care)
  int32_t free = 32;             // free positions in that word, 1 to 32

  static BitWriter Start(const PayloadSpan& span) {
    BitWriter w;
    w.begin = w.pointer = span.begin;
    w.end = span.end;
    w.budgetEnd = span.budgetEnd;
    return w;
  }
  bool Full() const { return pointer >= end; }
  bool BudgetReached() const { return pointer >= budgetEnd; }

  // Appends the low n bits of value (1 <= n <= 32), most significant first.
  // True when a word was stored and the buffer is now full: the pass stops.
  bool Put(uint32_t value, int n) {
    const uint64_t v = n >= 32 ? uint64_t(value) : uint64_t(value) & ((uint64_t(1) << n) - 1);
    if (n < free) {
      pending = (pending << n) | v;
      free -= n;
      return false;
    }
    // Bits above the pending ones are don't-care; the 32-bit cut removes them.
    StoreBE32(pointer, uint32_t((pending << free) | (v >> (n - free))));
    pointer += 4;
    pending = v;
    free = 32 - (n - free);
    return pointer >= end;
  }

  // Stores the pending bits, if any, as a final word padded with zero bits.
  // The passes keep the word at `end` free for it; a buffer without any
  // payload word gets nothing.
  void Finish() {
    if (free >= 32) return;
    const uint32_t word = uint32_t(pending << free);
    pending = 0;
    free = 32;
    if (pointer > end) return;
    StoreBE32(pointer, word);
    pointer += 4;
  }

  // Payload bits written from `begin` on, the pending ones included.
  int64_t BitsWritten() const { return 32 * int64_t((pointer - begin) / 4) + (32 - free); }
  // The checksum of the words stored so far.
  uint32_t Checksum() const { return PayloadChecksum(begin - hdr::kSize, uint32_t((pointer - begin) / 4)); }
};

}  // namespace orvo
