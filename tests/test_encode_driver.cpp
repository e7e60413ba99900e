// SPDX-License-Identifier: BSD-2-Clause
// The encode driver: capacity, budget, header fields, frame kinds, reference
// slots, reports, and that a frame never leaves its buffer.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "support/codec_session.h"

using namespace orvo_test;

namespace {

TEST(EncodeDriver, CapacityIsTestedAndAFailedCallUsesACounter) {
  FrameHeader open = MakeHeader(32, 16, 2, 0x00, false, 52 + 4 * 100);
  Handle enc(DLL_OrvoCodecOpen(&open, 0));
  HostPicture pic(32, 16, 0x00);
  FillSmooth(pic);
  PictureDesc d = pic.Desc();
  Frame exact = MakeFrameBuffer(open, 1, 0, 52 + 4 * 100);
  EXPECT_GT(DLL_OrvoCodecEncode(enc.codec, &d, exact.data(), nullptr), 0);
  EXPECT_EQ(DLL_OrvoCheckFrameHead(exact.data()), 1);
  Frame over = MakeFrameBuffer(open, 1, 0, 52 + 4 * 101);
  EXPECT_EQ(DLL_OrvoCodecEncode(enc.codec, &d, over.data(), nullptr), 0);
  int32_t d1, d2, d3;
  EXPECT_EQ(DLL_OrvoCodecLastErrorEx(enc.codec, &d1, &d2, &d3), ORVO_ERROR_CAPACITY);
  EXPECT_EQ(d1, 101);
  EXPECT_EQ(d2, 100);
  EXPECT_EQ(d3, 0);
  Frame next = EncodeFrame(enc.codec, open, pic);
  EXPECT_EQ(DLL_OrvoCheckFrameHead(next.data()), 3);
  EXPECT_EQ(DLL_OrvoCodecLastError(enc.codec), 0);  // cleared by the successful call
  // A buffer too small for a header is refused before it is touched.
  Frame tiny = MakeFrameBuffer(open, 1, 0, 40);
  uint32_t small = 40;
  std::memcpy(tiny.data() + 4, &small, 4);
  Frame before = tiny;
  EXPECT_EQ(DLL_OrvoCodecEncode(enc.codec, &d, tiny.data(), nullptr), 0);
  EXPECT_EQ(tiny, before);
}

TEST(EncodeDriver, HeaderFields) {
  FrameHeader open = MakeHeader(40, 24, 3, 0x10, true);
  open.hostBytes[0] = 0xAB;
  Handle enc(DLL_OrvoCodecOpen(&open, 0));
  EXPECT_EQ(DLL_OrvoCodecGetBuild(enc.codec), 0);
  HostPicture pic(40, 24, 0x10, true);
  FillSmooth(pic);
  EncodeParams p;
  DLL_OrvoSetEncDefault(&p);
  p.changeShift = 9;
  Frame f = EncodeFrame(enc.codec, open, pic, ORVO_KIND_INTRA, 0, &p);
  FrameHeader h = HeaderOf(f);
  EXPECT_EQ(DLL_OrvoCodecGetBuild(enc.codec), 7247);
  EXPECT_EQ(h.magic, ORVO_MAGIC);
  EXPECT_EQ(h.buildNumber, 7247);
  EXPECT_EQ(h.versionCode, 0x71);
  EXPECT_EQ((h.planeInfo >> 4) & 15u, 6u);  // 9 is taken as 6
  EXPECT_EQ(h.planeInfo >> 8, 1u);
  EXPECT_EQ(h.codingFlags, uint8_t(1 | 3 << 1 | 6 << 4));
  EXPECT_EQ(h.hostBytes[0], 0xAB);
  EXPECT_EQ(h.totalSize, f.size());
  EXPECT_EQ(h.totalSize % 4, 0u);
  EXPECT_EQ(std::memcmp(h.reserved, "\0\0\0\0\0", 5), 0);
  EXPECT_EQ(DLL_OrvoCodecTestCheckSum(f.data()), 1);
}

TEST(EncodeDriver, AllZeroIntraFrameIsOneZeroWord) {
  FrameHeader open = MakeHeader(48, 48, 3, 0x00);
  Handle enc(DLL_OrvoCodecOpen(&open, 0));
  HostPicture flat(48, 48, 0x00);  // every sample 128: all coefficients 0
  Frame f = EncodeFrame(enc.codec, open, flat);
  ASSERT_EQ(f.size(), 56u);
  FrameHeader h = HeaderOf(f);
  EXPECT_EQ(h.planeInfo & 15u, 15u);
  EXPECT_EQ(h.checkSum, 0u);
  EXPECT_EQ(f[52] | f[53] | f[54] | f[55], 0);
}

// An intra frame is coded straight into its slot's plane; an inter frame
// into the free plane, which replaces the slot's unless its kind is 0.
TEST(EncodeDriver, ReferencePlanesAndKinds) {
  FrameHeader open = MakeHeader(32, 32, 2, 0x00);
  struct Case {
    const char* kinds;
    const char* slots;
    uint32_t planes[4];
  } cases[] = {{"IIII", "0000", {0, 0, 0, 0}}, {"IPPI", "0000", {0, 4, 4, 0}}, {"IIPI", "0120", {0, 1, 4, 0}},
               {"IPIP", "0011", {0, 4, 1, 4}}};
  for (const Case& c : cases) {
    Handle enc(DLL_OrvoCodecOpen(&open, 0));
    orvo::CodecContext& v = enc.context();
    HostPicture pic(32, 32, 0x00);
    FillSmooth(pic);
    for (int i = 0; i < 4; ++i) {
      const uint32_t kind = c.kinds[i] == 'I' ? 1 : 0, slot = uint32_t(c.slots[i] - '0');
      const uint32_t reference = v.refSlots[slot];
      Frame f = EncodeFrame(enc.codec, open, pic, kind, slot);
      EXPECT_EQ(v.frame.currentPlane, v.memory.planes[c.planes[i]]) << c.kinds << " frame " << i;
      FrameHeader h = HeaderOf(f);
      EXPECT_EQ((h.flags & ORVO_FLAG_INTER_CODED) != 0, kind == 0);
      if (kind == 0) {
        EXPECT_EQ(v.frame.referencePlane, v.memory.planes[reference]);
      }
      EXPECT_EQ(v.refSlots[slot], kind == 0 ? reference : c.planes[i]);
    }
  }
  // Kinds 2 and 3 are coded in inter mode, marked so, and replace the reference.
  Handle enc(DLL_OrvoCodecOpen(&open, 0));
  HostPicture pic(32, 32, 0x00);
  FillSmooth(pic);
  EncodeFrame(enc.codec, open, pic);
  for (uint32_t kind : {2u, 3u}) {
    Frame f = EncodeFrame(enc.codec, open, pic, kind);
    EXPECT_NE(HeaderOf(f).flags & ORVO_FLAG_INTER_CODED, 0u);
    EXPECT_EQ(enc.context().frame.interMode, 1u);
  }
  EXPECT_EQ(enc.context().refSlots[0], 0u);  // plane 0 in place, then two updates: 4, then 0
}

// A repeated frame shows the free plane. Once a handle has decoded a picture
// (and so may decode a repeated frame), its intra frames go to the free plane
// and exchange it with the slot's, as every other frame does: the repeat then
// shows the slot's picture from before the intra frame.
TEST(EncodeDriver, AfterADecodeIntraFramesLeaveTheFreePlaneToTheOldReference) {
  FrameHeader open = MakeHeader(32, 32, 2, 0x00);
  HostPicture a(32, 32, 0x00), b(32, 32, 0x00), c(32, 32, 0x00);
  FillRandom(a, 1);
  FillRandom(b, 2);
  FillRandom(c, 3);
  Handle source(DLL_OrvoCodecOpen(&open, 0));
  const Frame fa = EncodeFrame(source.codec, open, a), fb = EncodeFrame(source.codec, open, b);
  Handle h(DLL_OrvoCodecOpen(&open, 0));
  HostPicture out(32, 32, 0x00);
  ASSERT_GT(DecodeInto(h.codec, fa, out), 0);
  ASSERT_GT(DecodeInto(h.codec, fb, out), 0);  // slot 0 holds b, the free plane a
  EXPECT_EQ(EncodeFrame(h.codec, open, c), EncodeFrame(source.codec, open, c));
  Frame repeat = fa;
  repeat[27] |= uint8_t(ORVO_FLAG_REPEAT >> 24);
  HostPicture shown(32, 32, 0x00);
  ASSERT_GT(DecodeInto(h.codec, repeat, shown), 0);
  EXPECT_TRUE(shown.SameContent(b));
}

TEST(EncodeDriver, Budget) {
  struct Case {
    uint32_t w, h, divisor;
    uint64_t budget;
  } cases[] = {
      {32, 240, 0, 6 * 32 * 240}, {33, 33, 0, 2 * 33 * 33}, {33, 33, 1, 2 * 33 * 33},
      {64, 64, 8, 2 * 64 * 64 / 8}, {20, 2, 100, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << "/" << c.divisor);
    FrameHeader open = MakeHeader(c.w, c.h, 2, 0x00);
    Handle enc(DLL_OrvoCodecOpen(&open, 0));
    HostPicture pic(c.w, c.h, 0x00);
    FillRandom(pic, 5);
    EncodeParams p;
    DLL_OrvoSetEncDefault(&p);
    p.rateDivisor = c.divisor;
    Frame f = EncodeFrame(enc.codec, open, pic, ORVO_KIND_INTRA, 0, &p);
    const orvo::FrameState& s = enc.context().frame;
    uint64_t end = c.budget < 52 ? 52 : 52 + ((c.budget - 52) & ~uint64_t(3));
    EXPECT_EQ(uint64_t(s.payload.budgetEnd - s.payload.begin) + 52, end);
  }
}

TEST(EncodeDriver, ReportsCallbackAndDefaults) {
  static int calls = 0;
  static int32_t lastStage = -1;
  calls = 0;
  FrameHeader open = MakeHeader(32, 32, 2, 0x00);
  Handle enc(DLL_OrvoCodecOpen(&open, 0));
  HostPicture pic(32, 32, 0x00);
  FillSmooth(pic);
  EncodeParams p;
  DLL_OrvoSetEncDefault(&p);
  p.stageCallback = [](int32_t stage) {
    ++calls;
    lastStage = stage;
  };
  p.frameReport = 0xABCD7F05u;
  EncodeFrame(enc.codec, open, pic, ORVO_KIND_INTRA, 0, &p);
  EXPECT_EQ(p.frameReport, 0xABCD7F80u);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(lastStage, 0);
  p.frameReport = 0x1234FFFFu;
  EncodeFrame(enc.codec, open, pic, ORVO_KIND_INTER, 0, &p);
  EXPECT_EQ(p.frameReport, 0x1234FF7Fu);
  // A null record behaves as the defaults.
  Handle a(DLL_OrvoCodecOpen(&open, 0)), b(DLL_OrvoCodecOpen(&open, 0));
  EncodeParams defaults;
  DLL_OrvoSetEncDefault(&defaults);
  EXPECT_EQ(EncodeFrame(a.codec, open, pic), EncodeFrame(b.codec, open, pic, ORVO_KIND_INTRA, 0, &defaults));
}

// Every capacity from the bare header up to the full frame: the frame stays
// inside its buffer (allocated at exactly that size) and its checksum holds,
// or marks the failure, which the error record then names with the buffer's
// and the handle's capacity in words.
TEST(EncodeDriver, NeverLeavesTheBuffer) {
  for (uint32_t kind : {ORVO_KIND_INTRA, ORVO_KIND_INTER}) {
    FrameHeader open = MakeHeader(24, 16, 3, 0x00);
    HostPicture pic(24, 16, 0x00);
    FillRandom(pic, 9);
    Handle probe(DLL_OrvoCodecOpen(&open, 0));
    EncodeFrame(probe.codec, open, pic);
    const size_t full = EncodeFrame(probe.codec, open, pic, kind).size();
    for (uint32_t cap = 52; cap <= full + 8; ++cap) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " capacity " << cap);
      FrameHeader o = open;
      o.totalSize = cap;
      Handle enc(DLL_OrvoCodecOpen(&o, 0));
      auto buffer = std::make_unique<uint8_t[]>(cap);
      Frame head = MakeFrameBuffer(o, kind, 0, cap);
      std::memcpy(buffer.get(), head.data(), std::min<size_t>(cap, 36));
      PictureDesc d = pic.Desc();
      int32_t size = DLL_OrvoCodecEncode(enc.codec, &d, buffer.get(), nullptr);
      ASSERT_GT(size, 0);
      ASSERT_LE(uint32_t(size), cap);
      uint32_t checksum;
      std::memcpy(&checksum, buffer.get() + 8, 4);
      int32_t d1 = -1, d2 = -1, d3 = -1;
      const int32_t error = DLL_OrvoCodecLastErrorEx(enc.codec, &d1, &d2, &d3);
      if (checksum != ORVO_CHECKSUM_FAILED) {
        EXPECT_EQ(DLL_OrvoCodecTestCheckSum(buffer.get()), 1);
        EXPECT_EQ(error, ORVO_ERROR_NONE);
      } else {
        EXPECT_EQ(error, ORVO_ERROR_CODING_FAILED);
        EXPECT_EQ(d1, int32_t(cap - 52) / 4);
        EXPECT_EQ(d2, int32_t(cap - 52) / 4);
        EXPECT_EQ(d3, 0);
      }
    }
  }
}

}  // namespace
