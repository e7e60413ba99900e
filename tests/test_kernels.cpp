// SPDX-License-Identifier: BSD-2-Clause
// The kernel table, checkasm style: every slot of every CPU level this
// processor has against the portable slot, on identical random and extreme
// inputs at every size the codec can hand a kernel (odd tile counts, short
// and long rows), every byte of every buffer compared. A mismatch names the
// slot, the level, the seed and the size; the seeds of a run are the trial
// numbers plus 1000 times --gtest_random_seed.
#include <gtest/gtest.h>

#include <cstring>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "dsp/kernels.h"
#include "support/kernel_cases.h"

namespace {

using orvo::dsp::CpuLevel;
using orvo::dsp::Kernels;
using orvo::dsp::KernelsFor;

// The levels above portable that this processor has.
std::vector<CpuLevel> VectorLevels() {
  std::vector<CpuLevel> levels;
  const CpuLevel top = orvo::dsp::HighestLevel(orvo::dsp::CpuFlags());
  for (uint32_t l = 1; l <= uint32_t(top); ++l) levels.push_back(CpuLevel(l));
  return levels;
}

// Every tail of groups of up to sixteen blocks or tiles, and long rows.
constexpr uint32_t kBlockCounts[] = {2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30, 32, 34, 62, 130, 482};
constexpr uint32_t kTileCounts[] = {1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                    15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 33, 65, 241};

uint32_t SeedBase() { return 1000u * uint32_t(testing::UnitTest::GetInstance()->random_seed()); }

TEST(Kernels, EveryLevelFillsEverySlotAndEverySlotHasACase) {
  for (uint32_t l = 0; l < orvo::dsp::kCpuLevelCount; ++l)
    EXPECT_TRUE(orvo::dsp::AllSlotsFilled(KernelsFor(CpuLevel(l)))) << orvo::dsp::NameOfLevel(CpuLevel(l));
  EXPECT_EQ(orvo_test::SlotCases().size() * sizeof(void (*)()), sizeof(Kernels));
}

class EverySlot : public testing::TestWithParam<orvo_test::SlotCase> {};

TEST_P(EverySlot, GivesThePortableBytesAtEveryLevel) {
  const orvo_test::SlotCase& slot = GetParam();
  const std::vector<CpuLevel> levels = VectorLevels();
  if (levels.empty()) GTEST_SKIP() << "this processor has no vector level";
  const Kernels& portable = KernelsFor(CpuLevel::kPortable);
  for (CpuLevel level : levels) {
    int failures = 0;
    for (orvo_test::Fill fill : orvo_test::kFills)
      for (uint32_t trial = 0; trial < 80 && failures < 3; ++trial) {
        const uint32_t seed = SeedBase() + trial;
        const uint32_t count = slot.countsTiles ? kTileCounts[trial % std::size(kTileCounts)]
                                                : kBlockCounts[trial % std::size(kBlockCounts)];
        std::mt19937 a(seed), b(seed);
        orvo_test::KernelCall expected = slot.make(a, count, fill);
        orvo_test::KernelCall got = slot.make(b, count, fill);
        expected.run(portable, expected);
        got.run(KernelsFor(level), got);
        const std::string difference = got.Difference(expected);
        if (!difference.empty()) {
          ADD_FAILURE() << slot.name << " at " << orvo::dsp::NameOfLevel(level) << ": seed " << seed << ", "
                        << count << (slot.countsTiles ? " tiles" : " blocks") << ", " << orvo_test::FillName(fill)
                        << " inputs, variant " << got.variant << ": " << difference;
          ++failures;
        }
      }
  }
}

INSTANTIATE_TEST_SUITE_P(Table, EverySlot, testing::ValuesIn(orvo_test::SlotCases()),
                         [](const testing::TestParamInfo<orvo_test::SlotCase>& info) {
                           return std::string(info.param.name);
                         });

// Every 16-bit coefficient once in every lane of a tile, both shifts.
TEST(Kernels, PackTilesOfEverySixteenBitValue) {
  constexpr uint32_t kTiles = 65536 / 8;
  std::vector<int16_t> upper(8 * kTiles), lower(8 * kTiles);
  for (uint32_t i = 0; i < 65536; ++i) {
    upper[i] = int16_t(uint16_t(i));                 // value i in lane i % 8
    lower[i] = int16_t(uint16_t(0u - i * 40503u));   // every value again, in other lanes
  }
  for (CpuLevel level : VectorLevels())
    for (bool shift : {false, true}) {
      std::vector<uint8_t> expected(32 * kTiles), got(32 * kTiles, 0xCD);
      const uint16_t maskExpected =
          KernelsFor(CpuLevel::kPortable).packTiles(upper.data(), lower.data(), kTiles, shift, expected.data());
      const uint16_t mask = KernelsFor(level).packTiles(upper.data(), lower.data(), kTiles, shift, got.data());
      EXPECT_EQ(mask, maskExpected) << orvo::dsp::NameOfLevel(level);
      EXPECT_EQ(got, expected) << orvo::dsp::NameOfLevel(level) << (shift ? " shifted" : "");
    }
}

// Vector kernels may code a pair of tiles whose magnitudes are all small a
// shorter way: pairs of sixteen consecutive values (in each word, rising in
// one and falling in the other) ending at every value from -380 to 380, so
// that every value near and within +-364 (and +-40) is in every lane of
// pairs just within, at and just past those bounds.
TEST(Kernels, PackTilesOfSmallValues) {
  std::vector<int16_t> upper, lower;
  for (int end = -380; end <= 380; ++end)
    for (int i = 0; i < 16; ++i) {
      upper.push_back(int16_t(end - i));
      lower.push_back(int16_t(end - 15 + i));
    }
  const uint32_t tiles = uint32_t(upper.size() / 8);
  for (CpuLevel level : VectorLevels())
    for (bool shift : {false, true}) {
      std::vector<uint8_t> expected(32 * tiles), got(32 * tiles, 0xCD);
      const uint16_t maskExpected =
          KernelsFor(CpuLevel::kPortable).packTiles(upper.data(), lower.data(), tiles, shift, expected.data());
      EXPECT_EQ(KernelsFor(level).packTiles(upper.data(), lower.data(), tiles, shift, got.data()), maskExpected);
      EXPECT_EQ(got, expected) << orvo::dsp::NameOfLevel(level) << (shift ? " shifted" : "");
    }
}

// At every level a packed row of tiles unpacks to its coefficients.
TEST(Kernels, PackedTilesUnpackToTheirCoefficients) {
  std::mt19937 rng(5);
  constexpr uint32_t kTiles = 2000;
  std::vector<int16_t> upper(8 * kTiles), lower(8 * kTiles);
  for (auto* row : {&upper, &lower})
    for (auto& v : *row) v = int16_t(int(rng() % 6561) - 3280);
  for (uint32_t l = 0; l < orvo::dsp::kCpuLevelCount; ++l) {
    const Kernels& k = KernelsFor(CpuLevel(l));
    std::vector<uint8_t> tiles(32 * kTiles);
    k.packTiles(upper.data(), lower.data(), kTiles, false, tiles.data());
    std::vector<int16_t> u(8 * kTiles), d(8 * kTiles);
    k.unpackTiles(tiles.data(), kTiles, false, u.data(), d.data());
    EXPECT_EQ(u, upper) << orvo::dsp::NameOfLevel(CpuLevel(l));
    EXPECT_EQ(d, lower) << orvo::dsp::NameOfLevel(CpuLevel(l));
  }
}

// ---- Trit unpacking and inverse transform -----------------------------

// Every 16-bit trit code (11 fields included) once in every lane of a tile,
// both shifts.
TEST(Kernels, UnpackTilesOfEveryTritCode) {
  constexpr uint32_t kTiles = 65536 / 8;
  std::vector<uint8_t> tiles(32 * kTiles);
  for (uint32_t i = 0; i < 65536; ++i) {
    const uint32_t codes[2] = {i, (0u - i * 40503u) & 0xFFFFu};  // upper, then lower word lanes
    const uint32_t tile = i / 8, lane = i % 8;
    for (uint32_t half = 0; half < 2; ++half)
      for (uint32_t p = 0; p < 8; ++p) {
        uint8_t& byte = tiles[32 * tile + 4 * p + 2 * half + lane / 4];
        byte = uint8_t(byte | ((codes[half] >> (2 * p)) & 3) << (2 * (lane % 4)));
      }
  }
  for (CpuLevel level : VectorLevels())
    for (bool shifted : {false, true}) {
      std::vector<int16_t> expected[2] = {std::vector<int16_t>(8 * kTiles), std::vector<int16_t>(8 * kTiles)};
      std::vector<int16_t> got[2] = {std::vector<int16_t>(8 * kTiles, 7), std::vector<int16_t>(8 * kTiles, 7)};
      KernelsFor(CpuLevel::kPortable)
          .unpackTiles(tiles.data(), kTiles, shifted, expected[0].data(), expected[1].data());
      KernelsFor(level).unpackTiles(tiles.data(), kTiles, shifted, got[0].data(), got[1].data());
      EXPECT_EQ(got[0], expected[0]) << orvo::dsp::NameOfLevel(level) << (shifted ? " shifted" : "");
      EXPECT_EQ(got[1], expected[1]) << orvo::dsp::NameOfLevel(level) << (shifted ? " shifted" : "");
    }
}

// ---- Rows that hold every 16-bit value -----------------------------------

// The converters (their carried row), the lifting, the LL packing, the
// reduced luma, the row rebuild and the output rows on rows that hold every
// 16-bit value, each row in another order, so that neighbouring values meet
// in every sum.
TEST(Kernels, RowKernelsOverEverySixteenBitValue) {
  const std::set<std::string> slots = {"convert422",      "convert420",   "convertGrey",      "liftVertical",
                                       "liftHorizontal",  "packLowTiles", "storeReducedLuma", "rebuildRow",
                                       "inverseVertical", "outputRows"};
  for (const orvo_test::SlotCase& slot : orvo_test::SlotCases()) {
    const std::string name = slot.name;
    if (slots.count(name) == 0) continue;
    // Low rows and rows of tiles hold each value once, sample rows twice.
    const uint32_t count = slot.countsTiles ? 65536 / 8 : 65536 / 4;
    for (CpuLevel level : VectorLevels()) {
      std::mt19937 a(1), b(1);
      orvo_test::KernelCall expected = slot.make(a, count, orvo_test::Fill::kRandom);
      orvo_test::KernelCall got = slot.make(b, count, orvo_test::Fill::kRandom);
      for (orvo_test::KernelCall* call : {&expected, &got})
        for (size_t r = 0; r < call->rows.size(); ++r)
          for (size_t i = 0; i < call->rows[r].size(); ++i)
            call->rows[r][i] = int16_t(uint16_t(uint32_t(i) * 40503u + uint32_t(r) * 7919u));
      expected.run(KernelsFor(CpuLevel::kPortable), expected);
      got.run(KernelsFor(level), got);
      EXPECT_EQ(got.Difference(expected), "") << name << " at " << orvo::dsp::NameOfLevel(level);
    }
  }
}

}  // namespace
