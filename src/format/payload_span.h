// SPDX-License-Identifier: BSD-2-Clause
// Where the bit writer and the bit reader may go in a frame's payload.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>

#include "format/frame_header.h"

namespace orvo {

struct PayloadSpan {
  uint8_t* begin = nullptr;  // the first payload byte, frame + 52
  // Writer: the last whole word of the buffer, kept free for the final
  // flush. Reader: one word past the last whole payload word: the reader
  // loads exactly one word beyond the frame's words (its look-ahead).
  uint8_t* end = nullptr;
  // Writer: the word at which the byte budget ends.
  uint8_t* budgetEnd = nullptr;
  // Reader: frame + totalSize (never below begin); bytes from here on are
  // never read and count as 0.
  const uint8_t* readLimit = nullptr;
};

// The encoder's span in a buffer of totalSize bytes with a budget of
// budgetBytes (header included).
inline PayloadSpan WritingSpan(uint8_t* frame, uint32_t totalSize, uint64_t budgetBytes) {
  PayloadSpan s;
  s.begin = frame + hdr::kSize;
  s.end = frame + hdr::kSize - 4 + 4 * size_t(PayloadWords(totalSize));
  const uint64_t limit = std::min<uint64_t>(budgetBytes, totalSize);
  s.budgetEnd = limit < hdr::kSize ? s.begin : s.begin + ((size_t(limit) - hdr::kSize) & ~size_t(3));
  s.readLimit = s.begin;
  return s;
}

// The reader's span in a frame of totalSize bytes. A size below the header
// counts as a frame without payload. The reader only reads through it.
inline PayloadSpan ReadingSpan(uint8_t* frame, uint32_t totalSize) {
  const uint32_t total = std::max<uint32_t>(totalSize, hdr::kSize);
  PayloadSpan s;
  s.begin = frame + hdr::kSize;
  s.end = frame + (total & ~3u) + 4;
  s.budgetEnd = s.begin;
  s.readLimit = frame + total;
  return s;
}

}  // namespace orvo
