// The level chain: level sizes, the plane and row plans, and the handle's
// pitch, level count and reference slots.
#include <gtest/gtest.h>

#include <vector>

#include "handle/level.h"
#include "orvo/orvo.h"
#include "support/test_frames.h"

using orvo_test::MakeHeader;

namespace {

struct Opened {
  OrvoCodec* codec;
  explicit Opened(FrameHeader h, uint32_t pitch = 0) : codec(DLL_OrvoCodecOpen(&h, pitch)) {}
  ~Opened() { DLL_OrvoCodecClose(codec); }
  orvo::TVideo& handle() { return *reinterpret_cast<orvo::TVideo*>(codec); }
};

std::vector<std::pair<uint32_t, uint32_t>> Sizes(orvo::TVideo& v) {
  std::vector<std::pair<uint32_t, uint32_t>> sizes;  // finest first
  for (orvo::TCom3* l = v.chain; l; l = l->next) sizes.insert(sizes.begin(), {l->width, l->height});
  return sizes;
}

TEST(LevelChain, SizesHalveUpward) {
  using S = std::vector<std::pair<uint32_t, uint32_t>>;
  Opened a(MakeHeader(640, 360, 4, 0x00));
  ASSERT_NE(a.codec, nullptr);
  EXPECT_EQ(Sizes(a.handle()), (S{{640, 360}, {320, 180}, {160, 90}, {80, 45}}));
  Opened b(MakeHeader(33, 17, 3, 0x10));
  EXPECT_EQ(Sizes(b.handle()), (S{{33, 17}, {17, 9}, {9, 5}}));
  // Indices and depths run opposite ways.
  uint32_t index = 0;
  for (orvo::TCom3* l = b.handle().chain; l; l = l->next, ++index) {
    EXPECT_EQ(l->levelIndex, index);
    EXPECT_EQ(l->levelDepth, 2 - index);
  }
}

TEST(LevelChain, ZeroAndOneLevelAreOneLevel) {
  for (uint32_t levels : {0u, 1u}) {
    Opened o(MakeHeader(64, 32, levels, 0x00));
    ASSERT_NE(o.codec, nullptr);
    EXPECT_EQ(o.handle().levels, 1u);
    EXPECT_EQ(o.handle().chain->next, nullptr);
  }
}

TEST(LevelChain, PlanOfA32By12SingleLevel) {
  Opened o(MakeHeader(32, 12, 1, 0x00));
  ASSERT_NE(o.codec, nullptr);
  orvo::TCom3& l = *o.handle().chain;
  EXPECT_EQ(l.areaBytes, 256u);
  EXPECT_EQ(l.llOffset, 0u);
  EXPECT_EQ(l.reducedLumaOffset, 139u);
  EXPECT_EQ(l.detailOffset, 208u);
  EXPECT_EQ(o.handle().planeBytes, 4u * 592u);
  // Row memory: map, ring and row blocks, each on 16 units.
  EXPECT_EQ(l.blockMapOffset, 0u);
  EXPECT_EQ(l.lowRingOffset, 16u);
  EXPECT_EQ(l.rowAreaOffset, 16u + 128u * 2u);
}

TEST(LevelChain, EveryRegionStartsOn16UnitsAndPlanesAreAligned) {
  Opened o(MakeHeader(333, 217, 5, 0x10));
  ASSERT_NE(o.codec, nullptr);
  orvo::TVideo& v = o.handle();
  for (orvo::TCom3* l = v.chain; l; l = l->next) {
    EXPECT_EQ(l->detailOffset % 16, 0u);
    EXPECT_EQ(l->lowRingOffset % 16, 0u);
    EXPECT_EQ(l->rowAreaOffset % 16, 0u);
  }
  for (auto* p : v.planes) EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % 16, 0u);
  EXPECT_EQ(v.planeBytes % 64, 0u);
}

TEST(Handle, PitchRule) {
  struct Case {
    uint32_t arg, pitch;
  } cases[] = {{0, 112}, {200, 200}, {104, 112}, {112, 112}, {113, 113}};
  for (const Case& c : cases) {
    Opened o(MakeHeader(100, 8, 1, 0x00), c.arg);
    ASSERT_NE(o.codec, nullptr);
    EXPECT_EQ(o.handle().pitch, c.pitch) << c.arg;
    EXPECT_EQ(o.handle().chain->pitch, c.pitch);
  }
}

TEST(Handle, FreshStateAfterSetup) {
  Opened o(MakeHeader(48, 40, 3, 0x50, true, 52 + 400));
  ASSERT_NE(o.codec, nullptr);
  orvo::TVideo& v = o.handle();
  EXPECT_EQ(v.currentPlaneIndex, 4u);
  for (uint32_t s = 0; s < 4; ++s) EXPECT_EQ(v.refSlots[s], s);
  EXPECT_EQ(v.capacityWords, 100u);
  EXPECT_EQ(v.interlaced, 1u);
  EXPECT_EQ(v.pixelFormat, 0x50u);
  EXPECT_EQ(v.mode, 0u);
  // The block is zeroed.
  for (size_t i = 0; i < v.memoryBytes; i += 61) ASSERT_EQ(v.memoryBase[i], 0) << i;
}

}  // namespace
