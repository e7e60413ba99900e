// SPDX-License-Identifier: BSD-2-Clause
// Portable inverse 5/3 lifting: the horizontal inverse of one row, the
// vertical inverse of a call's rows, and the host output of rebuilt rows.
#include <cstring>

#include "dsp/lane_math.h"
#include "dsp/portable/portable_kernels.h"

namespace orvo::dsp {

namespace {

// 1-D inverse lifting over one component of a row: m low values s(i) and m
// high values d(i) give 2m samples x. Even samples are formed first
// (d(-1) = d(0)), odd samples from their two even neighbours (x(2m) = x(2m-2)).
// The loop runs one low/high pair at a time, so each odd sample is written as
// soon as the even sample after it exists.
template <class Low, class High, class Put>
inline void InverseLift(uint32_t m, Low s, High d, Put put) {
  int16_t dPrev = d(0);
  int16_t ePrev = Wrap16(s(0) - QuarterSum(dPrev, dPrev));
  put(0, ePrev);
  for (uint32_t i = 1; i < m; ++i) {
    const int16_t di = d(i);
    const int16_t ei = Wrap16(s(i) - QuarterSum(dPrev, di));
    put(2 * i - 1, Wrap16(dPrev + HalfSum(ePrev, ei)));
    put(2 * i, ei);
    dPrev = di;
    ePrev = ei;
  }
  put(2 * m - 1, Wrap16(dPrev + HalfSum(ePrev, ePrev)));
}

// Lanes of a sample-row block: luma x(4b + r) at kLumaLane[r], chroma
// x(2b + r) at kULane[r] and kVLane[r].
constexpr uint32_t kLumaLane[4] = {0, 1, 4, 5};
constexpr uint32_t kULane[2] = {2, 6};
constexpr uint32_t kVLane[2] = {3, 7};

// Vertical inverse of block b: rebuilds rows 4c-2, 4c-1, 4c, 4c+1 into out
// and updates the carried rows. The block is worked in locals, so that no
// store can change a value still to be read.
inline void VerticalStep(int16_t* const rows[kInverseRows], uint32_t b, int16_t out[4][8]) {
  const size_t at = 8 * size_t(b);
  int16_t v[kInverseRows][8];
  for (uint32_t r = 0; r < kInverseRows; ++r) std::memcpy(v[r], rows[r] + at, sizeof v[r]);
  const int16_t* e = v[kCarriedEven];
  const int16_t* h = v[kCarriedOdd];
  const int16_t* s0 = v[kSubLow0];
  const int16_t* d0 = v[kSubHigh0];
  const int16_t* s1 = v[kSubLow1];
  const int16_t* d1 = v[kSubHigh1];
  int16_t next[8];
  for (int l = 0; l < 8; ++l) {
    next[l] = Wrap16(s1[l] - QuarterSum(d0[l], d1[l]));             // row 4c+2
    const int16_t x = Wrap16(s0[l] - QuarterSum(h[l], d0[l]));      // row 4c
    out[0][l] = e[l];
    out[1][l] = Wrap16(h[l] + HalfSum(e[l], x));
    out[2][l] = x;
    out[3][l] = Wrap16(d0[l] + HalfSum(x, next[l]));
  }
  std::memcpy(rows[kCarriedEven] + at, next, sizeof next);
  std::memcpy(rows[kCarriedOdd] + at, d1, sizeof v[kSubHigh1]);
}

}  // namespace

void RebuildRowPortable(const int16_t* lowY, const int16_t* lowC, const int16_t* highY, const int16_t* highC,
                        int16_t* out, uint32_t blocks) {
  auto luma = [](const int16_t* row) { return [row](uint32_t i) { return row[4 * size_t(i >> 1) + (i & 1)]; }; };
  auto chroma = [](const int16_t* row) { return [row](uint32_t i) { return row[4 * size_t(i)]; }; };
  InverseLift(2 * blocks, luma(lowY), luma(highY),
              [out](uint32_t x, int16_t v) { out[8 * size_t(x >> 2) + kLumaLane[x & 3]] = v; });
  InverseLift(blocks, chroma(lowC), chroma(highC),
              [out](uint32_t x, int16_t v) { out[8 * size_t(x >> 1) + kULane[x & 1]] = v; });
  InverseLift(blocks, chroma(lowC + 1), chroma(highC + 1),
              [out](uint32_t x, int16_t v) { out[8 * size_t(x >> 1) + kVLane[x & 1]] = v; });
}

void InverseVerticalPortable(int16_t* const rows[kInverseRows], int16_t* const out[4], uint32_t blocks) {
  for (uint32_t b = 0; b < blocks; ++b) {
    int16_t rebuilt[4][8];
    VerticalStep(rows, b, rebuilt);
    for (int i = 0; i < 4; ++i) std::memcpy(out[i] + 8 * size_t(b), rebuilt[i], sizeof rebuilt[i]);
  }
}

void OutputRowsPortable(int16_t* const rows[kInverseRows], const OutputLines& lines, uint32_t blocks) {
  for (uint32_t b = 0; b < blocks; ++b) {
    int16_t rebuilt[4][8];
    VerticalStep(rows, b, rebuilt);
    for (int i = 0; i < 4; ++i) {
      const int16_t* s = rebuilt[i];
      if (uint8_t* y = lines.y[i]) {
        uint8_t* p = y + 4 * size_t(b);
        p[0] = ByteOf(s[0]);
        p[1] = ByteOf(s[1]);
        p[2] = ByteOf(s[4]);
        p[3] = ByteOf(s[5]);
      }
      if (uint8_t* u = lines.u[i]) {
        uint8_t* v = lines.v[i];
        u[2 * size_t(b)] = ByteOf(s[2]);
        u[2 * size_t(b) + 1] = ByteOf(s[6]);
        v[2 * size_t(b)] = ByteOf(s[3]);
        v[2 * size_t(b) + 1] = ByteOf(s[7]);
      }
    }
  }
}

}  // namespace orvo::dsp
