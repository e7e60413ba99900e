// SPDX-License-Identifier: BSD-2-Clause
// Round trips through the public interface: an untruncated intra frame
// decodes to exactly the encoded samples, over formats, line orders, level
// counts, heights and widths; streams of intra and inter frames through one
// pair of handles decode without error.
#include <gtest/gtest.h>

#include <tuple>

#include "support/codec_session.h"

using namespace orvo_test;

namespace {

struct Geometry {
  uint32_t format;
  bool interlaced;
  uint32_t levels;
};

std::string Name(const testing::TestParamInfo<Geometry>& info) {
  const Geometry& g = info.param;
  std::string name = "f";  // built by appends: GCC 12 warns falsely on "f" + string
  name += std::to_string(g.format);
  name += g.interlaced ? "i" : "p";
  name += "l";
  name += std::to_string(g.levels);
  return name;
}

class RoundTrip : public testing::TestWithParam<Geometry> {};

// Every height 1 to 40 and a set of widths, for one format, order and level
// count; content smooth and random (small amplitude, so frames stay uncut).
TEST_P(RoundTrip, IntraFramesAreExact) {
  const Geometry g = GetParam();
  const uint32_t widths[] = {1, 3, 8, 20, 33, 36, 64};
  int cut = 0, exact = 0;
  for (uint32_t w : widths) {
    for (uint32_t h = 1; h <= 40; ++h) {
      if ((g.format & 0x70u) == 0x10u && h < 2) continue;  // 4:2:0 needs a chroma line
      SCOPED_TRACE(testing::Message() << w << "x" << h);
      FrameHeader open = MakeHeader(w, h, g.levels, g.format, g.interlaced);
      Handle enc(DLL_OrvoCodecOpen(&open, 0));
      Handle dec(DLL_OrvoCodecOpen(&open, 0));
      ASSERT_NE(enc.codec, nullptr);
      for (int content = 0; content < 2; ++content) {
        HostPicture in(w, h, g.format, g.interlaced);
        if (content == 0)
          FillSmooth(in, w + h);
        else
          FillRandom(in, w * 41 + h, 3);
        in.ReplicateEdges();
        Frame f = EncodeFrame(enc.codec, open, in);
        HostPicture out(w, h, g.format, g.interlaced, 0, 0);
        if (!Uncut(f, w, h, open.totalSize)) {
          // Only a tiny picture, whose padding to whole blocks costs more
          // than its budget of 6 bytes a pixel holds, may be cut; a cut
          // frame still decodes.
          ASSERT_LT(w * h, 1024u) << "content " << content << " size " << f.size();
          ASSERT_GT(DecodeInto(dec.codec, f, out), 0) << DLL_OrvoCodecLastError(dec.codec);
          if (w >= 8) ++cut;
          continue;
        }
        // 0x50 is coded as 4:2:2: asked for 4:2:2 output, it comes back whole.
        PictureDesc desc = out.Desc();
        ASSERT_GT(DLL_OrvoCodecDecodeEx(dec.codec, &desc, f.data(), nullptr, g.format == 0x50 ? 0x00 : g.format), 0)
            << DLL_OrvoCodecLastError(dec.codec);
        ASSERT_TRUE(in.SameContent(out)) << "content " << content;
        ++exact;
      }
    }
  }
  // Pictures of one or three columns are mostly padding; the others are
  // nearly always coded whole.
  EXPECT_GT(exact, 8 * cut);
}

std::vector<Geometry> AllGeometries() {
  std::vector<Geometry> all;
  for (uint32_t format : {0x00u, 0x10u, 0x20u, 0x50u})
    for (bool interlaced : {false, true})
      for (uint32_t levels = 1; levels <= 7; ++levels) all.push_back({format, interlaced, levels});
  return all;
}

INSTANTIATE_TEST_SUITE_P(Formats, RoundTrip, testing::ValuesIn(AllGeometries()), Name);

// 0x50 is coded as 4:2:2 and written as 4:2:0: its decoded chroma is every
// second line of the 4:2:2 input. Checked here on its own.
TEST(RoundTripFormats, Format50WritesTheEvenChromaLines) {
  FrameHeader open = MakeHeader(36, 20, 3, 0x50);
  Handle enc(DLL_OrvoCodecOpen(&open, 0)), dec(DLL_OrvoCodecOpen(&open, 0));
  HostPicture in(36, 20, 0x00);
  FillSmooth(in, 3);
  Frame f = EncodeFrame(enc.codec, open, in);
  HostPicture out(36, 20, 0x10);
  ASSERT_GT(DecodeInto(dec.codec, f, out), 0);
  for (uint32_t l = 0; l < 10; ++l)
    for (uint32_t x = 0; x < 18; ++x) {
      ASSERT_EQ(out.U(x, l), in.U(x, 2 * l));
      ASSERT_EQ(out.V(x, l), in.V(x, 2 * l));
    }
}

struct StreamFrame {
  char kind;      // I intra, P inter, 2 and 3 the other kinds
  uint32_t slot;
  int picture;    // index of the content; equal indices are equal pictures
};

// A stream through one pair of handles: every frame decodes, intra frames
// exactly, an inter frame equal to its reference exactly.
void RunStream(uint32_t format, bool interlaced, bool interKind, const std::vector<StreamFrame>& frames) {
  const uint32_t w = 72, h = 40;
  FrameHeader open = MakeHeader(w, h, 4, format, interlaced);
  Handle enc(DLL_OrvoCodecOpen(&open, 0)), dec(DLL_OrvoCodecOpen(&open, 0));
  int slotPicture[4] = {-1, -1, -1, -1};
  for (size_t i = 0; i < frames.size(); ++i) {
    const StreamFrame& sf = frames[i];
    SCOPED_TRACE(testing::Message() << "frame " << i);
    HostPicture in(w, h, format, interlaced);
    FillRandom(in, 100 + sf.picture, 25);
    uint32_t kind = sf.kind == 'I' ? 1 : sf.kind == 'P' ? 0 : uint32_t(sf.kind - '0');
    Frame f = EncodeFrame(enc.codec, open, in, kind, sf.slot, nullptr, interKind ? ORVO_FLAG_INTER_KIND : 0);
    ASSERT_TRUE(Uncut(f, w, h, open.totalSize));
    HostPicture out(w, h, format, interlaced, 0, 0);
    ASSERT_GT(DecodeInto(dec.codec, f, out), 0) << DLL_OrvoCodecLastError(dec.codec);
    bool exact = kind == 1 || slotPicture[sf.slot] == sf.picture;
    if (exact) {
      EXPECT_TRUE(in.SameContent(out));
    }
    // Only an exact (intra) reference makes a later equal inter frame exact.
    if (kind == 1) slotPicture[sf.slot] = sf.picture;
    if (kind > 1) slotPicture[sf.slot] = -1;
  }
}

TEST(Streams, IntraAndInterFramesOverSlots) {
  const std::vector<StreamFrame> stream = {
      {'I', 0, 0}, {'P', 0, 0}, {'P', 0, 1}, {'I', 1, 2}, {'P', 1, 2}, {'P', 0, 0},
      {'I', 0, 3}, {'P', 1, 4}, {'P', 0, 3}, {'2', 2, 5}, {'P', 2, 5}, {'3', 3, 6}, {'P', 3, 6},
  };
  for (uint32_t format : {0x00u, 0x10u, 0x20u})
    for (bool interlaced : {false, true})
      for (bool interKind : {false, true}) {
        SCOPED_TRACE(testing::Message() << "format " << format << " interlaced " << interlaced << " kind "
                                        << interKind);
        RunStream(format, interlaced, interKind, stream);
      }
}

}  // namespace
