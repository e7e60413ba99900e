// SPDX-License-Identifier: BSD-2-Clause
// Inter-frame block maps: one byte per tile and level telling whether the
// tile changed against the reference picture. The finest map is graded from
// the ReducedLuma of the current and the reference plane (encoder) or read
// from the payload (decoder); each coarser map is the 2x2 maximum of the
// finer one. The map of one level is sent as one bit and the Elias gamma
// codes of its runs.
#pragma once

#include <cstdint>

#include "coding/bit_reader.h"
#include "coding/bit_writer.h"
#include "context/codec_context.h"

namespace orvo {

// The map bit that marks a tile changed by 2^changeShift or more.
inline uint8_t ChangedBit(uint32_t changeShift) { return uint8_t(1u << (changeShift < 7 ? changeShift : 7)); }

// Every level's map: the finest graded from the ReducedLuma of
// c.frame.currentPlane against c.frame.referencePlane when `grade` is set
// (else taken as it stands: decoded), each coarser one reduced from its
// finer neighbour.
void BuildBlockMaps(CodecContext& c, bool grade);

// Codes the map of level `levelIndex`: a tile counts as changed when its
// byte has changedBit. Nothing is written when the buffer is full.
void WriteBlockMap(CodecContext& c, BitWriter& w, uint32_t levelIndex, uint8_t changedBit);

// Reads the finest level's map (changed tiles as 0x7F, the others 0).
void ReadBlockMap(CodecContext& c, BitReader& r);

}  // namespace orvo
