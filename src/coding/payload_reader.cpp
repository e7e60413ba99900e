// SPDX-License-Identifier: BSD-2-Clause
#include "coding/payload_reader.h"

#include <cstring>

#include "coding/area_reader.h"
#include "coding/block_map.h"
#include "coding/pass_order.h"

namespace orvo {

namespace {

// Levels from .. to - 1 of the plane before their passes: LL areas (with
// the coarsest level) cleared; detail tiles cleared, or in inter mode
// copied from c.frame.referencePlane where the block map says the tile is
// unchanged (unless c.frame.clearUnchanged).
void PrepareLevels(CodecContext& c, uint32_t from, uint32_t to) {
  const FrameState& f = c.frame;
  // An intra or inter frame alike codes the LL areas in full.
  if (from == 0 && to > 0) std::memset(c.Coarsest().LowArea(f.currentPlane, 0), 0, 2 * size_t(c.Coarsest().areaBytes));
  const bool clearAll = f.interMode == 0 || f.clearUnchanged || f.referencePlane == nullptr;
  for (uint32_t i = from; i < to; ++i) {
    const Level& level = c.level[i];
    // The six detail areas lie one after the other.
    if (clearAll) {
      std::memset(level.DetailArea(f.currentPlane, 0), 0, kDetailCategories * size_t(level.areaBytes));
      continue;
    }
    for (uint32_t j = 0; j < kDetailCategories; ++j) {
      uint8_t* area = level.DetailArea(f.currentPlane, j);
      const uint8_t* reference = level.DetailArea(f.referencePlane, j);
      for (uint32_t k = 0; k < level.RowGroups(); ++k) {
        const uint8_t* map = level.BlockMapRow(k);
        for (uint32_t t = 0; t < level.TilesAcross(); ++t) {
          const size_t offset = level.RowGroupBytes() * k + 32 * size_t(t);
          if (map[t] != 0)
            std::memset(area + offset, 0, 32);
          else
            std::memcpy(area + offset, reference + offset, 32);
        }
      }
    }
  }
}

// The passes a plane keeps, written as they are parsed.
struct Keeper {
  KeptRegion* region;
  PlaneLevels& record;
  uint8_t* bits;  // after the table
  size_t used = 0;

  // The pass just parsed, from bit `start` to the reader's position.
  void Keep(const BitReader& r, int64_t start, bool low, uint32_t level, uint32_t plane) {
    const int64_t end = r.Position();
    if (end == start) return;
    const size_t first = size_t(start >> 3), last = size_t((end + 7) >> 3);
    std::memcpy(bits + used, r.begin + first, last - first);
    region->pass[record.kept++] =
        KeptPass{uint32_t(8 * used + size_t(start & 7)), uint32_t(end - start), uint8_t(level), uint8_t(plane), low};
    used += last - first;
  }
};

uint8_t* KeptBits(KeptRegion* region) { return reinterpret_cast<uint8_t*>(region + 1); }

void ReadPasses(CodecContext& c, BitReader& r, uint32_t stored, Keeper* keeper) {
  if (c.frame.interMode != 0) {
    ReadBlockMap(c, r);
    BuildBlockMaps(c, false);
  }
  // A decoded plane holds no luma of the encoder's (a handle that decodes
  // and then encodes grades its changes against zeros).
  const Level& finest = c.Finest();
  uint8_t* luma = finest.ReducedLuma(c.frame.currentPlane) - 4 * (2 * (size_t(finest.TilesAcross()) + 1) + 1);
  std::memset(luma, 0, size_t(finest.DetailArea(c.frame.currentPlane, 0) - luma));
  PrepareLevels(c, 0, stored);
  for (uint32_t n = 8; n-- > 0;) {
    const int64_t start = r.Position();
    ReadLowPass(c, r, n, stored > 0);
    if (stored == 0) keeper->Keep(r, start, true, 0, n);
  }
  ForEachDetailPass(c.frame.tritPlaneCount, c.levels, [&](uint32_t l, uint32_t p) {
    const int64_t start = r.Position();
    ReadDetailPass(c, r, c.level[l], p, l < stored);
    // A tile holds eight trit planes: higher ones are never stored.
    if (l >= stored && p < 8) keeper->Keep(r, start, false, l, p);
  });
}

}  // namespace

void ReadPayload(CodecContext& c, BitReader& r) { ReadPasses(c, r, c.levels, nullptr); }

void ReadPayload(CodecContext& c, BitReader& r, uint32_t planeIndex, uint32_t stored) {
  if (c.frame.interMode != 0) {
    CompletePlane(c, c.refSlots[c.refSlotIndex], c.levels);
    stored = c.levels;
  }
  // Each kept pass may take a byte more at either end.
  if (sizeof(KeptRegion) + size_t(r.limit - r.begin) + 2 * kMaxKeptPasses > c.memory.keptBytes) stored = c.levels;
  PlaneLevels& record = c.planeLevels[planeIndex];
  record = PlaneLevels{stored, 0};
  Keeper keeper{c.memory.kept[planeIndex], record, KeptBits(c.memory.kept[planeIndex])};
  ReadPasses(c, r, stored, &keeper);
}

void CompletePlane(CodecContext& c, uint32_t planeIndex, uint32_t levels) {
  PlaneLevels& record = c.planeLevels[planeIndex];
  if (record.stored >= levels) return;
  const FrameState frame = c.frame;
  // Only intra frames keep passes: nothing is copied from a reference.
  c.frame.currentPlane = c.memory.planes[planeIndex];
  c.frame.interMode = 0;
  PrepareLevels(c, record.stored, levels);
  KeptRegion* region = c.memory.kept[planeIndex];
  for (uint32_t k = 0; k < record.kept; ++k) {
    const KeptPass& pass = region->pass[k];
    if (pass.level < record.stored || pass.level >= levels) continue;
    BitReader r = BitReader::Over(KeptBits(region), c.memory.keptBytes - sizeof(KeptRegion), pass.offset, pass.bits);
    if (pass.low)
      ReadLowPass(c, r, pass.plane, true);
    else
      ReadDetailPass(c, r, c.level[pass.level], pass.plane, true);
  }
  record.stored = levels;
  c.frame = frame;
}

}  // namespace orvo
