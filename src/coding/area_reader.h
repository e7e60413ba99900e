// SPDX-License-Identifier: BSD-2-Clause
// Reading of the LowPasses and DetailPasses, shared by the decoder (which
// stores the PlanePairs it reads) and the transcoder's scans (which only
// parse). Both read every code in full, with the same tables, adaptive state
// and end-of-data rule, so a scan ends exactly where decoding the same
// payload would.
//
// - With store set the decoded PlanePairs go to c.frame.currentPlane (trit
//   planes 0..7 only: a plane of 8 or more is parsed but never stored);
//   otherwise nothing but the reader changes.
// - In inter mode (c.frame.interMode != 0) a detail area visits only tiles
//   whose BlockMap byte is non-zero; LL areas visit every tile.
// - Once the data has ended (reader.ended) every later call parses and
//   stores nothing and the position no longer moves.
#pragma once

#include <cstdint>

#include "coding/bit_reader.h"
#include "context/codec_context.h"

namespace orvo {

// LowPass n (0..7) of the coarsest level's two LL areas.
void ReadLowPass(CodecContext& c, BitReader& reader, uint32_t n, bool store);

// The DetailPass of trit plane p of one level.
void ReadDetailPass(CodecContext& c, BitReader& reader, const Level& level, uint32_t p, bool store);

}  // namespace orvo
