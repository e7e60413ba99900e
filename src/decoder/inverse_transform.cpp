// Streaming inverse 5/3 transform: the schedule of the coarsest level, the
// push of rebuilt rows into finer levels, the horizontal inverse of two
// subband rows per step and the replacements at the top and bottom edges.
// The vertical inverse is the first act of every output converter
// (decoder/output_converters.cpp).
#include <cstring>

#include "decoder/vertical_step.h"
#include "handle/level.h"

namespace orvo {

namespace {

// 1-D inverse lifting over one component of a row: m low values s(i) and m
// high values d(i) give 2m samples x. Even samples are formed first
// (d(-1) = d(0)), odd samples from their two even neighbours (x(2m) = x(2m-2)).
// The loop runs one low/high pair at a time, so each odd sample is written as
// soon as the even sample after it exists.
template <class Low, class High, class Put>
inline void InverseLift(uint32_t m, Low s, High d, Put put) {
  int16_t dPrev = d(0);
  int16_t ePrev = Sub16(s(0), Quarter16(dPrev, dPrev));
  put(0, ePrev);
  for (uint32_t i = 1; i < m; ++i) {
    const int16_t di = d(i);
    const int16_t ei = Sub16(s(i), Quarter16(dPrev, di));
    put(2 * i - 1, Add16(dPrev, Half16(ePrev, ei)));
    put(2 * i, ei);
    dPrev = di;
    ePrev = ei;
  }
  put(2 * m - 1, Add16(dPrev, Half16(ePrev, ePrev)));
}

// Lanes of a SampleBlock: luma x(4b + r) at kLumaLane[r], chroma x(2b + r)
// at kULane[r] and kVLane[r].
constexpr uint32_t kLumaLane[4] = {0, 1, 4, 5};
constexpr uint32_t kULane[2] = {2, 6};
constexpr uint32_t kVLane[2] = {3, 7};

// Rebuilds one row of the level into RowBlocks vector `target` from a
// low-pass source and a high-pass staging vector. The low-pass source is
// either a LowRing row (ring != null; per block b: Y(2b), Y(2b+1), U(b), V(b))
// or a staging vector (lowVector) laid out like the high-pass one.
// rowSel picks the first (0) or second (1) row of the staging vectors.
void RebuildRow(const TCom3& level, const int16_t* ring, uint32_t lowVector, uint32_t highVector,
                uint32_t rowSel, uint32_t target) {
  const uint32_t n = level.Blocks();
  const int16_t* staging = level.Staging(0);
  int16_t* blocks = level.RowBlock(0, 0);
  const uint32_t hiY = 8 * highVector + 2 * rowSel;
  const uint32_t loY = 8 * lowVector + 2 * rowSel;
  const uint32_t hiC = 8 * highVector + 4 + 2 * rowSel;
  const uint32_t loC = 8 * lowVector + 4 + 2 * rowSel;
  auto highY = [&](uint32_t i) { return staging[48 * size_t(i >> 1) + hiY + (i & 1)]; };
  auto putY = [&](uint32_t x, int16_t v) { blocks[48 * size_t(x >> 2) + 8 * target + kLumaLane[x & 3]] = v; };
  auto putU = [&](uint32_t x, int16_t v) { blocks[48 * size_t(x >> 1) + 8 * target + kULane[x & 1]] = v; };
  auto putV = [&](uint32_t x, int16_t v) { blocks[48 * size_t(x >> 1) + 8 * target + kVLane[x & 1]] = v; };
  auto highU = [&](uint32_t i) { return staging[48 * size_t(i) + hiC]; };
  auto highV = [&](uint32_t i) { return staging[48 * size_t(i) + hiC + 1]; };
  if (ring) {
    InverseLift(2 * n, [&](uint32_t i) { return ring[4 * size_t(i >> 1) + (i & 1)]; }, highY, putY);
    InverseLift(n, [&](uint32_t i) { return ring[4 * size_t(i) + 2]; }, highU, putU);
    InverseLift(n, [&](uint32_t i) { return ring[4 * size_t(i) + 3]; }, highV, putV);
  } else {
    InverseLift(2 * n, [&](uint32_t i) { return staging[48 * size_t(i >> 1) + loY + (i & 1)]; }, highY, putY);
    InverseLift(n, [&](uint32_t i) { return staging[48 * size_t(i) + loC]; }, highU, putU);
    InverseLift(n, [&](uint32_t i) { return staging[48 * size_t(i) + loC + 1]; }, highV, putV);
  }
}

enum class BottomEdge { kNone, kMirrorAfterEven, kMirrorAfterOdd };

// The call at which the level's bottom edge is closed, and how. The finest
// level extends at its own height (none for an odd height: the coded rows
// past the middle are used as they are); every coarser level extends at its
// height rounded up to a multiple of 4, as the forward transform did.
BottomEdge LastCall(const TCom3& level, int32_t& lastCall) {
  const int32_t h = int32_t(level.height);
  if (!level.IsFinest()) {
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

int32_t TCom3::ReconstructPicture() {
  const int32_t evenEnd = int32_t((height + 3) >> 1) & ~1;
  for (int32_t i = 0; i < evenEnd; i += 2) AdvanceInverse();
  AdvanceInverse();
  return 0;
}

void TCom3::AdvanceInverse() {
  const int32_t c = rowCounter;
  if ((c & 1) == 0) (this->*unpackKernel)(c / 2);
  if (4 * int64_t(c) < int64_t(height) + 4) ReconstructRows();
  rowCounter = c + 1;
}

void TCom3::TakeLowRows() {
  AdvanceInverse();
  if (rowCounter > 1) AdvanceInverse();
}

// Rows that are not kept (the coarser level's rows past what this level
// reads) get a null target; PassToFinerLevel skips them.
void TCom3::GetLowRowTargets(int16_t* targets[4]) {
  const int32_t a = rowCounter;
  if (a == 0) {
    // Rows -2 and -1 land in ring rows 0 and 1 and are overwritten by rows 0 and 1.
    targets[0] = LowRingRow(0);
    targets[1] = LowRingRow(1);
    targets[2] = LowRingRow(0);
    targets[3] = LowRingRow(1);
  } else if (2 * int64_t(a) < int64_t(height)) {
    for (int32_t i = 0; i < 4; ++i) targets[i] = LowRingRow(2 * a + i);
  } else {
    for (int32_t i = 0; i < 4; ++i) targets[i] = nullptr;
  }
}

int32_t TCom3::ReconstructRows() {
  const int32_t c = rowCounter;
  const uint32_t base = (c & 1) ? 3 : 0;  // staging vectors of rows 2c, 2c+1
  const uint32_t hl = base, lh = base + 1, hh = base + 2;
  RebuildRow(*this, LowRingRow(2 * c), 0, hl, 0, kLow0);
  RebuildRow(*this, nullptr, lh, hh, 0, kHigh0);
  RebuildRow(*this, LowRingRow(2 * c + 1), 0, hl, 1, kLow1);
  RebuildRow(*this, nullptr, lh, hh, 1, kHigh1);

  const uint32_t n = Blocks();
  if (c == 0) {
    // The carried high row is high row 0 (d(-1) = d(0) vertically); the
    // carried even row holds nothing of this picture and only feeds rows
    // -2 and -1, which are discarded.
    for (uint32_t b = 0; b < n; ++b) std::memcpy(RowBlock(b, kCarryHigh), RowBlock(b, kHigh0), 16);
  } else {
    int32_t lastCall = -1;
    const BottomEdge edge = LastCall(*this, lastCall);
    if (c == lastCall && edge == BottomEdge::kMirrorAfterEven) {
      // Row 4c comes out equal to row 4c-2.
      for (uint32_t b = 0; b < n; ++b) {
        std::memcpy(RowBlock(b, kLow0), RowBlock(b, kCarryEven), 16);
        const int16_t* h = RowBlock(b, kCarryHigh);
        int16_t* d0 = RowBlock(b, kHigh0);
        for (int l = 0; l < 8; ++l) d0[l] = Sub16(0, h[l]);
      }
    } else if (c == lastCall && edge == BottomEdge::kMirrorAfterOdd) {
      // Row 4c+2 comes out equal to row 4c.
      for (uint32_t b = 0; b < n; ++b) {
        std::memcpy(RowBlock(b, kLow1), RowBlock(b, kLow0), 16);
        std::memcpy(RowBlock(b, kHigh1), RowBlock(b, kCarryHigh), 16);
      }
    }
  }
  if (outputConverter) outputConverter(*this);
  return 0;
}

}  // namespace orvo
