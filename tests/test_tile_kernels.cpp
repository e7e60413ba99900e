// The vector tile kernels against their portable references, checkasm
// style: the same inputs through both, every output byte compared. Inputs
// cover quiet tiles, small and large coefficients, the ends of the 16-bit
// range (residues past 3280 included), both shifts and sparse plane sets.
#include <gtest/gtest.h>

#include <cstring>
#include <random>

#include "common/cpu_features.h"
#include "decoder/decode_tile.h"
#include "encoder/pack_tile.h"

namespace {

#if defined(__x86_64__) || defined(__i386__)

int16_t Coefficient(std::mt19937& rng) {
  switch (rng() % 5) {
    case 0: return 0;
    case 1: return int16_t(int(rng() % 7) - 3);
    case 2: return int16_t(int(rng() % 6561) - 3280);
    case 3: return rng() % 2 ? int16_t(-32768) : int16_t(32767);
    default: return int16_t(uint16_t(rng()));
  }
}

TEST(TileKernels, PackTileSse2WritesThePortableBytes) {
  if (!orvo::CpuHasSse2()) GTEST_SKIP() << "no SSE2";
  std::mt19937 rng(2024);
  for (int trial = 0; trial < 200000; ++trial) {
    int16_t first[8], second[8];
    const bool quiet = trial % 4 == 0;  // mostly zero tiles, as coarse bands are
    for (int l = 0; l < 8; ++l) {
      first[l] = quiet && rng() % 4 ? 0 : Coefficient(rng);
      second[l] = quiet && rng() % 4 ? 0 : Coefficient(rng);
    }
    const bool shift = trial & 1;
    uint8_t expected[32], got[32];
    std::memset(got, 0xCD, sizeof got);
    const uint16_t maskExpected = orvo::PackTilePortable(first, second, shift, expected);
    const uint16_t mask = orvo::PackTileSse2(first, second, shift, got);
    ASSERT_EQ(mask, maskExpected) << trial;
    ASSERT_EQ(std::memcmp(got, expected, 32), 0) << trial;
  }
  // Every 16-bit value once, in every lane position in turn.
  for (int x = -32768; x <= 32767; ++x) {
    int16_t first[8] = {}, second[8] = {};
    first[x & 7] = int16_t(x);
    second[(x >> 3) & 7] = int16_t(-x);
    uint8_t expected[32], got[32];
    ASSERT_EQ(orvo::PackTileSse2(first, second, x & 1, got), orvo::PackTilePortable(first, second, x & 1, expected));
    ASSERT_EQ(std::memcmp(got, expected, 32), 0) << x;
  }
}

TEST(TileKernels, DecodeTileSse2GivesThePortableValues) {
  if (!orvo::CpuHasSse2()) GTEST_SKIP() << "no SSE2";
  std::mt19937 rng(77);
  for (int trial = 0; trial < 200000; ++trial) {
    uint8_t tile[32];
    const uint32_t planes = rng() & 0xFF;  // which planes hold trits
    for (int p = 0; p < 8; ++p)
      for (int b = 0; b < 4; ++b) tile[4 * p + b] = (planes >> p) & 1 ? uint8_t(rng()) : 0;
    const int lowPlane = trial & 1;
    int16_t expected[16], got[16];
    std::memset(got, 0x5A, sizeof got);
    const bool any = orvo::DecodeTilePortable(tile, lowPlane, expected);
    ASSERT_EQ(orvo::DecodeTileSse2(tile, lowPlane, got), any) << trial;
    ASSERT_EQ(std::memcmp(got, expected, sizeof got), 0) << trial;
  }
}

#endif

// Whatever the processor, the chosen kernels are the reference or a
// version checked above: a packed tile decodes to its coefficients.
TEST(TileKernels, ChosenKernelsRoundTrip) {
  std::mt19937 rng(5);
  for (int trial = 0; trial < 20000; ++trial) {
    int16_t first[8], second[8];
    for (int l = 0; l < 8; ++l) {
      first[l] = int16_t(int(rng() % 6561) - 3280);
      second[l] = int16_t(int(rng() % 6561) - 3280);
    }
    uint8_t tile[32];
    orvo::ChosenPackTile()(first, second, false, tile);
    int16_t values[16];
    orvo::ChosenDecodeTile()(tile, 0, values);
    ASSERT_EQ(std::memcmp(values, first, 16), 0) << trial;
    ASSERT_EQ(std::memcmp(values + 8, second, 16), 0) << trial;
  }
}

}  // namespace
