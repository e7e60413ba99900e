// Unpacking of trit planes: one row group of a level's detail areas into its
// DetailStaging, and on the coarsest level the LL areas into its LowRing.
//
// A tile holds, for trit planes 0 to 7, two plane words (rows r0/r1, then
// r2/r3); lane i of a word is bits 2i and 2i+1. A lane's value is the sum of
// its trits times 3^t, where 01 is +1 and both 10 and 11 are -1.
//
// DetailStaging of the decoder: block b holds six vectors of eight values,
// vectors 0, 1, 2 the HL, LH and HH bands of subband rows 4k and 4k+1,
// vectors 3, 4, 5 the same bands of rows 4k+2 and 4k+3. Inside a vector:
// Y(r0, 2b), Y(r0, 2b+1), Y(r1, 2b), Y(r1, 2b+1), U(r0, b), V(r0, b),
// U(r1, b), V(r1, b).
#include <cstring>

#include "decoder/decode_tile.h"
#include "handle/level.h"

namespace orvo {

namespace {

// Row group k of the level's detail areas into its staging blocks; groups
// past the stored height are zero.
void UnpackDetails(TCom3& level, int32_t k, bool shifted) {
  const uint32_t n = level.Blocks();
  if (k < 0 || uint32_t(k) >= level.RowGroups()) {
    std::memset(level.Staging(0), 0, 96 * size_t(n));
    return;
  }
  const int lowPlane = shifted ? 1 : 0;
  uint8_t* plane = level.owner->currentPlane;
  const size_t groupOffset = 16 * size_t(n) * size_t(k);
  const DecodeTileFn decodeTile = ChosenDecodeTile();
  for (uint32_t band = 0; band < 3; ++band) {
    const uint8_t* lumaArea = level.DetailArea(plane, band) + groupOffset;
    const uint8_t* chromaArea = level.DetailArea(plane, band + 3) + groupOffset;
    for (uint32_t t = 0; t < n / 2; ++t) {
      int16_t y[16], c[16];
      decodeTile(lumaArea + 32 * size_t(t), lowPlane, y);
      decodeTile(chromaArea + 32 * size_t(t), lowPlane, c);
      for (uint32_t half = 0; half < 2; ++half) {
        // Luma columns 4t, 4t+1 and chroma column 2t go to block 2t; the
        // next ones to block 2t+1.
        int16_t* v0 = level.Staging(2 * t) + 8 * (band + 3 * half);
        int16_t* v1 = level.Staging(2 * t + 1) + 8 * (band + 3 * half);
        std::memcpy(v0, y + 8 * half, 8);
        std::memcpy(v0 + 4, c + 8 * half, 8);
        std::memcpy(v1, y + 8 * half + 4, 8);
        std::memcpy(v1 + 4, c + 8 * half + 4, 8);
      }
    }
  }
}

}  // namespace

void TCom3::UnpackCoarsestGroup(int32_t k) {
  UnpackDetails(*this, k, false);
  const uint32_t n = Blocks();
  int16_t* rows[4];
  for (int32_t i = 0; i < 4; ++i) rows[i] = LowRingRow(4 * k + i);
  if (k < 0 || uint32_t(k) >= RowGroups()) {
    for (auto* r : rows) std::memset(r, 0, 8 * size_t(n));
    return;
  }
  uint8_t* plane = owner->currentPlane;
  const size_t groupOffset = 16 * size_t(n) * size_t(k);
  const uint8_t* lumaArea = LowArea(plane, 0) + groupOffset;
  const uint8_t* chromaArea = LowArea(plane, 1) + groupOffset;
  // LowRing per block b: LL Y(2b), Y(2b+1), U(b), V(b). Tile t covers luma
  // LL columns 4t..4t+3 (ring values 8t, 8t+1, 8t+4, 8t+5) and chroma LL
  // columns 2t, 2t+1 (U at 8t+2, 8t+6; V at 8t+3, 8t+7).
  static constexpr uint32_t kLumaSpot[8] = {0, 1, 0, 1, 4, 5, 4, 5};
  static constexpr uint32_t kChromaSpot[8] = {2, 3, 2, 3, 6, 7, 6, 7};
  static constexpr uint32_t kRowOfLane[8] = {0, 0, 1, 1, 0, 0, 1, 1};
  const DecodeTileFn decodeTile = ChosenDecodeTile();
  for (uint32_t t = 0; t < n / 2; ++t) {
    int16_t y[16], c[16];
    decodeTile(lumaArea + 32 * size_t(t), 0, y);
    decodeTile(chromaArea + 32 * size_t(t), 0, c);
    for (uint32_t half = 0; half < 2; ++half)
      for (uint32_t lane = 0; lane < 8; ++lane) {
        int16_t* row = rows[2 * half + kRowOfLane[lane]] + 8 * size_t(t);
        row[kLumaSpot[lane]] = y[8 * half + lane];
        row[kChromaSpot[lane]] = c[8 * half + lane];
      }
  }
}

void TCom3::UnpackGroup(int32_t k) {
  // The finest level of a chain of two or more levels is stored one trit
  // plane higher when the frame says so (codingFlags bit 0).
  const uint8_t* f = owner->frame;
  const bool shifted = next == nullptr && levelIndex != 0 && f != nullptr && (f[46] & 1u) != 0;
  UnpackDetails(*this, k, shifted);
}

}  // namespace orvo
