#include "coding/payload_reader.h"

#include <cstring>

#include "coding/area_reader.h"
#include "coding/block_map.h"
#include "coding/pass_order.h"

namespace orvo {

void PreparePlane(CodecContext& c) {
  const FrameState& f = c.frame;
  // An intra or inter frame alike codes the LL areas in full.
  std::memset(c.Coarsest().LowArea(f.currentPlane, 0), 0, 2 * size_t(c.Coarsest().areaBytes));
  const bool clearAll = f.interMode == 0 || f.clearUnchanged || f.referencePlane == nullptr;
  for (uint32_t i = 0; i < c.levels; ++i) {
    const Level& level = c.level[i];
    for (uint32_t j = 0; j < kDetailCategories; ++j) {
      uint8_t* area = level.DetailArea(f.currentPlane, j);
      if (clearAll) {
        std::memset(area, 0, size_t(level.areaBytes));
        continue;
      }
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

void ReadPayload(CodecContext& c, BitReader& r) {
  if (c.frame.interMode != 0) {
    ReadBlockMap(c, r);
    BuildBlockMaps(c, false);
  }
  PreparePlane(c);
  for (uint32_t n = 8; n-- > 0;) ReadLowPass(c, r, n, true);
  ForEachDetailPass(c.frame.tritPlaneCount, c.levels,
                    [&](uint32_t l, uint32_t p) { ReadDetailPass(c, r, c.level[l], p, true); });
}

}  // namespace orvo
