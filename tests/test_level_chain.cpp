// SPDX-License-Identifier: BSD-2-Clause
// The levels of a context: level sizes, the plane and row plans, and the
// handle's pitch, level count and reference slots.
#include <gtest/gtest.h>

#include <vector>

#include "api/handle.h"
#include "orvo/orvo.h"
#include "support/test_frames.h"

using orvo_test::MakeHeader;

namespace {

// Holds one codec handle for the length of a test. A refused open leaves codec null, so tests
// assert on it before calling context(). The header is taken by value, so each test can pass a
// temporary.
struct Opened {
  OrvoCodec* codec;
  explicit Opened(FrameHeader h, uint32_t pitch = 0) : codec(DLL_OrvoCodecOpen(&h, pitch)) {}
  ~Opened() { DLL_OrvoCodecClose(codec); }
  orvo::CodecContext& context() { return orvo::ContextOf(codec); }
};

std::vector<std::pair<uint32_t, uint32_t>> Sizes(orvo::CodecContext& c) {
  std::vector<std::pair<uint32_t, uint32_t>> sizes;  // finest first
  // level[0] is the coarsest level; inserting each size at the front turns the list around.
  for (uint32_t i = 0; i < c.levels; ++i) sizes.insert(sizes.begin(), {c.level[i].width, c.level[i].height});
  return sizes;
}

TEST(LevelChain, SizesHalveUpward) {
  using S = std::vector<std::pair<uint32_t, uint32_t>>;
  Opened a(MakeHeader(640, 360, 4, 0x00));
  ASSERT_NE(a.codec, nullptr);
  EXPECT_EQ(Sizes(a.context()), (S{{640, 360}, {320, 180}, {160, 90}, {80, 45}}));
  Opened b(MakeHeader(33, 17, 3, 0x10));
  // Odd sizes round up when halved: 33 gives 17, then 9, and 17 gives 9, then 5.
  EXPECT_EQ(Sizes(b.context()), (S{{33, 17}, {17, 9}, {9, 5}}));
  for (uint32_t i = 0; i < 3; ++i) EXPECT_EQ(b.context().level[i].index, i);
}

TEST(LevelChain, ZeroAndOneLevelAreOneLevel) {
  for (uint32_t levels : {0u, 1u}) {
    Opened o(MakeHeader(64, 32, levels, 0x00));
    ASSERT_NE(o.codec, nullptr);
    EXPECT_EQ(o.context().levels, 1u);
    EXPECT_EQ(o.context().Finest().width, 64u);
  }
}

TEST(LevelChain, PlanOfA32By12SingleLevel) {
  Opened o(MakeHeader(32, 12, 1, 0x00));
  ASSERT_NE(o.codec, nullptr);
  const orvo::Level& l = o.context().level[0];
  EXPECT_EQ(l.areaBytes, 256u);
  EXPECT_EQ(l.llOffset, 0u);
  // 139 is not a multiple of 16, while the detail area at 208 = 13 * 16 is.
  EXPECT_EQ(l.reducedLumaOffset, 139u);
  EXPECT_EQ(l.detailOffset, 208u);
  // The plan counts 592 units of four bytes, 2368 bytes in all, which is 37 * 64.
  EXPECT_EQ(o.context().memory.planeBytes, 4u * 592u);
  // Row memory: map, ring and row blocks, each on 16 units.
  EXPECT_EQ(l.blockMapOffset, 0u);
  EXPECT_EQ(l.lowRingOffset, 16u);
  EXPECT_EQ(l.rowAreaOffset, 16u + 128u * 2u);
}

TEST(LevelChain, EveryRegionStartsOn16UnitsAndPlanesAreAligned) {
  Opened o(MakeHeader(333, 217, 5, 0x10));
  ASSERT_NE(o.codec, nullptr);
  orvo::CodecContext& c = o.context();
  for (uint32_t i = 0; i < c.levels; ++i) {
    const orvo::Level& l = c.level[i];
    EXPECT_EQ(l.detailOffset % 16, 0u);
    EXPECT_EQ(l.lowRingOffset % 16, 0u);
    EXPECT_EQ(l.rowAreaOffset % 16, 0u);
  }
  // The level offsets above count units, but this checks the real byte address of each plane.
  for (auto* p : c.memory.planes) EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(c.memory.planeBytes % 64, 0u);
}

TEST(Handle, PitchRule) {
  struct Case {
    uint32_t arg, pitch;
  } cases[] = {{0, 112}, {200, 200}, {104, 112}, {112, 112}, {113, 113}};
  for (const Case& c : cases) {
    Opened o(MakeHeader(100, 8, 1, 0x00), c.arg);
    ASSERT_NE(o.codec, nullptr);
    EXPECT_EQ(o.context().pitch, c.pitch) << c.arg;
  }
}

TEST(Handle, FreshStateAfterSetup) {
  Opened o(MakeHeader(48, 40, 3, 0x50, true, 52 + 400));
  ASSERT_NE(o.codec, nullptr);
  orvo::CodecContext& c = o.context();
  // The four reference slots start on planes 0 to 3, so plane 4 is written without touching any of
  // them.
  EXPECT_EQ(c.currentPlaneIndex, 4u);
  for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(c.refSlots[s], s);
  // The total size less the 52 header bytes leaves 400 bytes, or 100 words of four bytes.
  EXPECT_EQ(c.capacityWords, 100u);
  EXPECT_TRUE(c.interlaced);
  EXPECT_EQ(c.pixelFormat, 0x50u);
  EXPECT_EQ(c.mode, 0u);
  // The block is zeroed.
  for (size_t i = 0; i < c.memory.bytes; i += 61) ASSERT_EQ(c.memory.base[i], 0) << i;
}

}  // namespace
