// SPDX-License-Identifier: BSD-2-Clause
// The downscaling transcoder: a frame rewritten in place with its finest
// levels dropped, without decoding a coefficient. The scans record where
// each level's pass of each trit plane lies; the kept ranges are copied in
// the order a decoder of the kept levels reads them, and an inter frame's
// change map is coded again for the finest kept level.
#pragma once

#include <cstdint>

#include "coding/pass_scans.h"
#include "context/codec_context.h"

namespace orvo {

struct Transcoder {
  uint32_t keptLevels = 1;  // the coarsest keptLevels levels survive
  PassRanges ranges[kMaxLevels];
};

// Opens c (pitch 0: a transcoder never reads or writes a picture) as a
// transcoder that drops min(dropLevels, levels - 1) levels. 0, or
// ORVO_OPEN_NO_MEMORY.
int32_t OpenTranscoder(CodecContext& c, Transcoder& t, const uint8_t* openHeader, uint32_t dropLevels);

// Rewrites `frame` in place; returns its new totalSize, or 0 with
// ORVO_ERROR_WRONG_STREAM in c.error.
uint32_t Transcode(CodecContext& c, Transcoder& t, uint8_t* frame);

}  // namespace orvo
