// SPDX-License-Identifier: BSD-2-Clause
#include "decoder/inverse_transform.h"

#include <cstring>

#include "dsp/lane_math.h"

namespace orvo {

namespace {

enum class BottomEdge { kNone, kMirrorAfterEven, kMirrorAfterOdd };

// The call at which the level's bottom edge is closed, and how. The finest
// level extends at its own height (none for an odd height: the coded rows
// past the middle are used as they are); every coarser level extends at its
// height rounded up to a multiple of 4, as the forward transform did.
BottomEdge LastCall(const Level& level, bool finest, int32_t& lastCall) {
  const int32_t h = int32_t(level.height);
  if (!finest) {
    lastCall = (h + 3) / 4;
    return BottomEdge::kMirrorAfterEven;
  }
  if (h % 4 == 0) {
    lastCall = h / 4;
    return BottomEdge::kMirrorAfterEven;
  }
  if (h % 4 == 2) {
    lastCall = h / 4;
    return BottomEdge::kMirrorAfterOdd;
  }
  lastCall = -1;
  return BottomEdge::kNone;
}

}  // namespace

InverseTransform::InverseTransform(CodecContext& c, const PictureDesc& picture, uint32_t outputDepth,
                                   bool finestShifted)
    : c_(c),
      kernels_(*c.kernels),
      planes_{picture.planes[0], picture.planes[1], picture.planes[2]},
      outputLevel_(outputDepth < c.levels ? c.levels - 1 - outputDepth : c.levels - 1),
      layout_(OutputLayout(c.pixelFormat)),
      finestShifted_(finestShifted) {
  for (uint32_t i = 0; i < c.levels; ++i) c.level[i].rowCounter = 0;
}

void InverseTransform::Run() {
  const uint32_t out = outputLevel_;
  // The coarsest level's calls, and each finer level's: one less than twice
  // its coarser neighbour's.
  int64_t calls = int64_t(((c_.Coarsest().height + 3) >> 1) & ~1u) / 2 + 1;
  for (uint32_t i = 1; i <= out; ++i) calls = 2 * calls - 1;
  for (int64_t g = 0; g < calls; ++g) {
    int64_t need[kMaxLevels];
    need[out] = g;
    for (uint32_t i = out; i > 0; --i) need[i - 1] = (need[i] + 1) >> 1;
    for (uint32_t i = 0; i <= out; ++i)
      if (c_.level[i].rowCounter == need[i]) Step(i);
  }
}

void InverseTransform::Step(uint32_t levelIndex) {
  Level& l = c_.level[levelIndex];
  const int32_t call = l.rowCounter;
  if ((call & 1) == 0) UnpackGroup(levelIndex, call / 2);
  if (4 * int64_t(call) < int64_t(l.height) + 4) RebuildRows(l);
  l.rowCounter = call + 1;
}

void InverseTransform::RebuildRows(Level& l) {
  const int32_t call = l.rowCounter;
  const uint32_t n = l.Blocks();
  int16_t* const rows[dsp::kInverseRows] = {l.WorkingRow(0), l.WorkingRow(1), l.WorkingRow(2),
                                            l.WorkingRow(3), l.WorkingRow(4), l.WorkingRow(5)};
  // Subband rows 2c and 2c+1: the upper pair of the staged group after an
  // even call's unpacking, the lower pair on the odd call.
  const uint32_t half = (call & 1) ? kLowerPair : kUpperPair;
  const int16_t* hlY = l.Staging(half, kHL_Y);
  const int16_t* hlC = l.Staging(half, kHL_UV);
  const int16_t* lhY = l.Staging(half, kLH_Y);
  const int16_t* lhC = l.Staging(half, kLH_UV);
  const int16_t* hhY = l.Staging(half, kHH_Y);
  const int16_t* hhC = l.Staging(half, kHH_UV);
  for (int32_t r = 0; r < 2; ++r) {
    const int16_t* ring = l.LowRingRow(2 * call + r);
    kernels_.rebuildRow(ring, ring + 2, hlY + 2 * r, hlC + 2 * r, rows[r == 0 ? dsp::kSubLow0 : dsp::kSubLow1], n);
    kernels_.rebuildRow(lhY + 2 * r, lhC + 2 * r, hhY + 2 * r, hhC + 2 * r,
                        rows[r == 0 ? dsp::kSubHigh0 : dsp::kSubHigh1], n);
  }

  const size_t rowBytes = 16 * size_t(n);
  if (call == 0) {
    // The carried high row is high row 0 (d(-1) = d(0) vertically); the
    // carried even row holds nothing of this picture and only feeds rows
    // -2 and -1, which are discarded.
    std::memcpy(rows[dsp::kCarriedOdd], rows[dsp::kSubHigh0], rowBytes);
  } else {
    int32_t lastCall = -1;
    const BottomEdge edge = LastCall(l, l.index + 1 == c_.levels, lastCall);
    if (call == lastCall && edge == BottomEdge::kMirrorAfterEven) {
      // Row 4c comes out equal to row 4c-2.
      std::memcpy(rows[dsp::kSubLow0], rows[dsp::kCarriedEven], rowBytes);
      for (size_t v = 0; v < 8 * size_t(n); ++v) rows[dsp::kSubHigh0][v] = dsp::Wrap16(-rows[dsp::kCarriedOdd][v]);
    } else if (call == lastCall && edge == BottomEdge::kMirrorAfterOdd) {
      // Row 4c+2 comes out equal to row 4c.
      std::memcpy(rows[dsp::kSubLow1], rows[dsp::kSubLow0], rowBytes);
      std::memcpy(rows[dsp::kSubHigh1], rows[dsp::kCarriedOdd], rowBytes);
    }
  }
  if (l.index == outputLevel_)
    WriteHost(l, rows);
  else
    PassToFiner(l, rows);
}

// A block of this level is, lane for lane, the LL values of two blocks of
// the finer level, so a rebuilt row is a LowRing row of the finer level.
// Rows the finer level does not keep (the first call's rows -2 and -1, rows
// past what it reads) go to the spare row.
void InverseTransform::PassToFiner(const Level& l, int16_t* const* rows) {
  const Level& finer = c_.level[l.index + 1];
  const int32_t a = finer.rowCounter;
  int16_t* targets[4];
  for (int32_t i = 0; i < 4; ++i) targets[i] = l.SpareRow();
  if (a == 0) {
    targets[2] = finer.LowRingRow(0);
    targets[3] = finer.LowRingRow(1);
  } else if (2 * int64_t(a) < int64_t(finer.height)) {
    for (int32_t i = 0; i < 4; ++i) targets[i] = finer.LowRingRow(2 * a + i);
  }
  kernels_.inverseVertical(rows, targets, l.Blocks());
}

void ReconstructPicture(CodecContext& c, const PictureDesc& picture, uint32_t outputDepth, bool finestShifted) {
  InverseTransform(c, picture, outputDepth, finestShifted).Run();
}

}  // namespace orvo
