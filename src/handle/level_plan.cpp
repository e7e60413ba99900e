/*
 * Lays out memory for a chain of levels without allocating: PlanPlane and PlanRows set each
 * level's offsets in 4-byte units and hand the running end to the next level, and the last one
 * returns the total. Both must start at the coarsest level, and GetBlockMap needs the owner's row
 * memory in place.
 */
#include "handle/level.h"

namespace orvo {

namespace {
uint64_t RoundUp16(uint64_t units) { return (units + 15) & ~uint64_t(15); }
}  // namespace

TCom3::TCom3(TVideo* ownerHandle, uint32_t index, uint32_t depth, uint32_t levelPitch, uint32_t levelWidth,
             uint32_t levelHeight, TCom3* nextLevel)
    : owner(ownerHandle),
      pitch(levelPitch),
      levelIndex(index),
      levelDepth(depth),
      width(levelWidth),
      height(levelHeight),
      areaBytes(8 * (2 * ((uint64_t(levelWidth) + 7) / 8)) * (2 * ((uint64_t(levelHeight) + 7) / 8))),
      next(nextLevel) {}

// Each level destroys its finer neighbour first.
TCom3::~TCom3() { delete next; }

// Index 0 alone reserves room at llOffset, the last level alone at reducedLumaOffset. An 8x8 level
// has areaBytes 32, so area is 8 and its detail part takes 48 units.
uint64_t TCom3::PlanPlane(uint64_t a) {
  uint64_t o = RoundUp16(a);
  uint64_t area = areaBytes / 4;  // units
  if (levelIndex == 0) {
    llOffset = o;
    o = RoundUp16(o + 2 * area);
  }
  if (!next) {
    uint64_t e = (uint64_t(width) + 7) / 8;
    uint64_t t = 4 * ((uint64_t(height) + 7) / 8) + 4;
    reducedLumaOffset = o + 2 * (e + 1) + 1;
    o = RoundUp16(o + 2 * (e + 1) + 1 + t * (e + 1));
  }
  detailOffset = o;
  o = RoundUp16(o + 6 * area);
  return next ? next->PlanPlane(o) : o;
}

uint64_t TCom3::PlanRows(uint64_t a) {
  uint64_t c = (uint64_t(width) + 15) / 16;
  uint64_t r = 2 * ((uint64_t(height) + 15) / 16);
  blockMapOffset = a;
  lowRingOffset = RoundUp16(a + 2 * c * r);
  rowAreaOffset = RoundUp16(lowRingOffset + 128 * c);
  uint64_t o = rowAreaOffset + 2304 * uint64_t(width);
  return next ? next->PlanRows(o) : o;
}

uint8_t* TCom3::GetBlockMap() { return owner->rowMemory + 4 * size_t(blockMapOffset); }

}  // namespace orvo
