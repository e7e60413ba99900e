// SPDX-License-Identifier: BSD-2-Clause
// The trit-plane coder and decoder: AreaCode bits, run codes, pass order,
// budgets, tiny buffers, round trips, cut payloads and hostile payloads.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "coding/area_reader.h"
#include "coding/area_writer.h"
#include "coding/code_tables.h"
#include "support/coding_harness.h"

using orvo_test::CodingHarness;
using orvo_test::FillPlanes;

namespace {

std::string Bits(const uint8_t* p, size_t n) {
  std::string s;
  for (size_t b = 0; b < n; ++b) s += ((p[b / 8] >> (7 - b % 8)) & 1) ? '1' : '0';
  return s;
}

std::string RunBits(uint32_t k) {
  std::string s;
  int m = 31 - __builtin_clz(k);
  s.append(size_t(m + 2), '0');
  for (int b = m; b >= 0; --b) s += ((k >> b) & 1) ? '1' : '0';
  return s;
}

// A one-level 32 x 8 picture: every area is one row group of four tiles.
struct FourTiles : ::testing::Test {
  CodingHarness c{32, 8, 1};
  orvo::AreaShape shape{4, 1, nullptr, 0, 0};
  uint8_t* area() { return c.level(0).LowArea(c.plane(0), 0); }
  std::string Write(std::vector<uint32_t> pairs, size_t bits) {
    for (size_t t = 0; t < 4; ++t) orvo::StoreLE32(area() + 32 * t, t < pairs.size() ? pairs[t] : 0);
    orvo::BitWriter& w = c.StartFrame(52 + 256);
    EXPECT_EQ(orvo::WriteAreaCode(w, area(), 0, shape), orvo::AreaWrite::kDone);
    w.Finish();
    return Bits(c.payload(), bits);
  }
};

TEST_F(FourTiles, RunThenTableBThenTrailingRun) {
  EXPECT_EQ(Write({0, 0, 1, 0}, 32), "00010" "11" "000000" "000000" "0000010" "001" "000");
}

TEST_F(FourTiles, TableAAfterACheapPlanePair) {
  // 21 bits with two zero groups: bitlen 5 < 2 + 6 picks table A after the run.
  EXPECT_EQ(Write({1, 0, 1, 0}, 21 + 3 + 14 + 3),
            "11000000000000" "0000010" "001" "11" "000" "000" "001000" "001");
}

TEST_F(FourTiles, AllMinusWordAndInvalidCodes) {
  EXPECT_EQ(Write({0xAAAAAAAAu, 0, 0, 0}, 37), std::string(30, '0') + "10" + "00011");
  // The AllMinusWord's top bits with another low group: prefix and groups.
  auto codeB = [](uint32_t g) {
    std::string s;
    for (int b = orvo::kCodeTableB[g].length - 1; b >= 0; --b) s += ((orvo::kCodeTableB[g].code >> b) & 1) ? '1' : '0';
    return s;
  };
  EXPECT_EQ(Write({0xAAAAAAA9u, 0, 0, 0}, 26 + 5), "01" + codeB(0x2AA) + codeB(0x2AA) + codeB(0x2A9) + "00011");
  // A trit code 11 in field 15, in the high, middle and low group.
  for (uint32_t u : {0xC0000000u, 0x00300000u, 0x00000C00u, 0x00000003u}) {
    orvo::StoreLE32(area(), u);
    orvo::BitWriter& w = c.StartFrame(52 + 256);
    EXPECT_EQ(orvo::WriteAreaCode(w, area(), 0, shape), orvo::AreaWrite::kInvalid) << std::hex << u;
  }
}

TEST_F(FourTiles, DecodesTheExampleArea) {
  Write({0, 0, 1, 0}, 0);
  c.level(0).planeCategories[0] = 0;
  // Decode the LL_Y area of plane 0 through a LowPass: flags 01 first.
  orvo::BitWriter& w = c.StartFrame(52 + 64);
  w.Put(1, 2);
  orvo::WriteAreaCode(w, area(), 0, shape);
  w.Finish();
  std::memset(area(), 0, 128);
  c.f().tritPlaneCount = 1;
  c.f().currentPlane = c.plane(0);
  orvo::BitReader& r = c.StartReading(8);
  orvo::ReadLowPass(c.c(), r, 0, true);
  for (uint32_t t = 0; t < 4; ++t) EXPECT_EQ(orvo::LoadLE32(area() + 32 * t), t == 2 ? 1u : 0u);
  EXPECT_EQ(r.Position(), 31);
}

TEST(RunCodes, ShortAndLongRuns) {
  CodingHarness c(32, 8, 1);
  for (uint32_t k : {1u, 2u, 3u, 5u, 32767u, 32768u, 40000u, 1u << 20}) {
    orvo::BitWriter& w = c.StartFrame(52 + 64);
    orvo::PutRunCode(w, k);
    w.Finish();
    EXPECT_EQ(Bits(c.payload(), RunBits(k).size()), RunBits(k)) << k;
  }
  orvo::BitWriter& w = c.StartFrame(52 + 64);
  for (uint32_t k : {1u, 2u, 3u, 5u}) orvo::PutRunCode(w, k);
  w.Finish();
  EXPECT_EQ(Bits(c.payload(), 20), "001" "00010" "00011" "0000101");
}

TEST(Passes, AllZeroIntraFrameIsOneZeroWord) {
  CodingHarness c(64, 48, 3);
  std::memset(c.plane(0), 0, c.planeBytes());
  c.f().tritPlaneCount = 0;
  c.f().interMode = 0;
  c.StartFrame(52 + 1024);
  size_t bytes = 0;
  EXPECT_EQ(c.Encode(&bytes), 0u);
  EXPECT_EQ(bytes, 4u);
  EXPECT_EQ(Bits(c.payload(), 32), std::string(32, '0'));
  // The count nibble 15 reads as 16 planes: only empty flags follow.
  EXPECT_EQ(c.Decode(bytes, 1, 16), 0u);
}

// Every level's pass of every plane is told apart by its flags (one area,
// whose AreaCode is a single run of the level's tile count).
TEST(Passes, DetailPassOrderForThreeLevelsAndSevenPlanes) {
  CodingHarness c(32, 16, 3);
  std::memset(c.plane(0), 0, c.planeBytes());
  c.f().tritPlaneCount = 7;
  c.f().interMode = 0;
  for (uint32_t L = 0; L < 3; ++L)
    for (uint32_t p = 0; p < 8; ++p) c.level(L).planeCategories[p] = p < 7 ? 1u << ((L + p) % 6) : 0;
  c.StartFrame(52 + 1024);
  size_t bytes = 0;
  c.Encode(&bytes);
  std::string expected(16, '0');  // eight LowPasses with flags 00
  std::vector<std::pair<int, int>> order;
  for (int i = 6; i >= -3; --i)
    for (int L = 0; L < 3; ++L)
      if (L + i >= 0 && L + i < 7) order.emplace_back(L, L + i);
  ASSERT_GE(order.size(), 6u);
  EXPECT_EQ(order[0], (std::pair<int, int>{0, 6}));
  EXPECT_EQ(order[5], (std::pair<int, int>{2, 6}));
  EXPECT_EQ(order.back(), (std::pair<int, int>{2, 0}));
  for (auto [L, p] : order) {
    const uint32_t flags = c.level(L).planeCategories[p];
    for (int b = 5; b >= 0; --b) expected += ((flags >> b) & 1) ? '1' : '0';
    expected += RunBits(c.level(L).TilesAcross() * c.level(L).RowGroups());
  }
  EXPECT_EQ(Bits(c.payload(), expected.size()), expected);
  EXPECT_EQ(bytes, (expected.size() + 31) / 32 * 4);
}

// Offsets (within a plane) of every PlanePair in the order the payload
// carries them; inter mode leaves out the unchanged detail tiles.
std::vector<size_t> PayloadOrder(CodingHarness& c) {
  const orvo::FrameState& f = c.f();
  std::vector<size_t> order;
  uint8_t* base = c.plane(0);
  auto area = [&](const orvo::Level& l, uint8_t* a, uint32_t p, bool detail) {
    for (uint32_t k = 0; k < l.RowGroups(); ++k)
      for (uint32_t t = 0; t < l.TilesAcross(); ++t) {
        if (detail && f.interMode && !(l.BlockMapRow(k)[t] & (1u << f.changeShift))) continue;
        order.push_back(size_t(a - base) + 32 * (size_t(k) * l.TilesAcross() + t) + 4 * p);
      }
  };
  const orvo::Level& top = c.level(0);
  for (uint32_t n = 8; n-- > 0;)
    for (uint32_t j = 0; j < 2; ++j)
      if ((top.planeCategories[n] >> (6 + j)) & 1) area(top, top.LowArea(base, j), n, false);
  const uint32_t levels = c.c().levels;
  for (int i = int(f.tritPlaneCount) - 1; i >= -int(levels); --i)
    for (uint32_t L = 0; L < levels; ++L) {
      const orvo::Level& l = c.level(L);
      const int p = int(L) + i;
      if (p < 0 || p >= int(f.tritPlaneCount)) continue;
      for (uint32_t j = 0; j < 6; ++j)
        if ((l.planeCategories[p] >> j) & 1) area(l, l.DetailArea(base, j), uint32_t(p), true);
    }
  return order;
}

// Decoded PlanePairs equal the source's up to some point of the payload
// order and are as prepared (`prepared`, usually zero) after it. Returns
// how many matched.
size_t CheckPrefix(const std::vector<size_t>& order, const uint8_t* source, const uint8_t* decoded) {
  size_t k = 0;
  while (k < order.size() && orvo::LoadLE32(source + order[k]) == orvo::LoadLE32(decoded + order[k])) ++k;
  const size_t matched = k;
  for (; k < order.size(); ++k) EXPECT_EQ(orvo::LoadLE32(decoded + order[k]), 0u) << "entry " << k;
  return matched;
}

// Compares every detail and LL area of two planes.
void ExpectSameAreas(CodingHarness& c, const uint8_t* a, const uint8_t* b) {
  uint8_t* base = c.plane(0);
  for (uint32_t L = 0; L < c.c().levels; ++L) {
    const orvo::Level& l = c.level(L);
    const size_t begin = size_t(l.DetailArea(base, 0) - base);
    EXPECT_EQ(0, std::memcmp(a + begin, b + begin, 6 * l.areaBytes)) << "level " << L;
  }
  const size_t ll = size_t(c.level(0).LowArea(base, 0) - base);
  EXPECT_EQ(0, std::memcmp(a + ll, b + ll, 2 * c.level(0).areaBytes));
}

struct Geometry {
  uint32_t width, height, levels, planes;
  double busy, density;
};

class RoundTrip : public ::testing::TestWithParam<Geometry> {};

TEST_P(RoundTrip, WholeAndCutPayloadsDecode) {
  const Geometry g = GetParam();
  CodingHarness c(g.width, g.height, g.levels);
  c.f().interMode = 0;
  c.f().tritPlaneCount = g.planes;
  FillPlanes(c, c.plane(0), g.planes, g.width * 31 + g.height, g.busy, g.density);
  c.StartFrame(52 + 4 * (c.planeBytes() / 4) + 64);
  size_t bytes = 0;
  const uint32_t checksum = c.Encode(&bytes);
  ASSERT_NE(checksum, 0x80000001u);
  std::vector<uint8_t> payload(c.payload(), c.payload() + bytes);
  uint32_t sum = 0;
  for (size_t k = 0; k < bytes; k += 4) sum += orvo::LoadLE32(&payload[k]);
  EXPECT_EQ(checksum, sum & 0x7FFFFFFFu);

  EXPECT_EQ(c.Decode(bytes, 1, g.planes), checksum);
  EXPECT_EQ(c.reader.BytesLoaded(), bytes + 4);
  ExpectSameAreas(c, c.plane(0), c.plane(1));

  // Every whole-word cut: a prefix of the codes, the checksum of the words.
  const std::vector<size_t> order = PayloadOrder(c);
  size_t previous = 0;
  const size_t step = std::max<size_t>(4, bytes / 4 / 200 * 4);
  uint32_t cutSum = 0;
  for (size_t cut = 0; cut <= bytes; cut += 4) {
    if (cut) cutSum += orvo::LoadLE32(&payload[cut - 4]);
    if (cut % step != 0 && cut + 4 <= bytes) continue;
    std::fill(c.payload() + cut, c.payload() + bytes, uint8_t(0x5A));  // bytes past the cut are never read
    EXPECT_EQ(c.Decode(cut, 1, g.planes), cutSum & 0x7FFFFFFFu) << cut;
    const size_t matched = CheckPrefix(order, c.plane(0), c.plane(1));
    EXPECT_GE(matched, previous);
    previous = matched;
    std::copy(payload.begin(), payload.end(), c.payload());
  }
  EXPECT_EQ(previous, order.size());
}

INSTANTIATE_TEST_SUITE_P(Geometries, RoundTrip,
                         ::testing::Values(Geometry{32, 8, 1, 8, 0.3, 0.3}, Geometry{33, 17, 3, 7, 0.5, 0.2},
                                           Geometry{64, 48, 2, 5, 0.05, 0.1}, Geometry{96, 64, 3, 8, 0.9, 0.6},
                                           Geometry{120, 72, 4, 3, 0.02, 0.05}, Geometry{8, 8, 1, 1, 1.0, 1.0}));

TEST(Budget, StopsAfterTheAreaThatPassesItAndDecodesAsAPrefix) {
  CodingHarness c(96, 64, 3);
  c.f().interMode = 0;
  c.f().tritPlaneCount = 8;
  FillPlanes(c, c.plane(0), 8, 5, 0.4, 0.3);
  const size_t capacity = 52 + c.planeBytes();
  c.StartFrame(capacity);
  size_t full = 0;
  c.Encode(&full);
  const std::vector<uint8_t> unlimited(c.payload(), c.payload() + full);
  const std::vector<size_t> order = PayloadOrder(c);
  for (size_t budget : {size_t(52), size_t(53), size_t(60), size_t(200), full / 3 + 52, full / 2 + 52}) {
    c.StartFrame(capacity, budget);
    size_t bytes = 0;
    const uint32_t checksum = c.Encode(&bytes);
    ASSERT_NE(checksum, 0x80000001u);
    EXPECT_LE(bytes, full);
    if (budget <= 55) {
      EXPECT_EQ(bytes, 0u);
    }
    // A prefix of the unlimited bits, then zero padding.
    if (bytes >= 4) {
      EXPECT_EQ(0, std::memcmp(c.payload(), unlimited.data(), bytes - 4)) << budget;
    }
    EXPECT_EQ(c.Decode(bytes, 1, 8), checksum);
    CheckPrefix(order, c.plane(0), c.plane(1));
  }
}

TEST(Capacity, FullBuffersFailInLowPassesAndEndQuietlyInDetailPasses) {
  CodingHarness c(64, 32, 2);
  c.f().interMode = 0;
  c.f().tritPlaneCount = 6;
  FillPlanes(c, c.plane(0), 6, 9, 0.5, 0.4);
  c.StartFrame(52 + c.planeBytes());
  size_t full = 0;
  c.Encode(&full);
  // Bytes of the LowPasses: the position before the first DetailPass.
  size_t lowBits = 0;
  {
    orvo::BitReader& r = c.StartReading(full);
    for (uint32_t n = 8; n-- > 0;) orvo::ReadLowPass(c.c(), r, n, false);
    lowBits = size_t(r.Position());
  }
  const std::vector<size_t> order = PayloadOrder(c);
  for (size_t capacity = 52; capacity <= 52 + full + 8; capacity += 4) {
    c.StartFrame(capacity);
    size_t bytes = 0;
    const uint32_t checksum = c.Encode(&bytes);
    EXPECT_LE(size_t(c.writer.pointer - c.frame.data()), capacity);
    const size_t words = capacity >= 52 ? (capacity - 52) / 4 : 0;
    // The passes may use all words but the last, kept for the flush.
    const bool lowFits = words >= 1 && 32 * (words - 1) > lowBits;
    if (!lowFits) {
      EXPECT_EQ(checksum, 0x80000001u) << capacity;
      continue;
    }
    ASSERT_NE(checksum, 0x80000001u) << capacity;
    EXPECT_EQ(c.Decode(bytes, 1, 6), checksum);
    CheckPrefix(order, c.plane(0), c.plane(1));
  }
}

TEST(Hostile, RandomPayloadsStayInsideTheirPlanes) {
  for (uint32_t levels : {1u, 3u}) {
    CodingHarness c(40, 24, levels);
    std::mt19937 rng(levels);
    std::vector<uint8_t> reference(c.planeBytes());
    for (auto& b : reference) b = uint8_t(rng());
    std::memcpy(c.plane(2), reference.data(), c.planeBytes());
    c.f().referencePlane = c.plane(2);
    for (int round = 0; round < 300; ++round) {
      const size_t bytes = rng() % 600;
      c.StartFrame(52 + bytes + 4);
      for (size_t k = 0; k < bytes; ++k) c.payload()[k] = uint8_t(rng());
      // Zero bursts and dense bursts reach the long runs and the tail rules.
      if (round % 3 == 0) std::fill(c.payload() + bytes / 3, c.payload() + bytes / 2, uint8_t(0));
      if (round % 3 == 1) std::fill(c.payload() + bytes / 3, c.payload() + bytes / 2, uint8_t(0xFF));
      c.f().interMode = uint32_t(round % 2);
      c.f().clearUnchanged = round % 5 == 0;
      c.Decode(bytes, 1, 16);
      EXPECT_LE(c.reader.Position(), c.reader.endBits);
      EXPECT_EQ(0, std::memcmp(c.plane(2), reference.data(), c.planeBytes()));
      // Nothing lands in the reduced-luma region or between the areas.
      const orvo::Level& fine = c.finest();
      const uint8_t* rl = fine.ReducedLuma(c.plane(1)) - 2 * fine.ReducedLumaStride() - 4;
      const uint8_t* rlEnd = fine.DetailArea(c.plane(1), 0);
      EXPECT_TRUE(std::all_of(rl, rlEnd, [](uint8_t b) { return b == 0; }));
    }
  }
}

}  // namespace
