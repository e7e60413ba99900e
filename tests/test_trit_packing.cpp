// SPDX-License-Identifier: BSD-2-Clause
// Trit codes, the tile layout of the packed planes, the plane masks and the
// row-group sequence of the packing with its ReducedLuma guard rows.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "api/handle.h"
#include "common/bytes.h"
#include "dsp/trit_tiles.h"
#include "encoder/forward_transform.h"
#include "orvo/orvo.h"
#include "support/test_frames.h"

namespace {

using orvo_test::HostPicture;
using orvo_test::MakeHeader;

uint16_t TritCode(int16_t x, bool shift = false) {
  int16_t lanes[8] = {x, 0, 0, 0, 0, 0, 0, 0};
  uint16_t codes[8];
  orvo::dsp::TritCodes(lanes, shift, codes);
  return codes[0];
}

int DecodeTrits(uint16_t code, bool& valid) {
  int value = 0, weight = 1;
  for (int t = 0; t < 8; ++t, weight *= 3) {
    const uint32_t f = (code >> (2 * t)) & 3u;
    if (f == 3) valid = false;
    value += f == 1 ? weight : f == 2 ? -weight : 0;
  }
  return value;
}

TEST(TritCode, Table) {
  struct Row {
    int16_t x;
    bool shift;
    uint16_t code;
  };
  for (const Row& r : {Row{0, false, 0x0000}, Row{1, false, 0x0001}, Row{-1, false, 0x0002}, Row{2, false, 0x0006},
                       Row{8, false, 0x0012}, Row{-4, false, 0x000A}, Row{3280, false, 0x5555},
                       Row{-3280, false, 0xAAAA}, Row{1, true, 0x0004}, Row{3281, false, 0xAAAA}})
    EXPECT_EQ(TritCode(r.x, r.shift), r.code) << r.x << (r.shift ? " shifted" : "");
}

// Every value decodes to itself within -3280..3280 and to its balanced
// residue modulo 6561 (with the sign of x) outside.
TEST(TritCode, EveryValueDecodesToItsBalancedResidue) {
  for (int x = -32767; x <= 32767; ++x) {
    bool valid = true;
    const int got = DecodeTrits(TritCode(int16_t(x)), valid);
    const int magnitude = ((x < 0 ? -x : x) + 3280) % 6561 - 3280;
    ASSERT_TRUE(valid) << x;
    ASSERT_EQ(got, x < 0 ? -magnitude : magnitude) << x;
  }
}

TEST(TritCode, TransposeGathersOnePlanePerWord) {
  const int16_t x[8] = {1, -1, 3, 0, -9, 4, 3280, 0};
  uint16_t codes[8], words[8];
  orvo::dsp::TritCodes(x, false, codes);
  orvo::dsp::TransposeTrits(codes, words);
  for (int p = 0; p < 8; ++p)
    for (int i = 0; i < 8; ++i) EXPECT_EQ((words[p] >> (2 * i)) & 3u, (codes[i] >> (2 * p)) & 3u) << p << " " << i;
  EXPECT_EQ(words[0], 0x1409u);  // +1 (lane 0), -1 (lane 1), +1 (lane 5), +1 (lane 6)
}

struct Session {
  OrvoCodec* codec;
  Session(uint32_t w, uint32_t h, uint32_t levels, uint32_t format) {
    FrameHeader open = MakeHeader(w, h, levels, format);
    codec = DLL_OrvoCodecOpen(&open, 0);
  }
  ~Session() { DLL_OrvoCodecClose(codec); }
  orvo::CodecContext& context() { return orvo::ContextOf(codec); }
  uint8_t* plane() { return context().frame.currentPlane; }
  uint32_t Transform(HostPicture& pic) { return orvo::TransformPicture(context(), pic.Desc()); }
};

TEST(PlaneMask, EmptyPictureUsesNoPlane) {
  Session s(32, 16, 3, ORVO_FORMAT_422);
  HostPicture pic(32, 16, ORVO_FORMAT_422);
  EXPECT_EQ(s.Transform(pic), 0u);
}

// One sample of 1 at (0, 0) on one level: LL(0, 0) = 1 alone, plane 0 only.
TEST(PlaneMask, SingleLevelPlaneZeroOnly) {
  Session s(16, 8, 1, ORVO_FORMAT_GREY);
  HostPicture pic(16, 8, ORVO_FORMAT_GREY);
  pic.Y(0, 0) = 129;
  EXPECT_EQ(s.Transform(pic), 1u);
  const orvo::Level& l = s.context().level[0];
  EXPECT_EQ(l.categoryMasks[orvo::kLL_Y], 1u);
  EXPECT_EQ(l.planeCategories[0], 1u << orvo::kLL_Y);
  // LL_Y tile 0, plane 0, first word: +1 in field 0.
  EXPECT_EQ(orvo::LoadLE16(l.LowArea(s.plane(), 0)), 0x0001u);
}

// One sample of 1 at (1, 1) on two levels: the finest level's HL, LH and HH
// coefficient (0, 0) is 1 and lands in plane 1 there; the coarsest level's
// LL(0, 0) is 1 in plane 0.
TEST(PlaneMask, FinestLevelIsStoredOnePlaneHigher) {
  Session s(16, 8, 2, ORVO_FORMAT_GREY);
  HostPicture pic(16, 8, ORVO_FORMAT_GREY);
  pic.Y(1, 1) = 129;
  EXPECT_EQ(s.Transform(pic), 3u);
  const orvo::Level& coarse = s.context().level[0];
  const orvo::Level& fine = s.context().level[1];
  for (uint32_t j = 0; j < 8; ++j) {
    EXPECT_EQ(fine.categoryMasks[j], j < 3 ? 2u : 0u) << j;
    EXPECT_EQ(coarse.categoryMasks[j], j == orvo::kLL_Y ? 1u : 0u) << j;
  }
  EXPECT_EQ(fine.planeCategories[0], 0u);
  EXPECT_EQ(fine.planeCategories[1], 7u);
  EXPECT_EQ(coarse.planeCategories[0], 1u << orvo::kLL_Y);
  // HH_Y tile 0: plane 0 words empty, plane 1 first word +1 in field 0.
  const uint8_t* hh = fine.DetailArea(s.plane(), orvo::kHH_Y);
  EXPECT_EQ(orvo::LoadLE32(hh), 0u);
  EXPECT_EQ(orvo::LoadLE16(hh + 4), 0x0001u);
}

// Two levels, 32 by 12: the finest level packs group 0 at counter 2, group 1
// at counter 3 (zeroing ReducedLuma guard rows 8 to 11) and again at counter
// 4 (same bytes, no zeroing); counter 5 (group 2) changes nothing.
TEST(PackingSequence, TwoLevels32By12) {
  Session s(32, 12, 2, ORVO_FORMAT_422);
  HostPicture pic(32, 12, ORVO_FORMAT_422);
  orvo_test::FillRandom(pic, 9);
  orvo::ForwardTransform t(s.context(), pic.Desc());
  orvo::Level& fine = s.context().level[1];
  const size_t planeBytes = s.context().memory.planeBytes;
  uint8_t* plane = s.plane();
  // Packed bytes never contain a field 11, so 0xEE marks bytes not written.
  std::memset(plane, 0xEE, planeBytes);
  const size_t group = 16 * size_t(fine.Blocks());
  const size_t stride = fine.ReducedLumaStride();
  uint8_t* luma = fine.ReducedLuma(plane);
  auto written = [&](const uint8_t* p, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
      if (p[i] == 0xEE) return false;
    return true;
  };
  auto untouched = [&](const uint8_t* p, size_t bytes) {
    for (size_t i = 0; i < bytes; ++i)
      if (p[i] != 0xEE) return false;
    return true;
  };
  auto groupState = [&](size_t k, bool packed) {
    for (uint32_t j = 0; j < 6; ++j) {
      const uint8_t* g = fine.DetailArea(plane, j) + group * k;
      if (packed ? !written(g, group) : !untouched(g, group)) return false;
    }
    return true;
  };
  auto zeroRows = [&](size_t first) {
    for (size_t r = first; r < first + 4; ++r)
      for (size_t i = 0; i < 16; ++i)
        if (luma[stride * r + i] != 0) return false;
    return true;
  };

  t.Step(1);
  t.Step(1);
  EXPECT_EQ(fine.rowCounter, 1);
  EXPECT_TRUE(groupState(0, false));
  t.Step(1);  // counter 2
  EXPECT_TRUE(groupState(0, true));
  EXPECT_TRUE(groupState(1, false));
  EXPECT_TRUE(untouched(luma + 4 * stride, 4 * stride));
  t.Step(1);  // counter 3
  EXPECT_TRUE(groupState(1, true));
  EXPECT_TRUE(zeroRows(8));
  // The spare bytes of each row and the margin before the data stay unwritten.
  for (size_t r = 0; r < 12; ++r) EXPECT_TRUE(untouched(luma + stride * r + 16, 4)) << r;
  EXPECT_TRUE(untouched(plane + 4 * (fine.reducedLumaOffset) - 2 * stride - 4, 2 * stride + 4));

  for (size_t r = 8; r < 12; ++r) std::memset(luma + stride * r, 0xEE, 16);
  std::vector<uint8_t> before(plane, plane + planeBytes);
  t.Step(1);  // counter 4: group 1 again, same bytes, no zeroing
  EXPECT_EQ(std::memcmp(before.data(), plane, planeBytes), 0);
  t.Step(1);  // counter 5: group 2 does not exist
  EXPECT_EQ(std::memcmp(before.data(), plane, planeBytes), 0);
}

// A picture of constant bytes: every detail coefficient is 0 and every
// ReducedLuma sample of the real rows is the byte minus 128.
TEST(PackingSequence, ReducedLumaOfAConstantPicture) {
  Session s(40, 12, 2, ORVO_FORMAT_420);
  HostPicture pic(40, 12, ORVO_FORMAT_420, false, 0, 200);
  s.Transform(pic);
  const orvo::Level& fine = s.context().level[1];
  for (uint16_t m : fine.categoryMasks) EXPECT_EQ(m, 0u);
  const uint8_t* luma = fine.ReducedLuma(s.plane());
  for (size_t r = 0; r < 6; ++r)
    for (size_t i = 0; i < 4 * fine.TilesAcross(); ++i) ASSERT_EQ(int8_t(luma[fine.ReducedLumaStride() * r + i]), 72);
}

}  // namespace
