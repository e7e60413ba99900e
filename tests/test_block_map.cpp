// SPDX-License-Identifier: BSD-2-Clause
// Inter-frame block maps: change grades from ReducedLuma, the coarser maps,
// the map code, and inter frames coded and decoded against a reference.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "coding/block_map.h"
#include "support/coding_harness.h"

using orvo_test::CodingHarness;
using orvo_test::FillPlanes;

namespace {

// Sets up an inter frame with plane 0 as the current picture and plane 1 as its reference. Both
// start zeroed, so every sample difference is 0 until a test changes one through Luma. A test then
// grades the tiles or fills the finest map by hand, codes it with WriteMap and reads it back
// through the same harness, whose levels hold a single set of maps that reading overwrites.
struct InterFrame {
  CodingHarness c;
  InterFrame(uint32_t w, uint32_t h, uint32_t levels, uint32_t shift = 5) : c(w, h, levels) {
    c.f().currentPlane = c.plane(0);
    c.f().referencePlane = c.plane(1);
    std::memset(c.plane(0), 0, c.planeBytes());
    std::memset(c.plane(1), 0, c.planeBytes());
    c.f().interMode = 1;
    c.f().changeShift = shift;
  }
  orvo::Level& fine() { return c.finest(); }
  orvo::Level& top() { return c.level(0); }
  // Samples are signed bytes, and the returned reference lets a test write them in place.
  int8_t& Luma(uint32_t plane, uint32_t row, uint32_t col) {
    return reinterpret_cast<int8_t*>(fine().ReducedLuma(c.plane(plane)))[fine().ReducedLumaStride() * row + col];
  }
  uint8_t Map(const orvo::Level& l, uint32_t k, uint32_t t) { return l.BlockMapRow(k)[t]; }
  // With true the finest map is computed from the luma of both planes. With false it is taken as
  // it stands and only the coarser maps are derived.
  void Grade() { orvo::BuildBlockMaps(c.c(), true); }
  // Codes the finest map as the encoder does.
  orvo::BitWriter& WriteMap(size_t capacity) {
    // The writer is returned unfinished, so the caller has to call Finish before looking at
    // payload bytes; until then the last bits are still pending.
    orvo::BitWriter& w = c.StartFrame(capacity);
    orvo::WriteBlockMap(c.c(), w, c.c().levels - 1, orvo::ChangedBit(c.f().changeShift));
    return w;
  }
};

TEST(BlockMap, AllChangedSmallPictureStartsWith0x88) {
  InterFrame f(32, 16, 1);
  for (uint32_t r = 0; r < 8; ++r)
    for (uint32_t x = 0; x < 16; ++x) f.Luma(0, r, x) = 100;
  f.Grade();
  for (uint32_t k = 0; k < 2; ++k)
    for (uint32_t t = 0; t < 4; ++t) EXPECT_EQ(f.Map(f.top(), k, t), 127);
  orvo::BitWriter& w = f.WriteMap(52 + 64);
  w.Finish();
  // The picture has 4 x 2 tiles, all changed. A first bit 1 gives the state of the first tile and
  // the run of 8 follows as 0001000, together 10001000.
  EXPECT_EQ(f.c.payload()[0], 0x88);
  EXPECT_EQ(w.pointer - f.c.payload(), 4);
}

TEST(BlockMap, ChangedFromTwoToTheShift) {
  for (uint32_t shift = 0; shift <= 6; ++shift) {
    // The deltas are the threshold, one less, and the negative threshold. For shift 6 they are 64,
    // 63 and -64; 63 gives grade 63, whose bit 6 is clear, so it counts as unchanged.
    for (int delta : {1 << shift, (1 << shift) - 1, -(1 << shift)}) {
      InterFrame f(32, 16, 1, shift);
      f.Luma(1, 5, 5) = 20;
      f.Luma(0, 5, 5) = int8_t(20 + delta);
      f.Grade();
      const bool changed = (f.Map(f.top(), 0, 0) >> shift) & 1;
      EXPECT_EQ(changed, std::abs(delta) >= (1 << shift)) << shift << " " << delta;
      // Row 5, column 5 lies in the window (two-sample border) of tiles
      // (0,0), (0,1), (1,0), (1,1), not in that of (0,2).
      EXPECT_EQ(f.Map(f.top(), 1, 1), f.Map(f.top(), 0, 0));
      // A tile covers 4 x 4 reduced samples. Tile (0,2) starts at column 8 and its border reaches
      // back to column 6, so column 5 stays outside.
      EXPECT_EQ(f.Map(f.top(), 0, 2), 0);
    }
  }
}

TEST(BlockMap, DifferencesSaturate) {
  const struct {
    int8_t current, reference;
    // The grade has all bits set up to the top bit of the absolute difference, at most 127: 9
    // needs four bits and gives 15, 40 needs six and gives 63. In the first case the difference is
    // 255; wrapped to a signed byte it would be -1 and look almost unchanged.
    uint8_t grade;
  } cases[] = {{127, -128, 127}, {-128, 127, 127}, {-128, 0, 127}, {0, 0, 0}, {3, 0, 3}, {-9, 0, 15}, {40, 0, 63}};
  for (const auto& k : cases) {
    InterFrame f(16, 8, 1);
    f.Luma(0, 0, 0) = k.current;
    f.Luma(1, 0, 0) = k.reference;
    f.Grade();
    EXPECT_EQ(f.Map(f.top(), 0, 0), k.grade) << int(k.current) << " " << int(k.reference);
  }
}

TEST(BlockMap, CoarserMapsTakeTheMaximumAndPadWithZeros) {
  InterFrame f(40, 24, 3);  // tiles 5x3, 3x2, 2x1
  orvo::Level& fine = f.fine();
  orvo::Level& mid = f.c.level(1);
  orvo::Level& top = f.c.level(0);
  ASSERT_EQ(fine.TilesAcross(), 5u);
  ASSERT_EQ(mid.TilesAcross(), 3u);
  // The 0xEE filling proves that the padding bytes and the guard row are really written as zeros
  // and were not zero by chance.
  std::memset(mid.blockMap, 0xEE, mid.BlockMapStride() * 2);
  std::memset(top.blockMap, 0xEE, top.BlockMapStride() * 2);
  const uint8_t finest[3][5] = {{0, 1, 0, 0, 3}, {7, 0, 0, 15, 0}, {0, 0, 0, 0, 31}};
  for (uint32_t k = 0; k < 3; ++k)
    for (uint32_t t = 0; t < 5; ++t) fine.BlockMapRow(k)[t] = finest[k][t];
  orvo::BuildBlockMaps(f.c.c(), false);
  // Each entry is the maximum of up to 2 x 2 finer tiles. The first is max(0, 1, 7, 0) = 7; the
  // last column has only one finer column beneath it, so 3 and 0 give 3.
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
  orvo::Level& fine = f.fine();
  std::mt19937 rng(3);
  for (int round = 0; round < 50; ++round) {
    std::vector<uint8_t> grades;
    for (uint32_t k = 0; k < 5; ++k)
      for (uint32_t t = 0; t < 9; ++t) {
        // This yields one of the eight possible grades 0, 1, 3, 7, 15, 31, 63 and 127.
        const uint8_t g = uint8_t((1u << (rng() % 8)) - 1);
        const uint8_t chosen = round % 3 == 0 ? uint8_t(rng() % 2 ? 127 : 0) : g;
        fine.BlockMapRow(k)[t] = chosen;
        grades.push_back(chosen);
      }
    orvo::BitWriter& w = f.WriteMap(52 + 256);
    w.Finish();
    const size_t bytes = size_t(w.pointer - f.c.payload());
    std::memset(fine.blockMap, 0x33, fine.BlockMapStride() * 5);
    orvo::BitReader& r = f.c.StartReading(bytes);
    // Only the bit for the change shift, here 5, is carried by the code, so the grade itself is
    // lost: 31 comes back as 0 and 63 as 0x7F.
    orvo::ReadBlockMap(f.c.c(), r);
    EXPECT_EQ(r.Checksum(), w.Checksum());
    for (uint32_t k = 0; k < 5; ++k)
      for (uint32_t t = 0; t < 9; ++t)
        EXPECT_EQ(f.Map(fine, k, t), (grades[9 * k + t] >> 5) & 1 ? 0x7F : 0) << round;
  }
  // No data at all: the map keeps its bytes.
  std::memset(fine.blockMap, 0x55, fine.BlockMapStride() * 5);
  orvo::BitReader& r = f.c.StartReading(0);
  orvo::ReadBlockMap(f.c.c(), r);
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(f.Map(fine, 4, 8), 0x55);
}

TEST(BlockMap, RunsOfSixtyFiveThousandTilesUseTwoPartCodes) {
  InterFrame f(2048, 2048, 1, 0);  // 256 x 256 tiles
  orvo::Level& l = f.top();
  for (uint8_t first : {uint8_t(0), uint8_t(1)}) {
    std::memset(l.blockMap, 0, l.BlockMapStride() * 256);
    l.blockMap[0] = first;  // 1 then 65535, or 0 then 65536
    orvo::BitWriter& w = f.WriteMap(52 + 64);
    w.Finish();
    // One bit gives the first state. A run of 1 takes 1 bit, 65535 takes 31 and 65536 takes 33,
    // which is more than a single 32-bit write can hold.
    const size_t bits = first ? 1 + 1 + 31 : 1 + 33;
    const size_t bytes = size_t(w.pointer - f.c.payload());
    EXPECT_EQ(bytes, (bits + 31) / 32 * 4);
    std::memset(l.blockMap, 0x44, l.BlockMapStride() * 256);
    orvo::BitReader& r = f.c.StartReading(bytes);
    orvo::ReadBlockMap(f.c.c(), r);
    EXPECT_EQ(r.Position(), int64_t(bits));
    EXPECT_EQ(l.blockMap[0], first ? 0x7F : 0);
    EXPECT_EQ(l.BlockMapRow(255)[255], 0);
  }
}

// Detail tiles of unchanged blocks come from the reference; LL in full.
TEST(InterFrames, CodeChangedTilesOnlyAndCopyTheRest) {
  for (uint32_t option : {0u, 1u}) {
    InterFrame f(96, 48, 3);
    f.c.f().tritPlaneCount = 6;
    FillPlanes(f.c, f.c.plane(1), 8, 11, 0.6, 0.4);  // the reference
    FillPlanes(f.c, f.c.plane(0), 6, 12, 0.4, 0.3);  // the current frame
    // Change the luma around two finest tiles.
    f.Luma(0, 2, 2) = 90;
    f.Luma(0, 13, 30) = -70;
    f.c.StartFrame(52 + f.c.planeBytes());
    size_t bytes = 0;
    const uint32_t checksum = f.c.Encode(&bytes);
    // Decoding writes into the same maps, so the encoder's grades have to be saved first.
    std::vector<uint8_t> mapsAfterEncode[3];
    for (uint32_t L = 0; L < 3; ++L) {
      const orvo::Level& l = f.c.level(L);
      mapsAfterEncode[L].assign(l.blockMap, l.blockMap + l.BlockMapStride() * l.RowGroups());
    }
    f.c.f().clearUnchanged = option != 0;
    EXPECT_EQ(f.c.Decode(bytes, 3, 6), checksum);
    uint8_t* const* planes = f.c.c().memory.planes;
    for (uint32_t L = 0; L < 3; ++L) {
      const orvo::Level& l = f.c.level(L);
      for (uint32_t k = 0; k < l.RowGroups(); ++k)
        for (uint32_t t = 0; t < l.TilesAcross(); ++t) {
          const bool changed = (mapsAfterEncode[L][l.BlockMapStride() * k + t] >> 5) & 1;
          // Only changed or unchanged can be compared, since the decoded maps no longer hold the
          // grades.
          EXPECT_EQ(f.Map(l, k, t) != 0, changed);
          for (uint32_t j = 0; j < 6; ++j) {
            // The offset counts from the start of a plane and so fits all three planes. Tiles are
            // 32 bytes in row order: with 12 across, row 1, tile 2 lies 32 * 14 = 448 bytes into
            // its area.
            const size_t at = size_t(l.DetailArea(planes[0], j) - planes[0]) + 32 * (k * l.TilesAcross() + t);
            const uint8_t* want = changed ? planes[0] + at : planes[1] + at;
            static const uint8_t zero[32] = {};
            // With clearUnchanged set, unchanged tiles must come out as zeros and not as the
            // reference's bytes.
            if (!changed && option) want = zero;
            EXPECT_EQ(0, std::memcmp(planes[3] + at, want, 32)) << L << " " << k << " " << t << " " << j;
          }
        }
    }
    // The two LL areas must equal the current plane throughout, whatever the maps say about their
    // tiles.
    const size_t ll = size_t(f.top().LowArea(planes[0], 0) - planes[0]);
    EXPECT_EQ(0, std::memcmp(planes[3] + ll, planes[0] + ll, 2 * f.top().areaBytes));
  }
}

}  // namespace
