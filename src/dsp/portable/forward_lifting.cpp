// SPDX-License-Identifier: BSD-2-Clause
// Portable forward 5/3 lifting: the input converters (bytes to samples,
// lifted vertically on the way), the vertical lifting of coarser levels and
// the horizontal stage with the staging of the detail bands.
#include <cstring>

#include "dsp/lane_math.h"
#include "dsp/portable/portable_kernels.h"

namespace orvo::dsp {

namespace {

// The chroma lanes of block i: two bytes of each chroma line; 0 without
// chroma lines.
inline void LoadChroma(const uint8_t* u, const uint8_t* v, uint32_t i, int16_t* lanes) {
  if (!u) {
    lanes[2] = lanes[3] = lanes[6] = lanes[7] = 0;
    return;
  }
  const uint8_t* uu = u + 2 * size_t(i);
  const uint8_t* vv = v + 2 * size_t(i);
  lanes[2] = SampleOf(uu[0]);
  lanes[3] = SampleOf(vv[0]);
  lanes[6] = SampleOf(uu[1]);
  lanes[7] = SampleOf(vv[1]);
}

// Block i of one line: four luma bytes, then the chroma lanes.
inline void LoadBlock(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t i, int16_t* lanes) {
  const uint8_t* yy = y + 4 * size_t(i);
  lanes[0] = SampleOf(yy[0]);
  lanes[1] = SampleOf(yy[1]);
  lanes[4] = SampleOf(yy[2]);
  lanes[5] = SampleOf(yy[3]);
  LoadChroma(u, v, i, lanes);
}

// Vertical lifting of block i over the five input blocks x[0..4] with the
// carried high row: s0, d0, s1, d1 into rows 1 to 4. The block is lifted in
// locals, so that no store can change a value still to be read.
inline void LiftColumn(const int16_t* const x[5], int16_t* const rows[kForwardRows], uint32_t i) {
  const size_t at = 8 * size_t(i);
  int16_t c[8], s0[8], d0[8], s1[8], d1[8];
  std::memcpy(c, rows[kCarriedHigh] + at, sizeof c);
  for (int l = 0; l < 8; ++l) {
    d0[l] = Wrap16(x[1][l] - HalfSum(x[0][l], x[2][l]));
    d1[l] = Wrap16(x[3][l] - HalfSum(x[2][l], x[4][l]));
    s0[l] = Wrap16(x[0][l] + QuarterSum(c[l], d0[l]));
    s1[l] = Wrap16(x[2][l] + QuarterSum(d0[l], d1[l]));
  }
  std::memcpy(rows[kLow0] + at, s0, sizeof s0);
  std::memcpy(rows[kHigh0] + at, d0, sizeof d0);
  std::memcpy(rows[kLow1] + at, s1, sizeof s1);
  std::memcpy(rows[kHigh1] + at, d1, sizeof d1);
}

// Converts block i of the five host lines (their chroma too, or chroma 0)
// and lifts it.
template <bool kChroma>
inline void ConvertColumn(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t i) {
  int16_t x[5][8];
  for (int r = 0; r < 5; ++r)
    LoadBlock(lines.y[r], kChroma ? lines.u[r] : nullptr, kChroma ? lines.v[r] : nullptr, i, x[r]);
  const int16_t* const column[5] = {x[0], x[1], x[2], x[3], x[4]};
  LiftColumn(column, rows, i);
}

// One block's horizontal lifting of the three component sequences Y (4n
// samples), U and V (2n each), each extended symmetrically at both ends.
// nxt is block i + 1 (ignored when last); dPrev the high-pass result of
// block i - 1 (ignored when first). Results per block, four values each in
// the order Y(2i), Y(2i+1), U(i), V(i): low-pass in low, high-pass in high.
inline void LiftPairs(const int16_t* cur, const int16_t* nxt, const int16_t* dPrev, bool first, bool last,
                      int16_t* low, int16_t* high) {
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

// Two rows' results of one block (four values each: Y, Y, U, V) into the
// luma and chroma category rows.
inline void Stage(const int16_t* r0, const int16_t* r1, int16_t* luma, int16_t* chroma) {
  luma[0] = r0[0];
  luma[1] = r0[1];
  luma[2] = r1[0];
  luma[3] = r1[1];
  chroma[0] = r0[2];
  chroma[1] = r0[3];
  chroma[2] = r1[2];
  chroma[3] = r1[3];
}

}  // namespace

void Convert422Portable(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks) {
  for (uint32_t i = 0; i < blocks; ++i) ConvertColumn<true>(lines, rows, i);
}

// 4:2:0 lifts luma only: the carried chroma is cleared first, and the low
// rows then take the chroma of their own lines as it is.
void Convert420Portable(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks) {
  for (uint32_t i = 0; i < blocks; ++i) {
    const size_t at = 8 * size_t(i);
    int16_t* carry = rows[kCarriedHigh] + at;
    carry[2] = carry[3] = carry[6] = carry[7] = 0;
    ConvertColumn<false>(lines, rows, i);
    LoadChroma(lines.u[0], lines.v[0], i, rows[kLow0] + at);
    LoadChroma(lines.u[1], lines.v[1], i, rows[kLow1] + at);
  }
}

void ConvertGreyPortable(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks) {
  for (uint32_t i = 0; i < blocks; ++i) ConvertColumn<false>(lines, rows, i);
}

void LiftVerticalPortable(const int16_t* const x[5], int16_t* const rows[kForwardRows], uint32_t blocks) {
  for (uint32_t i = 0; i < blocks; ++i) {
    const size_t at = 8 * size_t(i);
    const int16_t* const column[5] = {x[0] + at, x[1] + at, x[2] + at, x[3] + at, x[4] + at};
    LiftColumn(column, rows, i);
  }
}

void LiftHorizontalPortable(const int16_t* const rows[4], int16_t* kept, int16_t* staging, int16_t* ringOdd,
                            int16_t* ringEven, uint32_t blocks) {
  const size_t category = 4 * size_t(blocks);  // values of one category row
  int16_t dPrev[4][4] = {};
  for (uint32_t i = 0; i < blocks; ++i) {
    const bool first = i == 0, last = i + 1 == blocks;
    int16_t low[4][4], high[4][4];
    for (int v = 0; v < 4; ++v) {
      const int16_t* block = rows[v] + 8 * size_t(i);
      LiftPairs(block, last ? block : block + 8, dPrev[v], first, last, low[v], high[v]);
      std::memcpy(dPrev[v], high[v], sizeof dPrev[v]);
    }
    int16_t* keptBlock = kept + 4 * size_t(i);
    int16_t* at = staging + 4 * size_t(i);
    Stage(keptBlock, high[1], at, at + 3 * category);                    // HL
    Stage(low[0], low[2], at + category, at + 4 * category);             // LH
    Stage(high[0], high[2], at + 2 * category, at + 5 * category);       // HH
    std::memcpy(keptBlock, high[3], sizeof high[3]);
    if (ringOdd) std::memcpy(ringOdd + 4 * size_t(i), low[1], sizeof low[1]);
    std::memcpy(ringEven + 4 * size_t(i), low[3], sizeof low[3]);
  }
}

}  // namespace orvo::dsp
