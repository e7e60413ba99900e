// SPDX-License-Identifier: BSD-2-Clause
// The kernel table: every hot kernel of the codec as one slot. A table is
// filled with the portable versions first, then each CPU level replaces the
// slots it has vector versions of (dsp/x86/). There is one table per level,
// built once; a codec context points at the table of the level chosen when
// it was opened.
//
// Kernels work on whole rows through plain pointers and counts; none sees a
// level or a context. Every version of a slot gives identical bytes. The
// rows of one call do not overlap, but for the rebuilt rows nobody keeps,
// which inverseVertical may be handed as one spare row several times.
//
// Row formats (all values int16, sums wrapping at 16 bits):
// - A sample row of n blocks: 8n values, block i holding the lanes
//   Y(4i), Y(4i+1), U(2i), V(2i), Y(4i+2), Y(4i+3), U(2i+1), V(2i+1).
//   The transform's working rows and every LowRing row are sample rows.
// - A low row (the low-pass or high-pass half of a lifted sample row of n
//   blocks): 4n values, block i giving Y(2i), Y(2i+1), U(i), V(i). Read as a
//   sample row it has n / 2 blocks: the LL rows of a level are the input rows
//   of the next coarser one.
// - A category row: the coefficients of one detail category (HL, LH or HH;
//   luma or chroma) in two subband rows r0, r1, in the lane order of the
//   trit tiles: 4n values, block b giving Y(r0, 2b), Y(r0, 2b+1), Y(r1, 2b),
//   Y(r1, 2b+1) for luma and U(r0, b), V(r0, b), U(r1, b), V(r1, b) for
//   chroma, so that values 8t .. 8t+7 are the lanes of tile t's plane word.
//   The staging of a level holds twelve category rows: for rows 4k, 4k+1
//   ("upper") then rows 4k+2, 4k+3 ("lower") of row group k, the categories
//   HL_Y, LH_Y, HH_Y, HL_UV, LH_UV, HH_UV.
// - A trit tile: 32 bytes, plane p in bytes 4p .. 4p+3 (the upper plane word,
//   then the lower one, little-endian); lane i of a word is bits 2i, 2i+1:
//   01 is +1, 10 is -1 and 00 is 0 (decoders read 11 as -1).
#pragma once

#include <cstddef>
#include <cstdint>

#include "dsp/cpu.h"

namespace orvo::dsp {

// The host lines one call of an input converter reads, as pointers to their
// first byte: in y the luma lines of the positions 4a-2 .. 4a+2; for 4:2:2 in
// u and v the chroma lines of the same positions; for 4:2:0 in u[0], v[0]
// and u[1], v[1] the chroma lines of the call's two low rows (null when the
// picture has no chroma line: chroma 0). Grey reads y only.
struct InputLines {
  const uint8_t* y[5];
  const uint8_t* u[5];
  const uint8_t* v[5];
};

// The host lines the four rebuilt rows of one call go to, null where a row is
// not written: luma in y, chroma in u and v.
struct OutputLines {
  uint8_t* y[4];
  uint8_t* u[4];
  uint8_t* v[4];
};

// The forward working rows of one call with counter a: the carried high row
// (position 4a-3), then low(4a-2), high(4a-1), low(4a), high(4a+1).
enum ForwardRow : uint32_t { kCarriedHigh = 0, kLow0 = 1, kHigh0 = 2, kLow1 = 3, kHigh1 = 4 };
constexpr uint32_t kForwardRows = 5;

// The inverse working rows of one call with counter c: the carried rebuilt
// row 4c-2, the carried high row, then low 2c, high 2c, low 2c+1, high 2c+1
// (subband rows: lifted horizontally, not yet vertically).
enum InverseRow : uint32_t {
  kCarriedEven = 0,
  kCarriedOdd = 1,
  kSubLow0 = 2,
  kSubHigh0 = 3,
  kSubLow1 = 4,
  kSubHigh1 = 5,
};
constexpr uint32_t kInverseRows = 6;

struct Kernels {
  // ---- Forward transform ----------------------------------------------
  // Input conversion of one call: bytes minus 128 in the sample-row layout,
  // lifted vertically with the carried high row: rows[1..4] receive
  // s0, d0, s1, d1 of d0 = x1 - ((x0 + x2) >> 1), s0 = x0 + ((c + d0 + 2) >> 2),
  // d1 = x3 - ((x2 + x4) >> 1), s1 = x2 + ((d0 + d1 + 2) >> 2). 4:2:0 lifts
  // luma only: the chroma lanes of the carried row are cleared, both high rows
  // get chroma 0 and the low rows take the chroma of their two lines as they
  // are. Grey has chroma 0. Reads 4 * blocks luma bytes and 2 * blocks bytes
  // of each chroma plane per line.
  void (*convert422)(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks);
  void (*convert420)(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks);
  void (*convertGrey)(const InputLines& lines, int16_t* const rows[kForwardRows], uint32_t blocks);
  // The same vertical lifting of five sample rows x (a coarser level's input,
  // the finer level's LL rows).
  void (*liftVertical)(const int16_t* const x[5], int16_t* const rows[kForwardRows], uint32_t blocks);
  // Horizontal lifting of rows[0..3] (high row 2a-2, low row 2a-1, high row
  // 2a-1, low row 2a in subband terms), each component sequence extended
  // symmetrically at both ends of its padded length. `staging` receives the
  // six category rows of the subband rows 2a-2, 2a-1: HL from `kept` (the HL
  // half of the previous call's last low row) and the high half of rows[1],
  // LH from the low halves of rows[0] and rows[2], HH from their high halves;
  // then `kept` takes the high half of rows[3]. The low halves of rows[1] and
  // rows[3] (LL rows 2a-1 and 2a) go to ringOdd (skipped when null) and
  // ringEven. kept, ringOdd and ringEven are low rows.
  void (*liftHorizontal)(const int16_t* const rows[4], int16_t* kept, int16_t* staging, int16_t* ringOdd,
                         int16_t* ringEven, uint32_t blocks);

  // ---- Trit-plane packing ---------------------------------------------
  // Trit tiles of two category rows (upper, lower), 16 coefficients a tile;
  // with shift every trit moves one plane up. Returns the mask of the planes
  // any tile uses. Magnitudes up to 3280 are exact; larger ones keep the
  // balanced residue of |x| modulo 6561 with the sign of x.
  uint16_t (*packTiles)(const int16_t* upper, const int16_t* lower, uint32_t tiles, bool shift, uint8_t* out);
  // Trit tiles of the LL band from four LowRing rows (sample rows) of a row
  // group: luma (lanes 0, 1, 4, 5) or chroma (lanes 2, 3, 6, 7) of ring
  // blocks t, the upper word from rows 0 and 1, the lower from rows 2 and 3.
  uint16_t (*packLowTiles)(const int16_t* const ring[4], uint32_t tiles, bool chroma, uint8_t* out);
  // The luma lanes (0, 1, 4, 5) of `chunks` blocks of a LowRing row,
  // saturated to signed 8 bits: four bytes a block.
  void (*storeReducedLuma)(const int16_t* ringRow, uint32_t chunks, uint8_t* out);

  // ---- Block maps -----------------------------------------------------
  // Change grades of `tiles` tiles in a row: tile t compares the 8 x 8
  // samples (signed bytes) at current + 4t and reference + 4t, rows `stride`
  // apart; bit s of its grade is set when some difference, saturated to
  // -128 .. 127, reaches 2^s in magnitude.
  void (*gradeTiles)(const uint8_t* current, const uint8_t* reference, size_t stride, uint32_t tiles,
                     uint8_t* grades);

  // ---- Trit-plane unpacking and inverse transform ----------------------
  // The coefficients of `tiles` trit tiles into two category rows (upper,
  // lower): each lane the sum of its trits times 3^p, in 16-bit arithmetic;
  // with shifted plane 0 is dropped.
  void (*unpackTiles)(const uint8_t* in, uint32_t tiles, bool shifted, int16_t* upper, int16_t* lower);
  // LL tiles back into the luma or chroma lanes of four LowRing rows, the
  // inverse of packLowTiles.
  void (*unpackLowTiles)(const uint8_t* in, uint32_t tiles, bool chroma, int16_t* const ring[4]);
  // Inverse horizontal lifting of one row of n blocks into a sample row:
  // luma low value i at lowY[4 * (i / 2) + i % 2], chroma low U(b) at
  // lowC[4b] and V(b) at lowC[4b + 1]; the high values alike. (A LowRing row
  // gives lowY = row and lowC = row + 2; a category row of subband row r
  // gives the luma or chroma row + 2r.)
  void (*rebuildRow)(const int16_t* lowY, const int16_t* lowC, const int16_t* highY, const int16_t* highC,
                     int16_t* out, uint32_t blocks);
  // Inverse vertical lifting: the rebuilt rows 4c-2 .. 4c+1 into out[0..3];
  // the carried rows become row 4c+2 and high row 2c+1.
  void (*inverseVertical)(int16_t* const rows[kInverseRows], int16_t* const out[4], uint32_t blocks);
  // The same, writing the rows as host bytes (saturated to -128 .. 127, plus
  // 128): block b's luma lanes 0, 1, 4, 5 to bytes 4b .. 4b+3 of its luma
  // line, U lanes 2, 6 and V lanes 3, 7 to bytes 2b, 2b+1 of its chroma lines.
  void (*outputRows)(int16_t* const rows[kInverseRows], const OutputLines& lines, uint32_t blocks);
};

// The table of a level, built once. A level the processor lacks gives the
// table of the highest level it has.
const Kernels& KernelsFor(CpuLevel level);
// The table of ChosenLevel().
const Kernels& ChosenKernels();
// True when no slot of the table is empty.
bool AllSlotsFilled(const Kernels& kernels);

}  // namespace orvo::dsp
