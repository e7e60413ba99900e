// SPDX-License-Identifier: BSD-2-Clause
#include "coding/pass_scans.h"

#include "coding/area_reader.h"
#include "coding/block_map.h"
#include "coding/pass_order.h"

namespace orvo {

PayloadScan ScanPayload(CodecContext& c, BitReader& r, PassRanges* ranges) {
  if (c.frame.interMode != 0) {
    // The block maps lead the payload, and the detail passes below code only the tiles these maps
    // mark as changed.
    ReadBlockMap(c, r);
    BuildBlockMaps(c, false);
  }
  PayloadScan scan;
  scan.lowStart = r.Position();
  for (uint32_t n = 8; n-- > 0;) ReadLowPass(c, r, n, false);
  scan.lowEnd = r.Position();
  ForEachDetailPass(c.frame.tritPlaneCount, c.levels, [&](uint32_t l, uint32_t p) {
    // Passes of different levels interleave in the payload, so each plane needs its own start and
    // end.
    ranges[l].start[p] = r.Position();
    ReadDetailPass(c, r, c.level[l], p, false);
    ranges[l].end[p] = r.Position();
  });
  return scan;
}

}  // namespace orvo
