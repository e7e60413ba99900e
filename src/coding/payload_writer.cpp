// SPDX-License-Identifier: BSD-2-Clause
#include "coding/payload_writer.h"

#include "coding/area_writer.h"
#include "coding/block_map.h"
#include "coding/pass_order.h"

namespace orvo {

namespace {

// LowPass n: two flag bits (LL_UV present, LL_Y present), then the AreaCode
// of each present area. False when the pass fails.
bool WriteLowPass(CodecContext& c, BitWriter& w, uint32_t n) {
  if (w.Full()) return false;
  if (w.BudgetReached()) return true;
  const Level& top = c.Coarsest();
  const uint32_t flags = (top.planeCategories[n] >> 6) & 3u;
  if (w.Put(flags, 2)) return false;
  const AreaShape shape{top.TilesAcross(), top.RowGroups(), nullptr, 0, 0};
  for (uint32_t j = 0; j < 2; ++j) {
    if (w.BudgetReached()) break;
    if (((flags >> j) & 1u) && WriteAreaCode(w, top.LowArea(c.frame.currentPlane, j), n, shape) != AreaWrite::kDone)
      return false;
  }
  return true;
}

// The DetailPass of trit plane p of one level: six flag bits (HH_UV first,
// HL_Y last), then the AreaCode of each present category. A full buffer or
// an invalid code ends it quietly.
void WriteDetailPass(CodecContext& c, BitWriter& w, const Level& level, uint32_t p) {
  // Only eight trit planes exist in a tile; higher ones are empty.
  const uint32_t flags = p < 8 ? level.planeCategories[p] & 63u : 0u;
  AreaShape shape{level.TilesAcross(), level.RowGroups(), nullptr, 0, 0};
  if (c.frame.interMode != 0) {
    shape.map = level.blockMap;
    shape.mapStride = level.BlockMapStride();
    shape.changedMask = ChangedBit(c.frame.changeShift);
  }
  if (w.Put(flags, 6)) return;
  for (uint32_t j = 0; j < kDetailCategories; ++j) {
    if (w.BudgetReached()) return;
    if (((flags >> j) & 1u) &&
        WriteAreaCode(w, level.DetailArea(c.frame.currentPlane, j), p, shape) != AreaWrite::kDone)
      return;
  }
}

}  // namespace

bool WritePayload(CodecContext& c, BitWriter& w) {
  if (c.frame.interMode != 0) {
    BuildBlockMaps(c, true);
    WriteBlockMap(c, w, c.levels - 1, ChangedBit(c.frame.changeShift));
  }
  for (uint32_t n = 8; n-- > 0;)
    if (!WriteLowPass(c, w, n)) return false;
  // Once the buffer is full or the budget reached, no pass is begun.
  ForEachDetailPass(c.frame.tritPlaneCount, c.levels, [&](uint32_t l, uint32_t p) {
    if (!w.Full() && !w.BudgetReached()) WriteDetailPass(c, w, c.level[l], p);
  });
  return true;
}

}  // namespace orvo
