// Kernels of the forward 5/3 lifting, one SampleBlock (eight int16 lanes) at
// a time, and the whole-sample symmetric extension of row positions. The
// schedule code calls only these, so a vector version can replace a kernel
// without touching the schedule.
//
// SampleBlock lanes: Y(4i), Y(4i+1), U(2i), V(2i), Y(4i+2), Y(4i+3), U(2i+1), V(2i+1).
// All sums wrap at 16 bits; right shifts are arithmetic.
#pragma once

#include <cstdint>

namespace orvo {

constexpr int kLanes = 8;

inline int16_t Wrap16(int32_t v) { return static_cast<int16_t>(static_cast<uint16_t>(v)); }

// The two lifting terms, their sums wrapped to 16 bits before the shift
// (coarse levels of hostile-looking pictures reach sums past 16 bits).
inline int32_t HalfSum(int32_t a, int32_t b) { return Wrap16(a + b) >> 1; }
inline int32_t QuarterSum(int32_t a, int32_t b) { return Wrap16(a + b + 2) >> 2; }

// Whole-sample symmetric extension of position p in a sequence of n >= 1
// samples: x(-m) = x(m), x(n-1+m) = x(n-1-m), applied as often as needed
// (period 2(n - 1)); a sequence of one sample maps everything to 0.
inline uint32_t ReflectPosition(int64_t p, uint32_t n) {
  if (n <= 1) return 0;
  const int64_t period = 2 * (int64_t(n) - 1);
  int64_t m = p % period;
  if (m < 0) m += period;
  return uint32_t(m < int64_t(n) ? m : period - m);
}

// Vertical lifting of one block column over the five input rows at positions
// 4a-2 .. 4a+2 (x0..x4) with the carried high row c. Writes low(4a-2),
// high(4a-1), low(4a), high(4a+1) to out[0..7], out[8..15], out[16..23],
// out[24..31] (vectors 1 to 4 of a RowBlocks entry).
inline void LiftVerticalBlock(const int16_t* x0, const int16_t* x1, const int16_t* x2, const int16_t* x3,
                              const int16_t* x4, const int16_t* c, int16_t* out) {
  for (int l = 0; l < kLanes; ++l) {
    const int16_t d0 = Wrap16(x1[l] - HalfSum(x0[l], x2[l]));
    const int16_t d1 = Wrap16(x3[l] - HalfSum(x2[l], x4[l]));
    out[l] = Wrap16(x0[l] + QuarterSum(c[l], d0));
    out[8 + l] = d0;
    out[16 + l] = Wrap16(x2[l] + QuarterSum(d0, d1));
    out[24 + l] = d1;
  }
}

// Horizontal lifting of block i of a row, as the three component sequences
// Y (4n samples), U and V (2n each), each extended symmetrically at both ends.
// cur: block i; nxt: block i + 1 (ignored when last); dPrev: the high-pass
// result of block i - 1 (ignored when first). Results per block, four values
// each in the order Y(2i), Y(2i+1), U(i), V(i): low-pass in low, high-pass
// in high.
inline void LiftHorizontalBlock(const int16_t* cur, const int16_t* nxt, const int16_t* dPrev, bool first, bool last,
                                int16_t* low, int16_t* high) {
  // Even samples, odd samples and the next even sample of each of the four
  // pairs (Y 2i, Y 2i+1, U i, V i).
  const int32_t even[4] = {cur[0], cur[4], cur[2], cur[3]};
  const int32_t odd[4] = {cur[1], cur[5], cur[6], cur[7]};
  const int32_t nextEven[4] = {cur[4], last ? cur[4] : nxt[0], last ? cur[2] : nxt[2], last ? cur[3] : nxt[3]};
  int16_t d[4];
  for (int l = 0; l < 4; ++l) d[l] = Wrap16(odd[l] - HalfSum(even[l], nextEven[l]));
  // d(-1) = d(0) at the start of every sequence.
  const int32_t before[4] = {first ? d[0] : dPrev[1], d[0], first ? d[2] : dPrev[2], first ? d[3] : dPrev[3]};
  for (int l = 0; l < 4; ++l) {
    low[l] = Wrap16(even[l] + QuarterSum(before[l], d[l]));
    high[l] = d[l];
  }
}

// Two rows' results of one block (four values each, Y, Y, U, V) in the
// staging group layout: Y(r0) Y(r0) Y(r1) Y(r1) U(r0) V(r0) U(r1) V(r1).
inline void StageGroup(const int16_t* r0, const int16_t* r1, int16_t* group) {
  group[0] = r0[0];
  group[1] = r0[1];
  group[2] = r1[0];
  group[3] = r1[1];
  group[4] = r0[2];
  group[5] = r0[3];
  group[6] = r1[2];
  group[7] = r1[3];
}

}  // namespace orvo
