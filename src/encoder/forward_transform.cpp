// SPDX-License-Identifier: BSD-2-Clause
#include "encoder/forward_transform.h"

#include <array>
#include <cstring>

#include "format/picture_lines.h"

namespace orvo {

namespace {

// Whole-sample symmetric extension of position p in a sequence of n >= 1
// samples: x(-m) = x(m), x(n-1+m) = x(n-1-m), applied as often as needed
// (period 2(n - 1)); a sequence of one sample maps everything to 0.
uint32_t ReflectPosition(int64_t p, uint32_t n) {
  if (n <= 1) return 0;
  const int64_t period = 2 * (int64_t(n) - 1);
  int64_t m = p % period;
  if (m < 0) m += period;
  return uint32_t(m < int64_t(n) ? m : period - m);
}

// The five LL rows of `finer` that its coarser neighbour's current call
// lifts: LL positions 4a-2 .. 4a+2, extended symmetrically at the top and at
// the LL height rounded up to a multiple of four (where the middle row
// mirrors). Called once the finer level has made calls 2a and 2a+1.
void PulledRows(const Level& finer, const int16_t* rows[5]) {
  const int32_t e = 2 * finer.rowCounter - 4;
  if (e < 0) {
    static constexpr int32_t kTop[5] = {2, 1, 0, 1, 2};
    for (int i = 0; i < 5; ++i) rows[i] = finer.LowRingRow(kTop[i]);
    return;
  }
  const int64_t h4 = int64_t((finer.height + 7) >> 1) & ~int64_t(3);
  for (int i = 0; i < 5; ++i) rows[i] = finer.LowRingRow(e + i);
  if (int64_t(e) + 2 >= h4) rows[2] = finer.LowRingRow(e);
}

// The working rows of a call: the carried high row, then the call's four
// vertical outputs.
std::array<int16_t*, dsp::kForwardRows> WorkingRows(const Level& l) {
  return {l.WorkingRow(0), l.WorkingRow(1), l.WorkingRow(2), l.WorkingRow(3), l.WorkingRow(4)};
}

}  // namespace

uint32_t InputLineOfPosition(int64_t p, uint32_t h, bool interlaced) {
  return FieldOrderLine(ReflectPosition(p, h), h, interlaced);
}

ForwardTransform::ForwardTransform(CodecContext& c, const PictureDesc& picture)
    : c_(c), kernels_(*c.kernels), planes_{picture.planes[0], picture.planes[1], picture.planes[2]},
      layout_(InputLayout(c.pixelFormat)) {
  switch (layout_) {
    case PictureLayout::kPlanar422: convert_ = kernels_.convert422; break;
    case PictureLayout::kPlanar420: convert_ = kernels_.convert420; break;
    case PictureLayout::kGrey: convert_ = kernels_.convertGrey; break;
  }
  for (uint32_t i = 0; i < c.levels; ++i) {
    c.level[i].rowCounter = -1;
    for (auto& m : c.level[i].categoryMasks) m = 0;
  }
}

uint32_t ForwardTransform::CollectPlaneMasks() {
  uint32_t planes = 0;
  for (uint32_t i = 0; i < c_.levels; ++i) {
    Level& l = c_.level[i];
    for (uint32_t m : l.categoryMasks) planes |= m;
    for (uint32_t p = 0; p < 8; ++p) {
      uint32_t categories = 0;
      for (uint32_t j = 0; j < kCategories; ++j) categories |= ((uint32_t(l.categoryMasks[j]) >> p) & 1u) << j;
      l.planeCategories[p] = categories;
    }
  }
  return planes;
}

void ForwardTransform::Step(uint32_t levelIndex) {
  Level& l = c_.level[levelIndex];
  const int32_t a = ++l.rowCounter;
  const int64_t rows = int64_t(4) * a;
  if (rows < int64_t(l.height) + 4) LiftRowGroup(l);
  // A group is complete after an even call, or after an odd call that
  // reached the bottom of the level.
  if (a != 0 && ((a & 1) == 0 || rows >= int64_t(l.height))) PackRowGroup(l, (a - 1) >> 1);
}

void ForwardTransform::ConvertFinest(int32_t a) {
  const Level& l = c_.Finest();
  const uint32_t h = l.height;
  const PictureLines at(c_.pitch, c_.interlaced);
  dsp::InputLines lines{};
  for (int r = 0; r < 5; ++r) {
    const uint32_t line = InputLineOfPosition(int64_t(4) * a - 2 + r, h, c_.interlaced);
    lines.y[r] = planes_[0] + at.Luma(line);
    if (layout_ == PictureLayout::kPlanar422) {
      lines.u[r] = planes_[1] + at.Chroma(line);
      lines.v[r] = planes_[2] + at.Chroma(line);
    }
  }
  // 4:2:0: the two low rows take chroma positions 2a-1 and 2a of the h / 2
  // chroma lines directly, clamped into them. A picture of one line has no
  // chroma line; its chroma is taken as 0.
  const uint32_t chromaLines = h / 2;
  if (layout_ == PictureLayout::kPlanar420 && chromaLines > 0) {
    for (int r = 0; r < 2; ++r) {
      const int64_t p = int64_t(2) * a - 1 + r;
      const uint32_t clamped = p < 0 ? 0 : p >= int64_t(chromaLines) ? chromaLines - 1 : uint32_t(p);
      const uint32_t line = FieldOrderLine(clamped, chromaLines, c_.interlaced);
      lines.u[r] = planes_[1] + at.Chroma(line);
      lines.v[r] = planes_[2] + at.Chroma(line);
    }
  }
  convert_(lines, WorkingRows(l).data(), l.Blocks());
}

void ForwardTransform::LiftRowGroup(Level& l) {
  const int32_t a = l.rowCounter;
  const uint32_t n = l.Blocks();
  const std::array<int16_t*, dsp::kForwardRows> rows = WorkingRows(l);
  if (l.index + 1 == c_.levels) {
    ConvertFinest(a);
  } else {
    const int16_t* pulled[5];
    PulledRows(c_.level[l.index + 1], pulled);
    kernels_.liftVertical(pulled, rows.data(), n);
  }
  // Call a completes subband rows 2a-2 and 2a-1: the upper pair of a row
  // group after an odd call, the lower pair after an even one. Call 0 has
  // only LL row 0.
  const int16_t* const lifted[4] = {rows[0], rows[1], rows[2], rows[3]};
  int16_t* staging = l.Staging((a & 1) ? kUpperPair : kLowerPair, 0);
  kernels_.liftHorizontal(lifted, l.WorkingRow(kKeptRow), staging, a == 0 ? nullptr : l.LowRingRow(2 * a - 1),
                          l.LowRingRow(2 * a), n);
  // The last high row is carried into the next call.
  std::memcpy(rows[dsp::kCarriedHigh], rows[dsp::kHigh1], 16 * size_t(n));
}

void ForwardTransform::PackRowGroup(Level& l, int32_t k) {
  if (k < 0 || uint32_t(k) >= l.RowGroups()) return;
  uint8_t* plane = c_.frame.currentPlane;
  const uint32_t tiles = l.TilesAcross();
  const size_t groupOffset = l.RowGroupBytes() * size_t(k);
  const bool finest = l.index + 1 == c_.levels;
  // The finest level of a chain is stored one trit plane higher.
  const bool shift = finest && l.index != 0;
  for (uint32_t j = 0; j < kDetailCategories; ++j)
    l.categoryMasks[j] |= kernels_.packTiles(l.Staging(kUpperPair, j), l.Staging(kLowerPair, j), tiles, shift,
                                             l.DetailArea(plane, j) + groupOffset);
  if (l.index == 0) {
    const int16_t* const ring[4] = {l.LowRingRow(4 * k), l.LowRingRow(4 * k + 1), l.LowRingRow(4 * k + 2),
                                    l.LowRingRow(4 * k + 3)};
    for (uint32_t chroma = 0; chroma < 2; ++chroma)
      l.categoryMasks[kLL_Y + chroma] |=
          kernels_.packLowTiles(ring, tiles, chroma != 0, l.LowArea(plane, chroma) + groupOffset);
  }
  if (finest) StoreReducedLuma(l, k);
}

// The finest level's LL luma of row group k as signed bytes, for the change
// grades of inter frames.
void ForwardTransform::StoreReducedLuma(const Level& l, int32_t k) {
  const uint32_t e = l.TilesAcross();
  const size_t stride = l.ReducedLumaStride();
  uint8_t* base = l.ReducedLuma(c_.frame.currentPlane);
  for (int i = 0; i < 4; ++i)
    kernels_.storeReducedLuma(l.LowRingRow(4 * k + i), e, base + stride * (4 * size_t(k) + size_t(i)));
  // A group closed by an odd call at the bottom: the guard rows below it
  // read as zero.
  if (l.rowCounter < 2 * k + 2)
    for (int i = 4; i < 8; ++i) std::memset(base + stride * (4 * size_t(k) + size_t(i)), 0, 4 * size_t(e));
}

uint32_t TransformPicture(CodecContext& c, const PictureDesc& picture) { return ForwardTransform(c, picture).Run(); }

}  // namespace orvo
