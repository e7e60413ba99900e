// SPDX-License-Identifier: BSD-2-Clause
// The payload of a frame read back into c.frame.currentPlane, the mirror of
// payload_writer.h: in inter mode the finest block map (and the coarser maps
// derived from it), the preparation of the plane, the eight LowPasses and
// the DetailPasses. A frame that ends early (a cut frame) leaves the rest of
// the plane as prepared. The plane's reduced-luma region is cleared: a
// decoded plane holds no luma of the encoder's.
#pragma once

#include <cstdint>

#include "coding/bit_reader.h"
#include "context/codec_context.h"

namespace orvo {

// Every level.
void ReadPayload(CodecContext& c, BitReader& r);

// Into plane `planeIndex` (c.frame.currentPlane), storing levels 0 ..
// stored - 1 (the coarsest first; none without a picture) and parsing the
// others, whose passes the plane's kept region receives; its record says
// so. An inter frame, and a payload too long for the region, is read with
// every level (an inter frame from a complete reference).
void ReadPayload(CodecContext& c, BitReader& r, uint32_t planeIndex, uint32_t stored);

// The levels a picture at `depth` halvings needs (every one for the full
// size).
inline uint32_t StoredLevels(const CodecContext& c, uint32_t depth) {
  return depth >= c.levels ? c.levels : c.levels - depth;
}

// Reads what plane `planeIndex` keeps of levels below `levels` into it;
// nothing when it holds them.
void CompletePlane(CodecContext& c, uint32_t planeIndex, uint32_t levels);

}  // namespace orvo
