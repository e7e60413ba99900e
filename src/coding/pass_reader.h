// Reading of the LowPasses and DetailPasses, shared by the decoder (which
// stores the PlanePairs it reads) and the transcoder's scans (which only
// parse). Both read every code in full through the handle's bit reader, with
// the same tables, adaptive state and end-of-data rule, so a scan ends
// exactly where decoding the same payload would.
//
// Contract:
// - Call after StartReading (and, in inter mode, after DecodeBlockMap and
//   BuildBlockMaps(false)); the reader state lives in the handle.
// - With store = true the decoded PlanePairs are written into
//   owner->currentPlane (planes 0..7 only: a plane of 8 or more is parsed but
//   never stored); with store = false nothing but the reader state changes.
// - In inter mode (owner->interMode != 0) a detail area visits only tiles
//   whose BlockMap byte is non-zero; LL areas visit every tile.
// - Once the data has ended (owner->readEnded) every later call parses and
//   stores nothing and the bit position no longer moves.
// - Results are the checksum sums of the words loaded during the call,
//   masked to 31 bits, as the decoder's passes return them.
#pragma once

#include <cstdint>

#include "handle/level.h"

namespace orvo {

// LowPass n (0..7) of the coarsest level's LL areas; 0 for n outside 0..7.
uint32_t ReadLowPass(TCom3& coarsest, int32_t n, bool store);

// The DetailPass of step i of this level only (plane levelIndex + i, when it
// is in 0 .. tritPlaneCount - 1); the finer levels are not visited. When the
// range arrays (room for 16 planes) are given and the level has a pass in
// this step, rangeStart[p] and rangeEnd[p] receive the bit positions
// (owner->ReadPosition()) before its flag bits and after its last accepted
// code.
uint32_t ReadDetailPassOfLevel(TCom3& level, int32_t i, bool store, int64_t* rangeStart, int64_t* rangeEnd);

}  // namespace orvo
