// SPDX-License-Identifier: BSD-2-Clause
#include "transcoder/transcoder.h"

#include <algorithm>
#include <cstring>

#include "coding/bit_reader.h"
#include "coding/bit_writer.h"
#include "coding/block_map.h"
#include "coding/pass_order.h"
#include "format/frame_rules.h"

namespace orvo {

namespace {

// Appends source payload bits to the output, which overwrites the same
// payload from its first word. The output is a subsequence of the source's
// bits in the same order, so it never needs a source bit it has already
// overwritten; a copy that would is refused, and so is every copy once the
// output is full.
struct RangeCopier {
  BitWriter w;
  const BitReader& source;  // the reader that scanned the payload: its bits, bytes past the frame as 0
  bool full;

  void Copy(int64_t start, int64_t end) {
    if (end > start && (full || w.BitsWritten() > start)) {
      full = true;
      return;
    }
    for (int64_t pos = start; pos < end && !full;) {
      const int n = int(std::min<int64_t>(32, end - pos));
      if (w.Put(uint32_t(source.BitsAt(pos) >> (64 - n)), n)) full = true;
      pos += n;
    }
  }
};

}  // namespace

int32_t OpenTranscoder(CodecContext& c, Transcoder& t, const uint8_t* openHeader, uint32_t dropLevels) {
  const int32_t s = OpenContext(c, openHeader, 0);
  if (s != 0) return s;
  c.mode = kModeTranscoding;
  std::memcpy(c.header + hdr::kMagic, openHeader + hdr::kMagic, hdr::kCodedPartBytes);
  t.keptLevels = c.levels - std::min(c.levels - 1, dropLevels);
  return 0;
}

uint32_t Transcode(CodecContext& c, Transcoder& t, uint8_t* source) {
  c.error = ErrorRecord{};
  c.buildNumber = Get16(source, hdr::kBuildNumber);
  if (!FrameOfStream(c, source)) return 0;
  FrameState& f = c.frame;
  f = FrameState{};
  const uint32_t total = Get32(source, hdr::kTotalSize);
  f.payload = ReadingSpan(source, total);
  const uint32_t flags = Get32(source, hdr::kFlags);
  f.kind = hdr::FrameKind(flags);
  f.interMode = InterModeOfKind(flags);
  f.tritPlaneCount = (Get32(source, hdr::kPlaneInfo) & 15u) + 1;
  SelectPlanes(c, Get32(source, hdr::kRefSlotIndex));

  BitReader r = BitReader::Start(f.payload);
  const PayloadScan scan = ScanPayload(c, r, t.ranges);
  // A frame a decoder refuses is refused here too, untouched, with the
  // decoder's record: its damage would otherwise go out under a checksum
  // computed afresh. (A repeated frame carries no payload to check.)
  const uint32_t stored = Get32(source, hdr::kCheckSum);
  if ((flags & ORVO_FLAG_REPEAT) == 0 && r.Checksum() != stored) {
    c.error = ErrorRecord{ORVO_ERROR_CHECKSUM, int32_t(stored), int32_t(r.Checksum()), 0};
    return 0;
  }

  // The output never grows past the source's whole words: a longer result is
  // cut there, like a truncation.
  const uint32_t words = PayloadWords(total);
  RangeCopier out{BitWriter{}, r, words == 0};
  out.w.begin = out.w.pointer = f.payload.begin;
  out.w.end = f.payload.begin + 4 * size_t(words);
  if (f.interMode != 0) {
    // The decoded map bytes are 0 or 0x7F: bit 0 marks a changed tile.
    WriteBlockMap(c, out.w, t.keptLevels - 1, ChangedBit(0));
    if (out.w.Full()) out.full = true;
  }
  out.Copy(scan.lowStart, scan.lowEnd);
  ForEachDetailPass(f.tritPlaneCount, t.keptLevels,
                    [&](uint32_t l, uint32_t p) { out.Copy(t.ranges[l].start[p], t.ranges[l].end[p]); });
  // A cut output drops the bits that do not fit.
  if (out.w.pointer < out.w.end) out.w.Finish();

  const uint32_t newTotal = hdr::kSize + uint32_t(out.w.pointer - f.payload.begin);
  Put32(source, hdr::kTotalSize, newTotal);
  Put32(source, hdr::kFlags, (flags & ~ORVO_FLAG_LEVELS_MASK) | t.keptLevels);
  Put32(source, hdr::kCheckSum, out.w.Checksum());
  const Level& finest = c.level[t.keptLevels - 1];
  // Sizes are reported rounded up to even (where 16 bits can hold that).
  Put16(source, hdr::kWidth, uint16_t(std::min<uint32_t>((finest.width + 1) & ~1u, 0xFFFFu)));
  Put16(source, hdr::kHeight, uint16_t(std::min<uint32_t>((finest.height + 1) & ~1u, 0xFFFFu)));
  if (t.keptLevels < c.levels) source[hdr::kCodingFlags] &= uint8_t(~hdr::kCodingFinestShifted);
  if (ReplacesReference(f.interMode, f.kind)) UpdateReference(c);
  return newTotal;
}

}  // namespace orvo
