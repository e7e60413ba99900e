// SPDX-License-Identifier: BSD-2-Clause
// The decoder's signal path behind the streaming forward transform, without
// the bit coder: the encoder's chain packs a picture into the current plane
// and the decoder's chain rebuilds it. Exact round trips over formats, line
// orders, level counts and sizes; reduced resolution; every coded format
// written as every output format, with guard bytes around the picture.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "decoder/decoder.h"
#include "decoder/inverse_transform.h"
#include "encoder/forward_transform.h"
#include "support/codec_session.h"
#include "support/geometry_sweep.h"
#include "support/guard_check.h"
#include "support/wavelet_model.h"

using namespace orvo_test;

namespace {


// One handle that encodes into its current plane and rebuilds from it.
struct ChainCodec {
  FrameHeader open;
  Handle handle;
  uint32_t codedFormat;

  ChainCodec(uint32_t w, uint32_t h, uint32_t levels, uint32_t format, bool interlaced)
      : open(MakeHeader(w, h, levels, format, interlaced)), handle(DLL_OrvoCodecOpen(&open, 0)), codedFormat(format) {}
  orvo::CodecContext& c() { return handle.context(); }

  void Encode(HostPicture& in) {
    ASSERT_EQ(orvo::SetOutputFormat(c(), codedFormat), 1);
    orvo::TransformPicture(c(), in.Desc());
  }

  // The encoder stores the finest level one trit plane higher.
  void Decode(HostPicture& out, uint32_t outputFormat, uint32_t depth) {
    ASSERT_EQ(orvo::SetOutputFormat(c(), outputFormat), 1);
    orvo::ReconstructPicture(c(), out.Desc(), depth, true);
  }
};

class ChainRoundTrip : public testing::TestWithParam<FormatAndOrder> {};

// decode(encode(x)) == x for heights 1 to 40, widths 8 to 64 and 1 to 7
// levels, random then smooth content through one handle (stale rows of the
// first picture must not reach the second).
TEST_P(ChainRoundTrip, DecodesTheEncodedPictureExactly) {
  const FormatAndOrder g = GetParam();
  ForEachSweepGeometry(g.format, [&](uint32_t w, uint32_t h, uint32_t levels) {
        ChainCodec codec(w, h, levels, g.format, g.interlaced);
        ASSERT_NE(codec.handle.codec, nullptr);
        for (int content = 0; content < 2; ++content) {
          HostPicture in(w, h, g.format, g.interlaced);
          FillSweepContent(in, content, w * 7 + h * 131 + levels);
          codec.Encode(in);
          HostPicture out(w, h, g.format, g.interlaced, 0, kGuard);
          codec.Decode(out, g.format, 0);
          ASSERT_TRUE(in.SameContent(out)) << "content " << content;
          ASSERT_TRUE(GuardsIntact(out, w, h, out.ChromaHeight())) << "content " << content;
        }
      });
}

INSTANTIATE_TEST_SUITE_P(Formats, ChainRoundTrip,
                         AllFormatsAndOrders(), FormatAndOrderName);

// Full-range random content: every coefficient fits eight trits, so the
// round trip stays exact at these sizes.
TEST(ChainRoundTripFullRange, EdgeHeightsAndLevelCounts) {
  struct Case {
    uint32_t w, h, levels;
  };
  const Case cases[] = {{36, 16, 5}, {36, 18, 5}, {20, 17, 4}, {33, 19, 3}, {64, 21, 5}, {36, 23, 2},
                        {20, 25, 5}, {64, 27, 4}, {32, 28, 3}, {36, 20, 5}, {64, 12, 4}, {36, 2, 3}};
  for (const Case& c : cases)
    for (uint32_t format : {0x00u, 0x10u, 0x20u})
      for (bool interlaced : {false, true}) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " levels " << c.levels << " f" << format
                                        << (interlaced ? "i" : "p"));
        ChainCodec codec(c.w, c.h, c.levels, format, interlaced);
        HostPicture in(c.w, c.h, format, interlaced);
        FillRandom(in, c.h * 3 + format, 127);
        // The whole-picture model tells whether the coefficients stay in range.
        std::vector<ModelRow> chroma;
        WaveletModel model;
        model.Build(PictureRows(in, &chroma), c.w, c.h, c.levels, format == 0x10u, chroma);
        bool inRange = true;
        for (const ModelLevel& lv : model.levels)
          for (const auto* band : {&lv.hl, &lv.lh, &lv.hh, &lv.ll})
            for (const ModelRow& r : *band)
              for (const auto* comp : {&r.y, &r.u, &r.v})
                for (int16_t x : *comp) inRange = inRange && std::abs(int(x)) <= (c.levels > 1 ? 1093 : 3280);
        if (!inRange) continue;
        codec.Encode(in);
        HostPicture out(c.w, c.h, format, interlaced, 0, kGuard);
        codec.Decode(out, format, 0);
        EXPECT_TRUE(in.SameContent(out));
      }
}

// outputDepth d gives the sizes of level d (halved, rounded up) at the host
// pitch and equals the encoder's LL band of that depth as bytes (values past
// the byte range saturate); nothing is written outside the output level's
// lines. The band is recorded as the level of depth d pulls it: after that
// level's call a the finer ring holds LL rows up to 4a + 2, each in ring row
// j mod 8.
TEST(ReducedResolution, WritesTheEncodersLowBandOfThatDepth) {
  struct Case {
    uint32_t w, h, levels, format;
    bool interlaced;
    int amplitude;
  };
  const Case cases[] = {{32, 28, 3, 0x00, false, 60}, {32, 28, 3, 0x10, true, 60}, {33, 17, 5, 0x10, false, 127},
                        {36, 40, 4, 0x20, true, 127}, {64, 25, 3, 0x00, true, 127}, {20, 21, 7, 0x50, false, 90}};
  auto byteOf = [](int v) { return uint8_t(std::clamp(v, -128, 127) + 128); };
  for (const Case& c : cases)
    for (uint32_t d = 1; d < c.levels; ++d) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " depth " << d << " format " << c.format);
      ChainCodec codec(c.w, c.h, c.levels, c.format, c.interlaced);
      const uint32_t pitch = codec.c().pitch;
      HostPicture in(c.w, c.h, c.format, c.interlaced);
      FillRandom(in, c.h + c.w + d, c.amplitude);
      const uint32_t pulling = c.levels - 1 - d;  // the level of depth d
      const orvo::Level& level = codec.c().level[pulling];
      const orvo::Level& finer = codec.c().level[pulling + 1];
      std::vector<std::vector<int16_t>> ll;
      orvo::ForwardTransform(codec.c(), in.Desc()).Run([&](uint32_t i) {
        if (i != pulling) return;
        const int32_t a = level.rowCounter;
        for (int32_t j = std::max(0, 4 * a - 2); j <= 4 * a + 1; ++j) {
          if (size_t(j) >= ll.size()) ll.resize(size_t(j) + 1);
          const int16_t* r = finer.LowRingRow(j);
          ll[size_t(j)].assign(r, r + 4 * size_t(finer.Blocks()));
        }
      });

      const uint32_t w = level.width, h = level.height;
      ASSERT_GE(ll.size(), h);
      HostPicture out(w, h, c.format, c.interlaced, pitch, kGuard);
      codec.Decode(out, c.format, d);
      auto lineOf = [&](uint32_t pos, uint32_t count) {
        const uint32_t first = (count + 1) / 2;
        return !c.interlaced ? pos : pos < first ? 2 * pos : 2 * (pos - first) + 1;
      };
      // LowRing per block b: Y(2b), Y(2b+1), U(b), V(b).
      for (uint32_t r = 0; r < h; ++r)
        for (uint32_t x = 0; x < w; ++x)
          ASSERT_EQ(out.y[out.LumaLine(lineOf(r, h)) + x], byteOf(ll[r][4 * (x >> 1) + (x & 1)])) << x << "," << r;
      if (!(c.format & 0x20u)) {
        const bool is420 = (c.format & 0x70u) != 0;
        const uint32_t lines = is420 ? h / 2 : h;
        for (uint32_t i = 0; i < lines; ++i)
          for (uint32_t x = 0; x < (w + 1) / 2; ++x) {
            const auto& row = ll[is420 ? 2 * i : i];
            ASSERT_EQ(out.u[out.ChromaLine(lineOf(i, lines)) + x], byteOf(row[4 * x + 2])) << x << "," << i;
            ASSERT_EQ(out.v[out.ChromaLine(lineOf(i, lines)) + x], byteOf(row[4 * x + 3])) << x << "," << i;
          }
      }
      EXPECT_TRUE(GuardsIntact(out, w, h, out.ChromaHeight()));
    }
}

TEST(ReducedResolution, ThirtyTwoByTwentyEightAtEveryDepth) {
  ChainCodec codec(32, 28, 3, 0x00, false);
  HostPicture in(32, 28, 0x00);
  FillSmooth(in, 9);
  codec.Encode(in);
  const uint32_t sizes[][2] = {{32, 28}, {16, 14}, {8, 7}, {32, 28}};
  for (uint32_t d = 0; d < 4; ++d) {
    const uint32_t w = sizes[d][0], h = sizes[d][1];
    HostPicture out(w, h, 0x00, false, 32, kGuard);
    codec.Decode(out, 0x00, d);
    EXPECT_TRUE(GuardsIntact(out, w, h, h)) << d;
    if (d == 0 || d == 3) {
      EXPECT_TRUE(in.SameContent(out)) << d;
    }
  }
}

// Any coded format written as any output format.
TEST(OutputFormats, FourTwoZeroWrittenAsFourTwoTwoInterpolatesOddLines) {
  for (bool interlaced : {false, true})
    for (uint32_t h : {16u, 17u, 22u}) {
      SCOPED_TRACE(testing::Message() << h << (interlaced ? " interlaced" : ""));
      ChainCodec codec(36, h, 3, 0x10, interlaced);
      HostPicture in(36, h, 0x10, interlaced);
      FillRandom(in, h, 50);
      codec.Encode(in);
      HostPicture out(36, h, 0x00, interlaced, 0, kGuard);
      codec.Decode(out, 0x00, 0);
      // In the chroma position order the coded chroma position i lands at
      // row 2i, and row 2i+1 is the mean of positions i and i+1 (the last
      // odd row repeats the last position).
      const uint32_t hc = h / 2;
      auto lineOf = [&](uint32_t pos, uint32_t count) {
        const uint32_t first = (count + 1) / 2;
        return !interlaced ? pos : pos < first ? 2 * pos : 2 * (pos - first) + 1;
      };
      for (uint32_t r = 0; r < h; ++r)
        for (uint32_t x = 0; x < 18; ++x) {
          const uint32_t i = std::min(r / 2, hc - 1);
          const uint32_t i1 = std::min(r / 2 + 1, hc - 1);
          for (int plane = 0; plane < 2; ++plane) {
            const auto& src = plane ? in.v : in.u;
            const auto& dst = plane ? out.v : out.u;
            const int a = src[in.ChromaLine(lineOf(i, hc)) + x];
            const int b = src[in.ChromaLine(lineOf(i1, hc)) + x];
            const int want = r % 2 == 0 ? a : (a + b) >> 1;
            ASSERT_EQ(int(dst[out.ChromaLine(lineOf(r, h)) + x]), want) << "row " << r << " col " << x;
          }
        }
      EXPECT_TRUE(GuardsIntact(out, 36, h, h));
    }
}

TEST(OutputFormats, GreyFrameWithChromaFillsMidGrey) {
  for (uint32_t outFormat : {0x00u, 0x10u, 0x50u}) {
    ChainCodec codec(20, 13, 2, 0x20, false);
    HostPicture in(20, 13, 0x20);
    FillRandom(in, 4, 90);
    codec.Encode(in);
    HostPicture out(20, 13, outFormat, false, 0, kGuard);
    codec.Decode(out, outFormat, 0);
    const uint32_t lines = outFormat == 0x00u ? 13 : 6;
    for (uint32_t l = 0; l < lines; ++l)
      for (uint32_t x = 0; x < 12; ++x) {
        ASSERT_EQ(out.U(x, l), 128);
        ASSERT_EQ(out.V(x, l), 128);
      }
    for (uint32_t l = 0; l < 13; ++l)
      for (uint32_t x = 0; x < 20; ++x) ASSERT_EQ(out.Y(x, l), in.Y(x, l));
    EXPECT_TRUE(GuardsIntact(out, 20, 13, lines)) << outFormat;
  }
}

// Grey output (every code with bit 0x20) writes plane 0 only; 4:2:0 output
// of a 4:2:2 frame keeps the chroma of the even rows.
TEST(OutputFormats, GreyAndFourTwoZeroOfAFourTwoTwoFrame) {
  for (bool interlaced : {false, true}) {
    ChainCodec codec(33, 19, 4, 0x00, interlaced);
    HostPicture in(33, 19, 0x00, interlaced);
    FillRandom(in, 8, 70);
    codec.Encode(in);
    for (uint32_t grey : {0x20u, 0x30u, 0x70u}) {
      HostPicture out(33, 19, 0x00, interlaced, 0, kGuard);
      codec.Decode(out, grey, 0);
      for (uint32_t l = 0; l < 19; ++l)
        for (uint32_t x = 0; x < 33; ++x) ASSERT_EQ(out.Y(x, l), in.Y(x, l));
      EXPECT_TRUE(GuardsIntact(out, 33, 19, 0)) << grey;
    }
    for (uint32_t f420 : {0x10u, 0x50u}) {
      HostPicture out(33, 19, 0x10, interlaced, 0, kGuard);
      codec.Decode(out, f420, 0);
      auto lineOf = [&](uint32_t pos, uint32_t count) {
        const uint32_t first = (count + 1) / 2;
        return !interlaced ? pos : pos < first ? 2 * pos : 2 * (pos - first) + 1;
      };
      for (uint32_t i = 0; i < 9; ++i)
        for (uint32_t x = 0; x < 17; ++x) {
          ASSERT_EQ(out.u[out.ChromaLine(lineOf(i, 9)) + x], in.u[in.ChromaLine(lineOf(2 * i, 19)) + x]);
          ASSERT_EQ(out.v[out.ChromaLine(lineOf(i, 9)) + x], in.v[in.ChromaLine(lineOf(2 * i, 19)) + x]);
        }
      for (uint32_t l = 0; l < 19; ++l)
        for (uint32_t x = 0; x < 33; ++x) ASSERT_EQ(out.Y(x, l), in.Y(x, l));
      EXPECT_TRUE(GuardsIntact(out, 33, 19, 9)) << f420;
    }
  }
}

}  // namespace
