// Streaming forward 5/3 transform: the row schedule of a level, the pull of
// LL rows between levels and the horizontal stage of one row group.
#include <cstring>

#include "encoder/lifting_kernels.h"
#include "handle/level.h"

namespace orvo {

void TCom3::TransformPicture() {
  // The counter runs from 0 to ceil(h / 4); every group is packed once.
  const int32_t evenSteps = int32_t(((height + 3) >> 1) & ~1u);
  for (int32_t step = 0; step < 1 + evenSteps / 2; ++step) AdvanceRowGroup();
}

void TCom3::AdvanceRowGroup() {
  const int32_t c = ++rowCounter;
  const int64_t rows = int64_t(4) * c;
  if (rows < int64_t(height) + 4) TransformRowGroup();
  // A group is complete after an even call, or after an odd call that
  // reached the bottom of the level.
  if (c != 0 && ((c & 1) == 0 || rows >= int64_t(height))) (this->*packKernel)((c - 1) >> 1);
}

void TCom3::AdvanceTwoRowGroups() {
  AdvanceRowGroup();
  AdvanceRowGroup();
}

void TCom3::GetLowRows(int16_t* rows[5]) {
  const int32_t e = 2 * rowCounter - 4;
  if (e < 0) {
    static constexpr int32_t kTop[5] = {2, 1, 0, 1, 2};
    for (int i = 0; i < 5; ++i) rows[i] = LowRingRow(kTop[i]);
    return;
  }
  // LL height rounded up to a multiple of four: the middle row mirrors there.
  const int64_t h4 = int64_t((height + 7) >> 1) & ~int64_t(3);
  for (int i = 0; i < 5; ++i) rows[i] = LowRingRow(e + i);
  if (int64_t(e) + 2 >= h4) rows[2] = LowRingRow(e);
}

void TCom3::TransformRowGroup() {
  rowConverter(*this);

  const int32_t a = rowCounter;
  const uint32_t n = Blocks();
  const uint32_t g = (a & 1) ? 24 : 0;
  int16_t* ringOdd = a == 0 ? nullptr : LowRingRow(2 * a - 1);  // call 0: LL row 0 only
  int16_t* ringEven = LowRingRow(2 * a);

  // Horizontal high-pass of the previous block, per row (vectors 0 to 3).
  int16_t dPrev[4][4] = {};
  for (uint32_t i = 0; i < n; ++i) {
    const bool first = i == 0, last = i + 1 == n;
    int16_t* block = RowBlock(i, 0);
    const int16_t* nextBlock = last ? block : RowBlock(i + 1, 0);
    int16_t low[4][4], high[4][4];
    for (int v = 0; v < 4; ++v) {
      LiftHorizontalBlock(block + 8 * v, nextBlock + 8 * v, dPrev[v], first, last, low[v], high[v]);
      std::memcpy(dPrev[v], high[v], sizeof dPrev[v]);
    }
    int16_t* kept = block + 8 * 5;  // HL of the previous call's last low row
    int16_t* staging = Staging(i) + g;
    StageGroup(kept, high[1], staging);        // HL rows 2a-2, 2a-1
    StageGroup(low[0], low[2], staging + 8);   // LH rows 2a-2, 2a-1
    StageGroup(high[0], high[2], staging + 16);  // HH rows 2a-2, 2a-1
    std::memcpy(kept, high[3], sizeof high[3]);
    if (ringOdd) std::memcpy(ringOdd + 4 * size_t(i), low[1], sizeof low[1]);
    std::memcpy(ringEven + 4 * size_t(i), low[3], sizeof low[3]);
    // The last high row becomes the carry of the next call.
    std::memcpy(block, block + 8 * 4, 8 * sizeof(int16_t));
  }
}

}  // namespace orvo
