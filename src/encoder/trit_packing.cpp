// Trit-plane packing: every finished row group of four subband rows is
// turned into TritTiles in the current coefficient plane, the trit planes in
// use are recorded per category, and the finest level keeps an 8-bit copy of
// its LL luma (ReducedLuma) for change detection.
#include <cstring>

#include "common/bytes.h"
#include "encoder/pack_tile.h"
#include "handle/level.h"

namespace orvo {

namespace {

constexpr size_t kTileBytes = 32;

// Eight staged coefficients of a block pair: four entries of each block.
void Gather(const int16_t* blockA, const int16_t* blockB, uint32_t entry, int16_t* out) {
  std::memcpy(out, blockA + entry, 4 * sizeof(int16_t));
  std::memcpy(out + 4, blockB + entry, 4 * sizeof(int16_t));
}

// Two LL rows of a ring block (Y, Y, U, V, Y, Y, U, V) as one plane word's
// coefficients, luma (lanes 0, 1, 4, 5) or chroma (lanes 2, 3, 6, 7).
void GatherLow(const int16_t* r, const int16_t* rNext, bool chroma, int16_t* out) {
  const int o = chroma ? 2 : 0;
  out[0] = r[o];
  out[1] = r[o + 1];
  out[2] = rNext[o];
  out[3] = rNext[o + 1];
  out[4] = r[o + 4];
  out[5] = r[o + 5];
  out[6] = rNext[o + 4];
  out[7] = rNext[o + 5];
}

inline int8_t Saturate8(int16_t v) { return int8_t(v < -128 ? -128 : (v > 127 ? 127 : v)); }

}  // namespace

// The six detail categories of row group k (shared by both kernels).
static void PackDetails(TCom3& level, int32_t k, bool shift) {
  const uint32_t n = level.Blocks();
  uint8_t* plane = level.owner->currentPlane;
  const size_t groupOffset = 16 * size_t(n) * size_t(k);
  const PackTileFn packTile = ChosenPackTile();
  for (uint32_t b = 0; b + 1 < n; b += 2) {
    const int16_t* blockA = level.Staging(b);
    const int16_t* blockB = level.Staging(b + 1);
    const size_t tileOffset = groupOffset + kTileBytes * (b / 2);
    for (uint32_t j = 0; j < 6; ++j) {
      // HL, LH, HH at entries 0, 8, 16; chroma four entries later; rows 4k
      // and 4k+1 in the second half of the block.
      const uint32_t entry = 8 * (j % 3) + 4 * (j / 3);
      int16_t first[8], second[8];
      Gather(blockA, blockB, entry + 24, first);
      Gather(blockA, blockB, entry, second);
      level.categoryMasks[j] |= packTile(first, second, shift, level.DetailArea(plane, j) + tileOffset);
    }
  }
}

void TCom3::PackCoarsestGroup(int32_t k) {
  if (k < 0 || uint32_t(k) >= RowGroups()) return;
  PackDetails(*this, k, false);
  const uint32_t n = Blocks();
  uint8_t* plane = owner->currentPlane;
  const size_t groupOffset = 16 * size_t(n) * size_t(k);
  const int16_t* rows[4];
  for (int i = 0; i < 4; ++i) rows[i] = LowRingRow(4 * k + i);
  const PackTileFn packTile = ChosenPackTile();
  for (uint32_t b = 0; b + 1 < n; b += 2) {
    const size_t at = 4 * size_t(b);  // ring block of level blocks b and b+1
    const size_t tileOffset = groupOffset + kTileBytes * (b / 2);
    for (uint32_t c = 0; c < 2; ++c) {
      int16_t first[8], second[8];
      GatherLow(rows[0] + at, rows[1] + at, c == 1, first);
      GatherLow(rows[2] + at, rows[3] + at, c == 1, second);
      categoryMasks[kLL_Y + c] |= packTile(first, second, false, LowArea(plane, c) + tileOffset);
    }
  }
  StoreReducedLuma(k);
}

void TCom3::PackGroup(int32_t k) {
  if (k < 0 || uint32_t(k) >= RowGroups()) return;
  // The finest level of a chain is stored one trit plane higher.
  const bool shift = levelIndex != 0 && levelDepth == 0 && owner->frame && (owner->frame[46] & 1u);
  PackDetails(*this, k, shift);
  StoreReducedLuma(k);
}

void TCom3::StoreReducedLuma(int32_t k) {
  if (next) return;
  const uint32_t e = TilesAcross();
  const size_t stride = ReducedLumaStride();
  uint8_t* base = ReducedLuma(owner->currentPlane);
  for (int i = 0; i < 4; ++i) {
    const int16_t* ring = LowRingRow(4 * k + i);
    uint8_t* row = base + stride * (4 * size_t(k) + size_t(i));
    for (uint32_t j = 0; j < e; ++j) {
      const int16_t* chunk = ring + 8 * size_t(j);
      row[4 * j + 0] = uint8_t(Saturate8(chunk[0]));
      row[4 * j + 1] = uint8_t(Saturate8(chunk[1]));
      row[4 * j + 2] = uint8_t(Saturate8(chunk[4]));
      row[4 * j + 3] = uint8_t(Saturate8(chunk[5]));
    }
  }
  // A group closed by an odd call at the bottom: the guard rows below it
  // read as zero.
  if (rowCounter < 2 * k + 2)
    for (int i = 4; i < 8; ++i) std::memset(base + stride * (4 * size_t(k) + size_t(i)), 0, 4 * size_t(e));
}

uint32_t TCom3::CollectPlaneMask() {
  planeMask = 0;
  for (uint32_t m : categoryMasks) planeMask |= m;
  for (uint32_t p = 0; p < 8; ++p) {
    uint32_t categories = 0;
    for (uint32_t j = 0; j < 8; ++j) categories |= ((uint32_t(categoryMasks[j]) >> p) & 1u) << j;
    planeCategories[p] = categories;
  }
  return planeMask | (next ? next->CollectPlaneMask() : 0);
}

}  // namespace orvo
