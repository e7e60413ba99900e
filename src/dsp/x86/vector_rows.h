// The row loops of vector kernels that work on groups of blocks or tiles,
// around the group kernel of each instruction set: the horizontal lifting
// and the change grades. A last, partial group is worked in local rows,
// padded, and copied out.
//
// Everything here has internal linkage (see lane_math.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace orvo::dsp {
namespace {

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

// ---- Horizontal lifting ---------------------------------------------------
// Each row is followed by its mirror image (Y(4n) = Y(4n-2), U(2n) =
// U(2n-2), V(2n) = V(2n-2)); the local rows of a partial group are padded
// with mirror blocks.
//
// Group must have a type Carry and
//   template <bool kFirst> void Run(const int16_t* const in[4], const int16_t* const next[4],
//                                   Carry carry[4], HorizontalOut out) const;
// lifting blocks in[v][0 .. 8 kGroup) whose successor block is next[v] (only its
// first four values are read), carrying the last high values from group to
// group; the first group of a row sets the carry itself.
template <size_t kGroup, class Group>
inline void LiftHorizontalRows(const Group& group, const int16_t* const rows[4], int16_t* kept, int16_t* staging,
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
  typename Group::Carry carry[4] = {};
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
      group.template Run<true>(in, next, carry, out);
    else
      group.template Run<false>(in, next, carry, out);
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
    group.template Run<true>(inRows, next, carry, out);
  else
    group.template Run<false>(inRows, next, carry, out);
  std::memcpy(kept + 4 * block, keptTail, 8 * tail);
  for (size_t j = 0; j < 6; ++j) std::memcpy(staging + j * category + 4 * block, stagingTail + 4 * kGroup * j, 8 * tail);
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
