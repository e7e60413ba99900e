// SPDX-License-Identifier: BSD-2-Clause
// The transcoder's pass scans: a payload parsed exactly as the decoder reads
// it, storing nothing, recording where the LowPasses and where each level's
// DetailPass of each trit plane lie (bit positions from the first payload
// bit, as BitReader::Position counts them).
#pragma once

#include <cstdint>

#include "coding/bit_reader.h"
#include "context/codec_context.h"

namespace orvo {

// Bit ranges [start, end) of one level's DetailPasses, one per trit plane
// (a frame has at most 16: a count nibble of 15).
struct PassRanges {
  int64_t start[16] = {};
  int64_t end[16] = {};
};

struct PayloadScan {
  int64_t lowStart = 0;  // the first bit of the LowPasses (after an inter frame's map)
  int64_t lowEnd = 0;    // the bit after them
};

// Reads the block maps of an inter frame (every level's, as the decoder
// derives them) and scans the passes; ranges[l] receives level l's.
PayloadScan ScanPayload(CodecContext& c, BitReader& r, PassRanges* ranges);

}  // namespace orvo
