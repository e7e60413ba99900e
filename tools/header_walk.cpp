// SPDX-License-Identifier: BSD-2-Clause
// Stepping over a bare stream's frames by their headers.
#include "header_walk.h"

#include "frame_check.h"
#include "orvo/orvo.hpp"

namespace orvo::tool {
namespace {

// Steps from header to header by adding totalSize to the offset, and keeps the latest frame that
// is neither inter nor repeated as the start. A short read, a faulty header or a mismatch with
// frame 0 ends the walk, leaving the last start found.
bool ReadHeaderAt(SeekableBytes& in, uint64_t offset, FrameHeader& h) {
  uint8_t head[ORVO_HEADER_BYTES];
  if (!in.Seek(offset)) return false;
  size_t have = 0;
  while (have < sizeof head)
    if (const size_t got = in.Read(head + have, sizeof head - have); got > 0) have += got;
    else return false;
  if (!LooksLikeFrameHeader(head)) return false;
  h = *ReadHeader(head);
  return SizeFault(h, 0).empty() && HeaderFault(h).empty();
}

}  // namespace

StartPoint WalkToFrame(SeekableBytes& in, uint64_t target) {
  StartPoint start;
  if (target == 0 || !in.Seekable()) return start;
  FrameHeader first{}, h{};
  uint64_t offset = 0;
  for (uint64_t index = 0; index <= target; ++index) {
    // At index 0 `first` is still zero, so agreement is tested from frame 1 on.
    if (!ReadHeaderAt(in, offset, h) || (index > 0 && !Disagreement(h, first).empty())) break;
    if (index == 0) first = h;
    // With such frames at 0 and 5, target 7 gives 5 and target 4 gives 0.
    if (!IsInterFrame(h) && !(h.flags & ORVO_FLAG_REPEAT)) start = StartPoint{index, offset};
    offset += h.totalSize;
  }
  in.Seek(start.offset);  // read from before
  return start;
}

}  // namespace orvo::tool
