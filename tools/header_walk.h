// SPDX-License-Identifier: BSD-2-Clause
// Where a decode that starts at frame N reads a bare stream from: the last
// intra frame at or before N, found by stepping from frame header to frame
// header (each holds its frame's size) without reading a payload. The walk
// stops early at a header that is not sound or does not agree with the
// first frame's; the frame source, reading on from the last intra frame
// before it, then judges the damage as a reading from the start would.
#pragma once

#include <cstdint>

#include "seekable_bytes.h"

namespace orvo::tool {

struct StartPoint {
  uint64_t index = 0;   // of the frame
  uint64_t offset = 0;  // of its first byte
};

// On an input that can seek, the start for frame `target`, with the input
// left there; else (and for frame 0) frame 0, the input untouched.
StartPoint WalkToFrame(SeekableBytes& in, uint64_t target);

}  // namespace orvo::tool
