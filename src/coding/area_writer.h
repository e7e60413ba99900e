// SPDX-License-Identifier: BSD-2-Clause
// Writing of one AreaCode (the PlanePairs of one area and one trit plane)
// and of the run codes shared by the passes.
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>

#include "coding/bit_writer.h"

namespace orvo {

enum class AreaWrite {
  kDone,     // the whole area was written
  kFull,     // a stored word filled the buffer; the pass stops
  kInvalid,  // a PlanePair held a trit code 11; the pass stops
};

// The tiles of one area: rowGroups rows of tilesAcross 32-byte tiles. In
// inter mode `map` is the level's BlockMap (rows mapStride bytes apart) and
// only tiles whose byte has a bit of changedMask are coded.
struct AreaShape {
  uint32_t tilesAcross = 0;
  uint32_t rowGroups = 0;
  const uint8_t* map = nullptr;
  size_t mapStride = 0;
  uint8_t changedMask = 0;
};

// Codes trit plane `plane` (0..7) of the area at `area`.
AreaWrite WriteAreaCode(BitWriter& writer, const uint8_t* area, uint32_t plane, const AreaShape& shape);

// The code of a run of k >= 1 zero PlanePairs: m + 2 zero bits, then k in
// m + 1 bits (m the index of k's highest set bit). True when the buffer filled.
bool PutRunCode(BitWriter& w, uint32_t k);

// An Elias gamma code of r >= 1: m zero bits, then r in m + 1 bits. True when
// the buffer filled.
inline bool PutGammaCode(BitWriter& w, uint32_t r) {
  const int m = std::bit_width(r) - 1;
  if (2 * m + 1 <= 32) return w.Put(r, 2 * m + 1);
  if (w.Put(0, m)) return true;
  return w.Put(r, m + 1);
}

}  // namespace orvo
