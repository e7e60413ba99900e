// SPDX-License-Identifier: BSD-2-Clause
// One wavelet level of a codec context: its geometry, where its data lie in
// the coefficient planes and in the row memory, and its per-frame fields.
//
// Plane offsets are in 4-byte units, added (times 4) to a coefficient plane;
// every plane has the same layout. The row memory of a level (blockMap,
// lowRing, rowArea) is fixed when the working block is made.
//
// The row area holds, in this order:
// - six working rows (sample rows of Blocks() blocks, dsp/kernels.h): the
//   forward or inverse rows of the current call (dsp::ForwardRow,
//   dsp::InverseRow);
// - the staging: twelve category rows of 4 * Blocks() values, the upper then
//   the lower pair of subband rows of a row group, each in the categories
//   HL_Y, LH_Y, HH_Y, HL_UV, LH_UV, HH_UV; the forward transform's last HL
//   row is kept in working row 5;
// - one spare sample row, the target of rebuilt rows nobody keeps.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo {

// Coefficient categories of the trit-plane areas, in storage order.
enum Category : uint32_t {
  kHL_Y = 0,
  kLH_Y = 1,
  kHH_Y = 2,
  kHL_UV = 3,
  kLH_UV = 4,
  kHH_UV = 5,
  kLL_Y = 6,
  kLL_UV = 7,
};
constexpr uint32_t kDetailCategories = 6;
constexpr uint32_t kCategories = 8;

// Staging halves of a row group: subband rows 4k, 4k+1 and 4k+2, 4k+3.
enum StagingHalf : uint32_t { kUpperPair = 0, kLowerPair = 1 };

// The forward transform keeps the HL half of its last low row here.
constexpr uint32_t kKeptRow = 5;

struct Level {
  // ---- Geometry ---------------------------------------------------------
  uint32_t index = 0;  // 0 for the coarsest level up to levels - 1 for the finest
  uint32_t width = 0, height = 0;  // input size in samples
  uint64_t areaBytes = 0;  // one trit-plane area: 32 * ceil(width / 8) * ceil(height / 8)

  // ---- Plan -------------------------------------------------------------
  uint64_t llOffset = 0;           // coarsest level: the two LL areas
  uint64_t reducedLumaOffset = 0;  // finest level: the 8-bit luma of its LL band
  uint64_t detailOffset = 0;       // the six detail areas
  uint64_t blockMapOffset = 0;     // row memory: the level's block map
  uint64_t lowRingOffset = 0;      // row memory: its eight LL rows
  uint64_t rowAreaOffset = 0;      // row memory: its working rows and staging
  uint8_t* blockMap = nullptr;
  int16_t* lowRing = nullptr;
  int16_t* rowArea = nullptr;

  // ---- Per frame --------------------------------------------------------
  int32_t rowCounter = 0;                    // the transform's call (row-group counter)
  uint16_t categoryMasks[kCategories] = {};  // encoder: the trit planes each category uses
  uint32_t planeCategories[8] = {};          // encoder: per trit plane, the categories that use it

  // ---- Helpers ----------------------------------------------------------
  // Blocks of four samples per level row: 2 * ceil(width / 8).
  uint32_t Blocks() const { return 2 * ((width + 7) / 8); }
  // Tiles per row group: ceil(width / 8).
  uint32_t TilesAcross() const { return (width + 7) / 8; }
  // Row groups (eight rows of the level each): ceil(height / 8).
  uint32_t RowGroups() const { return (height + 7) / 8; }

  // LowRing row j (mod 8), a sample row of the next coarser level's width;
  // each is 16 * ceil(width / 16) values long.
  size_t LowRingRowValues() const { return 16 * ((size_t(width) + 15) / 16); }
  int16_t* LowRingRow(int32_t j) const { return lowRing + LowRingRowValues() * size_t(j & 7); }

  int16_t* WorkingRow(uint32_t r) const { return rowArea + 8 * size_t(Blocks()) * r; }
  int16_t* Staging(uint32_t half, uint32_t category) const {
    return rowArea + 48 * size_t(Blocks()) + 4 * size_t(Blocks()) * (kDetailCategories * half + category);
  }
  int16_t* SpareRow() const { return rowArea + 96 * size_t(Blocks()); }

  // Detail area j (0..5) of a coefficient plane; the LL areas (0 luma,
  // 1 chroma) of the coarsest level.
  uint8_t* DetailArea(uint8_t* plane, uint32_t j) const {
    return plane + 4 * size_t(detailOffset) + size_t(areaBytes) * j;
  }
  uint8_t* LowArea(uint8_t* plane, uint32_t j) const { return plane + 4 * size_t(llOffset) + size_t(areaBytes) * j; }
  // Row group k of an area: ceil(width / 8) tiles of 32 bytes.
  size_t RowGroupBytes() const { return 32 * size_t(TilesAcross()); }

  // ReducedLuma of the finest level: rows 4e + 4 bytes apart (e tiles across),
  // with a zero margin before the first row and after every row.
  uint8_t* ReducedLuma(uint8_t* plane) const { return plane + 4 * size_t(reducedLumaOffset); }
  size_t ReducedLumaStride() const { return 4 * size_t(TilesAcross()) + 4; }
  // BlockMap: one byte per tile, rows (ceil(width / 8) + 1) & ~1 bytes apart.
  size_t BlockMapStride() const { return (size_t(TilesAcross()) + 1) & ~size_t(1); }
  uint8_t* BlockMapRow(uint32_t k) const { return blockMap + BlockMapStride() * k; }
};

}  // namespace orvo
