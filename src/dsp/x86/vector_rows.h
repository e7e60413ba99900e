// SPDX-License-Identifier: BSD-2-Clause
// The row loops of vector kernels that work on groups of blocks or tiles,
// around the group kernel of each instruction set: the input converters,
// the horizontal lifting and the change grades. A last, partial group of
// the lifting and the grades is worked in local rows, padded, and copied
// out.
//
// Everything here has internal linkage (see lane_math.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dsp/kernels.h"

namespace orvo::dsp {
namespace {

// ---- Input conversion -------------------------------------------------------
enum class Layout { k422, k420, kGrey };

// The lines and rows of one converter call in locals (vector stores may
// alias anything, pointers included).
struct ConvertCall {
  const uint8_t *y[5], *u[5], *v[5];
  int16_t* out[kForwardRows];
  ConvertCall(const InputLines& lines, int16_t* const rows[kForwardRows]) {
    for (int r = 0; r < 5; ++r) {
      y[r] = lines.y[r];
      u[r] = lines.u[r];
      v[r] = lines.v[r];
      out[r] = rows[r];
    }
  }
};

// Step must have
//   template <Layout kLayout, bool kChroma, size_t kBlocks> void Run(const ConvertCall& call, size_t i) const;
// converting and lifting kBlocks blocks from block i on, for kBlocks = kStep
// and (when kStep is 4) 2, the even tail. kChroma is false for a 4:2:0
// picture without chroma lines.
template <Layout kLayout, bool kChroma, size_t kStep, class Step>
inline void ConvertRowsOf(const Step& step, const ConvertCall& call, uint32_t blocks) {
  size_t i = 0;
  for (; i + kStep <= blocks; i += kStep) step.template Run<kLayout, kChroma, kStep>(call, i);
  if constexpr (kStep > 2)
    if (i < blocks) step.template Run<kLayout, kChroma, 2>(call, i);
}

template <Layout kLayout, size_t kStep, class Step>
inline void ConvertRows(const Step& step, const InputLines& lines, int16_t* const rows[kForwardRows],
                        uint32_t blocks) {
  const ConvertCall call(lines, rows);
  if (kLayout != Layout::k420 || lines.u[0])
    ConvertRowsOf<kLayout, true, kStep>(step, call, blocks);
  else
    ConvertRowsOf<kLayout, false, kStep>(step, call, blocks);
}

// ---- Horizontal lifting ---------------------------------------------------
// Each row is followed by its mirror image (Y(4n) = Y(4n-2), U(2n) =
// U(2n-2), V(2n) = V(2n-2)); the local rows of a partial group are padded
// with mirror blocks.

// Where a group's results go: the kept row (read before it is written), the
// six category rows `category` values apart, the LL rows (ringOdd may be
// null).
struct HorizontalOut {
  int16_t* kept;
  int16_t* staging;
  size_t category;
  int16_t* ringOdd;
  int16_t* ringEven;
};

// Ops must have the types Vector, Carry and Halves (with members ys, yd,
// cs, cd: the low and high luma and chroma of a lifted group) and
//   template <bool kFirst> Halves Lift(const int16_t* in, const int16_t* next, Carry& carry) const;
//   void StoreLow(int16_t* out, Vector y, Vector c) const;
//   void StoreCategory(int16_t* out, Vector r0, Vector r1) const;
//   void SplitKept(const int16_t* kept, Vector& y, Vector& c) const;
// Lift lifts the kGroup blocks at `in` of one row, whose successor block is
// `next` (only its first four values are read), carrying the last high
// values from group to group (the first group of a row sets the carry
// itself). StoreLow writes the group's blocks of a low row from luma and
// chroma halves, StoreCategory those of a category row from the halves of
// its two subband rows, SplitKept reads the kept row's halves.

// One group, row by row, each result stored as soon as it is complete: row 1
// with the kept row (HL, read before row 3 replaces it), row 3, then rows 0
// and 2 (LH, HH).
template <bool kFirst, class Ops>
[[gnu::always_inline]] inline void LiftHorizontalGroup(const Ops& ops, const int16_t* const in[4],
                                                       const int16_t* const next[4], typename Ops::Carry carry[4],
                                                       HorizontalOut out) {
  int16_t* s = out.staging;
  const size_t cat = out.category;
  const typename Ops::Halves h1 = ops.template Lift<kFirst>(in[1], next[1], carry[1]);
  typename Ops::Vector keptY, keptC;
  ops.SplitKept(out.kept, keptY, keptC);
  ops.StoreCategory(s, keptY, h1.yd);            // HL_Y
  ops.StoreCategory(s + 3 * cat, keptC, h1.cd);  // HL_UV
  if (out.ringOdd) ops.StoreLow(out.ringOdd, h1.ys, h1.cs);
  const typename Ops::Halves h3 = ops.template Lift<kFirst>(in[3], next[3], carry[3]);
  ops.StoreLow(out.kept, h3.yd, h3.cd);
  ops.StoreLow(out.ringEven, h3.ys, h3.cs);
  const typename Ops::Halves h0 = ops.template Lift<kFirst>(in[0], next[0], carry[0]);
  const typename Ops::Halves h2 = ops.template Lift<kFirst>(in[2], next[2], carry[2]);
  ops.StoreCategory(s + cat, h0.ys, h2.ys);      // LH_Y
  ops.StoreCategory(s + 4 * cat, h0.cs, h2.cs);  // LH_UV
  ops.StoreCategory(s + 2 * cat, h0.yd, h2.yd);  // HH_Y
  ops.StoreCategory(s + 5 * cat, h0.cd, h2.cd);  // HH_UV
}

template <size_t kGroup, class Ops>
inline void LiftHorizontalRows(const Ops& ops, const int16_t* const rows[4], int16_t* kept, int16_t* staging,
                               int16_t* ringOdd, int16_t* ringEven, uint32_t blocks) {
  const size_t category = 4 * size_t(blocks);
  const size_t groups = blocks / kGroup, tail = blocks % kGroup;
  int16_t mirror[4][8];
  for (int v = 0; v < 4; ++v) {
    const int16_t* last = rows[v] + 8 * (size_t(blocks) - 1);
    const int16_t m[4] = {last[4], last[5], last[2], last[3]};
    std::memcpy(mirror[v], m, sizeof m);
    std::memcpy(mirror[v] + 4, m, sizeof m);
  }
  typename Ops::Carry carry[4] = {};
  for (size_t g = 0; g < groups; ++g) {
    const size_t block = kGroup * g;
    const int16_t* in[4];
    const int16_t* next[4];
    for (int v = 0; v < 4; ++v) {
      in[v] = rows[v] + 8 * block;
      next[v] = g + 1 < groups || tail ? in[v] + 8 * kGroup : mirror[v];
    }
    const HorizontalOut out{kept + 4 * block, staging + 4 * block, category, ringOdd ? ringOdd + 4 * block : nullptr,
                            ringEven + 4 * block};
    if (g == 0)
      LiftHorizontalGroup<true>(ops, in, next, carry, out);
    else
      LiftHorizontalGroup<false>(ops, in, next, carry, out);
  }
  if (tail == 0) return;
  const size_t block = kGroup * groups;
  int16_t in[4][8 * kGroup], keptTail[4 * kGroup], stagingTail[6 * 4 * kGroup], oddTail[4 * kGroup],
      evenTail[4 * kGroup];
  const int16_t* inRows[4];
  const int16_t* next[4];
  for (int v = 0; v < 4; ++v) {
    std::memcpy(in[v], rows[v] + 8 * block, 16 * tail);
    for (size_t b = tail; b < kGroup; ++b) std::memcpy(in[v] + 8 * b, mirror[v], 16);
    inRows[v] = in[v];
    next[v] = mirror[v];
  }
  std::memcpy(keptTail, kept + 4 * block, 8 * tail);
  const HorizontalOut out{keptTail, stagingTail, 4 * kGroup, ringOdd ? oddTail : nullptr, evenTail};
  if (groups == 0)
    LiftHorizontalGroup<true>(ops, inRows, next, carry, out);
  else
    LiftHorizontalGroup<false>(ops, inRows, next, carry, out);
  std::memcpy(kept + 4 * block, keptTail, 8 * tail);
  for (size_t j = 0; j < 6; ++j)
    std::memcpy(staging + j * category + 4 * block, stagingTail + 4 * kGroup * j, 8 * tail);
  if (ringOdd) std::memcpy(ringOdd + 4 * block, oddTail, 8 * tail);
  std::memcpy(ringEven + 4 * block, evenTail, 8 * tail);
}

// ---- Change grades ------------------------------------------------------------
// Group must have a type Vector and
//   Vector Column(const uint8_t* current, const uint8_t* reference, size_t stride) const;
//   void Grades(Vector column, Vector next, uint8_t* grades) const;
// Column gives per byte of kGroup tiles (4 kGroup bytes of each of the eight
// rows) the largest difference of its column; Grades the grades of those
// tiles from it and from the columns of the next group. The rows hold
// 4 tiles + 4 bytes; the tiles whose next group would reach past them are
// graded in local rows padded with zeros (which change nothing).
template <size_t kGroup, class Group>
inline void GradeRows(const Group& group, const uint8_t* current, const uint8_t* reference, size_t stride,
                      uint32_t tiles, uint8_t* grades) {
  constexpr size_t kBytes = 4 * kGroup;
  const size_t rowBytes = 4 * size_t(tiles) + 4;
  size_t g = 0;
  if (rowBytes >= 2 * kBytes) {
    typename Group::Vector column = group.Column(current, reference, stride);
    for (; kBytes * (g + 2) <= rowBytes; ++g) {
      const auto next = group.Column(current + kBytes * (g + 1), reference + kBytes * (g + 1), stride);
      group.Grades(column, next, grades + kGroup * g);
      column = next;
    }
  }
  const size_t rest = tiles - kGroup * g;  // fewer than 2 kGroup - 1
  if (rest == 0) return;
  uint8_t cur[8][3 * kBytes] = {}, ref[8][3 * kBytes] = {}, out[2 * kGroup];
  for (int r = 0; r < 8; ++r) {
    std::memcpy(cur[r], current + stride * r + kBytes * g, rowBytes - kBytes * g);
    std::memcpy(ref[r], reference + stride * r + kBytes * g, rowBytes - kBytes * g);
  }
  for (size_t h = 0; kGroup * h < rest; ++h)
    group.Grades(group.Column(cur[0] + kBytes * h, ref[0] + kBytes * h, 3 * kBytes),
                 group.Column(cur[0] + kBytes * (h + 1), ref[0] + kBytes * (h + 1), 3 * kBytes), out + kGroup * h);
  std::memcpy(grades + kGroup * g, out, rest);
}

}  // namespace
}  // namespace orvo::dsp
