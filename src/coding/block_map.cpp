// SPDX-License-Identifier: BSD-2-Clause
#include "coding/block_map.h"

#include <algorithm>
#include <bit>

#include "coding/area_writer.h"

namespace orvo {

namespace {

constexpr uint8_t kChanged = 0x7F;

void GradeFinestMap(CodecContext& c) {
  const Level& level = c.Finest();
  const size_t stride = level.ReducedLumaStride();
  // Window of tile (k, t): rows 4k - 2 .. 4k + 5, columns 4t - 2 .. 4t + 5;
  // the margin, the spare bytes after each row and the guard rows read as 0.
  const uint8_t* current = level.ReducedLuma(c.frame.currentPlane) - 2 * stride - 2;
  const uint8_t* reference = level.ReducedLuma(c.frame.referencePlane) - 2 * stride - 2;
  for (uint32_t k = 0; k < level.RowGroups(); ++k) {
    const size_t offset = 4 * stride * k;
    c.kernels->gradeTiles(current + offset, reference + offset, stride, level.TilesAcross(), level.BlockMapRow(k));
  }
}

// A level's map from the finer one: the maximum of each 2x2 group; the finer
// map's padding column and guard row supply zeros at odd edges.
void ReduceMap(const Level& level, const Level& finer) {
  const uint32_t across = level.TilesAcross();
  const uint32_t rows = level.RowGroups();
  for (uint32_t k = 0; k < rows; ++k) {
    const uint8_t* a = finer.BlockMapRow(2 * k);
    const uint8_t* b = finer.BlockMapRow(2 * k + 1);
    uint8_t* out = level.BlockMapRow(k);
    for (uint32_t t = 0; t < across; ++t)
      out[t] = std::max(std::max(a[2 * t], a[2 * t + 1]), std::max(b[2 * t], b[2 * t + 1]));
    if (across & 1u) out[across] = 0;
  }
  if (rows & 1u) std::fill_n(level.BlockMapRow(rows), level.BlockMapStride(), uint8_t(0));
}

}  // namespace

void BuildBlockMaps(CodecContext& c, bool grade) {
  if (grade) GradeFinestMap(c);
  for (uint32_t i = c.levels - 1; i-- > 0;) ReduceMap(c.level[i], c.level[i + 1]);
}

void WriteBlockMap(CodecContext& c, BitWriter& w, uint32_t levelIndex, uint8_t changedBit) {
  if (w.Full()) return;
  const Level& level = c.level[levelIndex];
  bool value = false;
  uint32_t run = 0;
  bool full = false;
  for (uint32_t k = 0; k < level.RowGroups() && !full; ++k) {
    const uint8_t* row = level.BlockMapRow(k);
    for (uint32_t t = 0; t < level.TilesAcross() && !full; ++t) {
      const bool changed = (row[t] & changedBit) != 0;
      if (k == 0 && t == 0) {
        value = changed;
        full = w.Put(changed ? 1u : 0u, 1);
        run = 1;
      } else if (changed == value) {
        ++run;
      } else {
        full = PutGammaCode(w, run);
        value = changed;
        run = 1;
      }
    }
  }
  if (!full && run > 0) PutGammaCode(w, run);
}

void ReadBlockMap(CodecContext& c, BitReader& r) {
  const Level& level = c.Finest();
  const bool first = (r.Peek() >> 31) != 0;
  if (!r.Skip(1)) return;
  bool value = !first;  // the first run toggles it to the first tile's value
  uint32_t pending = 0;
  for (uint32_t k = 0; k < level.RowGroups(); ++k) {
    uint8_t* row = level.BlockMapRow(k);
    for (uint32_t t = 0; t < level.TilesAcross(); ++t) {
      if (pending > 0) {
        --pending;
      } else {
        const uint32_t w = r.Peek();
        if (w == 0) {
          r.ended = true;  // no 1 bit within reach: the data has ended
          return;
        }
        const int m = std::countl_zero(w);
        uint32_t run = 0;
        if (m < 16) {
          run = w >> (31 - 2 * m);
          if (!r.Skip(2 * m + 1)) return;
        } else {
          if (!r.Skip(m)) return;
          run = r.Peek() >> (31 - m);
          if (!r.Skip(m + 1)) return;
        }
        value = !value;
        pending = run - 1;
      }
      row[t] = value ? kChanged : 0;
    }
  }
}

}  // namespace orvo
