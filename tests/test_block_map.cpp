// Inter-frame block maps: change grades from ReducedLuma, the coarser maps,
// the map code, and inter frames coded and decoded against a reference.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/coding_harness.h"

using orvo_test::CodingHarness;
using orvo_test::FillPlanes;

namespace {

struct InterFrame {
  CodingHarness c;
  InterFrame(uint32_t w, uint32_t h, uint32_t levels, uint32_t shift = 5) : c(w, h, levels) {
    orvo::TVideo& v = c.v();
    v.currentPlane = v.planes[0];
    v.referencePlane = v.planes[1];
    std::memset(v.planes[0], 0, v.planeBytes);
    std::memset(v.planes[1], 0, v.planeBytes);
    v.interMode = 1;
    v.changeShift = shift;
  }
  orvo::TCom3& fine() { return c.finest(); }
  int8_t& Luma(uint32_t plane, uint32_t row, uint32_t col) {
    return reinterpret_cast<int8_t*>(fine().ReducedLuma(c.v().planes[plane]))[fine().ReducedLumaStride() * row + col];
  }
  uint8_t Map(orvo::TCom3& l, uint32_t k, uint32_t t) { return l.GetBlockMap()[l.BlockMapStride() * k + t]; }
};

TEST(BlockMap, AllChangedSmallPictureStartsWith0x88) {
  InterFrame f(32, 16, 1);
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t x = 0; x < 16; ++x) f.Luma(0, r, x) = 100;
  orvo::TVideo& v = f.c.v();
  f.c.StartFrame(52 + 64);
  v.StartWriting();
  v.chain->BuildBlockMaps(true);
  for (uint32_t k = 0; k < 2; ++k)
    for (uint32_t t = 0; t < 4; ++t) EXPECT_EQ(f.Map(*v.chain, k, t), 127);
  v.chain->EncodeBlockMap();
  v.FinishWriting();
  EXPECT_EQ(f.c.payload()[0], 0x88);
  EXPECT_EQ(v.bitPointer - v.payloadBegin, 4);
}

TEST(BlockMap, ChangedFromTwoToTheShift) {
  for (uint32_t shift = 0; shift <= 6; ++shift) {
    for (int delta : {1 << shift, (1 << shift) - 1, -(1 << shift)}) {
      InterFrame f(32, 16, 1, shift);
      f.Luma(1, 5, 5) = 20;
      f.Luma(0, 5, 5) = int8_t(20 + delta);
      f.c.v().chain->BuildBlockMaps(true);
      const bool changed = (f.Map(*f.c.v().chain, 0, 0) >> shift) & 1;
      EXPECT_EQ(changed, std::abs(delta) >= (1 << shift)) << shift << " " << delta;
      // Row 5, column 5 lies in the window (two-sample border) of tiles
      // (0,0), (0,1), (1,0), (1,1), not in that of (0,2).
      EXPECT_EQ(f.Map(*f.c.v().chain, 1, 1), f.Map(*f.c.v().chain, 0, 0));
      EXPECT_EQ(f.Map(*f.c.v().chain, 0, 2), 0);
    }
  }
}

TEST(BlockMap, DifferencesSaturate) {
  const struct {
    int8_t current, reference;
    uint8_t grade;
  } cases[] = {{127, -128, 127}, {-128, 127, 127}, {-128, 0, 127}, {0, 0, 0}, {3, 0, 3}, {-9, 0, 15}, {40, 0, 63}};
  for (const auto& k : cases) {
    InterFrame f(16, 8, 1);
    f.Luma(0, 0, 0) = k.current;
    f.Luma(1, 0, 0) = k.reference;
    f.c.v().chain->BuildBlockMaps(true);
    EXPECT_EQ(f.Map(*f.c.v().chain, 0, 0), k.grade) << int(k.current) << " " << int(k.reference);
  }
}

TEST(BlockMap, CoarserMapsTakeTheMaximumAndPadWithZeros) {
  InterFrame f(40, 24, 3);  // tiles 5x3, 3x2, 2x1
  orvo::TCom3& fine = f.fine();
  orvo::TCom3& mid = f.c.level(1);
  orvo::TCom3& top = f.c.level(0);
  ASSERT_EQ(fine.TilesAcross(), 5u);
  ASSERT_EQ(mid.TilesAcross(), 3u);
  std::memset(mid.GetBlockMap(), 0xEE, mid.BlockMapStride() * 2);
  std::memset(top.GetBlockMap(), 0xEE, top.BlockMapStride() * 2);
  const uint8_t finest[3][5] = {{0, 1, 0, 0, 3}, {7, 0, 0, 15, 0}, {0, 0, 0, 0, 31}};
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t t = 0; t < 5; ++t) fine.GetBlockMap()[fine.BlockMapStride() * k + t] = finest[k][t];
  f.c.v().chain->BuildBlockMaps(false);
  const uint8_t middle[2][3] = {{7, 15, 3}, {0, 0, 31}};
  for (uint32_t k = 0; k < 2; ++k)
    for (uint32_t t = 0; t < 3; ++t) EXPECT_EQ(f.Map(mid, k, t), middle[k][t]) << k << t;
  EXPECT_EQ(f.Map(mid, 0, 3), 0);  // padding byte
  EXPECT_EQ(f.Map(mid, 1, 3), 0);
  EXPECT_EQ(f.Map(top, 0, 0), 15);
  EXPECT_EQ(f.Map(top, 0, 1), 31);
  EXPECT_EQ(f.Map(top, 1, 0), 0);  // guard row
  EXPECT_EQ(f.Map(top, 1, 1), 0);
}

TEST(BlockMap, CodeRoundTripsAndStopsAtTheEndOfTheData) {
  InterFrame f(72, 40, 2);  // 9x5 finest tiles
  orvo::TCom3& fine = f.fine();
  orvo::TVideo& v = f.c.v();
  std::mt19937 rng(3);
  for (int round = 0; round < 50; ++round) {
    std::vector<uint8_t> grades;
    for (uint32_t k = 0; k < 5; ++k)
      for (uint32_t t = 0; t < 9; ++t) {
        const uint8_t g = uint8_t((1u << (rng() % 8)) - 1);
        const uint8_t chosen = round % 3 == 0 ? uint8_t(rng() % 2 ? 127 : 0) : g;
        fine.GetBlockMap()[fine.BlockMapStride() * k + t] = chosen;
        grades.push_back(chosen);
      }
    f.c.StartFrame(52 + 256);
    v.StartWriting();
    const uint32_t sum = v.chain->EncodeBlockMap();
    const uint32_t flush = v.FinishWriting();
    const size_t bytes = size_t(v.bitPointer - v.payloadBegin);
    std::memset(fine.GetBlockMap(), 0x33, fine.BlockMapStride() * 5);
    v.readLimit = v.payloadBegin + bytes;
    v.payloadEnd = v.payloadBegin + bytes + 4;
    uint32_t read = v.StartReading();
    read += v.chain->DecodeBlockMap();
    EXPECT_EQ((read + v.FinishReading()) & 0x7FFFFFFFu, (sum + flush) & 0x7FFFFFFFu);
    for (uint32_t k = 0; k < 5; ++k)
      for (uint32_t t = 0; t < 9; ++t)
        EXPECT_EQ(f.Map(fine, k, t), (grades[9 * k + t] >> 5) & 1 ? 0x7F : 0) << round;
  }
  // No data at all: the map keeps its bytes.
  std::memset(fine.GetBlockMap(), 0x55, fine.BlockMapStride() * 5);
  v.readLimit = v.payloadBegin;
  v.payloadEnd = v.payloadBegin + 4;
  v.StartReading();
  v.chain->DecodeBlockMap();
  EXPECT_TRUE(v.readEnded);
  EXPECT_EQ(f.Map(fine, 4, 8), 0x55);
}

TEST(BlockMap, RunsOfSixtyFiveThousandTilesUseTwoPartCodes) {
  InterFrame f(2048, 2048, 1, 0);  // 256 x 256 tiles
  orvo::TCom3& l = *f.c.v().chain;
  orvo::TVideo& v = f.c.v();
  for (uint8_t first : {uint8_t(0), uint8_t(1)}) {
    std::memset(l.GetBlockMap(), 0, l.BlockMapStride() * 256);
    l.GetBlockMap()[0] = first;  // 1 then 65535, or 0 then 65536
    f.c.StartFrame(52 + 64);
    v.StartWriting();
    v.chain->EncodeBlockMap();
    v.FinishWriting();
    const size_t bits = first ? 1 + 1 + 31 : 1 + 33;
    EXPECT_EQ(size_t(v.bitPointer - v.payloadBegin), (bits + 31) / 32 * 4);
    std::memset(l.GetBlockMap(), 0x44, l.BlockMapStride() * 256);
    v.readLimit = v.bitPointer;
    v.payloadEnd = v.bitPointer + 4;
    v.StartReading();
    v.chain->DecodeBlockMap();
    EXPECT_EQ(v.ReadPosition(), int64_t(bits));
    EXPECT_EQ(l.GetBlockMap()[0], first ? 0x7F : 0);
    EXPECT_EQ(l.GetBlockMap()[l.BlockMapStride() * 255 + 255], 0);
  }
}

// Detail tiles of unchanged blocks come from the reference; LL in full.
TEST(InterFrames, CodeChangedTilesOnlyAndCopyTheRest) {
  for (uint32_t option : {0u, 1u}) {
    InterFrame f(96, 48, 3);
    orvo::TVideo& v = f.c.v();
    v.tritPlaneCount = 6;
    FillPlanes(f.c, v.planes[1], 8, 11, 0.6, 0.4);  // the reference
    FillPlanes(f.c, v.planes[0], 6, 12, 0.4, 0.3);  // the current frame
    // Change the luma around two finest tiles.
    f.Luma(0, 2, 2) = 90;
    f.Luma(0, 13, 30) = -70;
    f.c.StartFrame(52 + v.planeBytes);
    size_t bytes = 0;
    const uint32_t checksum = f.c.Encode(&bytes);
    std::vector<uint8_t> mapsAfterEncode[3];
    for (uint32_t L = 0; L < 3; ++L) {
      orvo::TCom3& l = f.c.level(L);
      mapsAfterEncode[L].assign(l.GetBlockMap(), l.GetBlockMap() + l.BlockMapStride() * l.RowGroups());
    }
    v.decodeOption = option;
    EXPECT_EQ(f.c.Decode(bytes, 3, 6), checksum);
    for (uint32_t L = 0; L < 3; ++L) {
      orvo::TCom3& l = f.c.level(L);
      for (uint32_t k = 0; k < l.RowGroups(); ++k)
        for (uint32_t t = 0; t < l.TilesAcross(); ++t) {
          const bool changed = (mapsAfterEncode[L][l.BlockMapStride() * k + t] >> 5) & 1;
          EXPECT_EQ(f.Map(l, k, t) != 0, changed);
          for (uint32_t j = 0; j < 6; ++j) {
            const size_t at = size_t(l.DetailArea(v.planes[0], j) - v.planes[0]) + 32 * (k * l.TilesAcross() + t);
            const uint8_t* want = changed ? v.planes[0] + at : v.planes[1] + at;
            static const uint8_t zero[32] = {};
            if (!changed && option) want = zero;
            EXPECT_EQ(0, std::memcmp(v.planes[3] + at, want, 32)) << L << " " << k << " " << t << " " << j;
          }
        }
    }
    const size_t ll = size_t(v.chain->LowArea(v.planes[0], 0) - v.planes[0]);
    EXPECT_EQ(0, std::memcmp(v.planes[3] + ll, v.planes[0] + ll, 2 * v.chain->areaBytes));
  }
}

}  // namespace
