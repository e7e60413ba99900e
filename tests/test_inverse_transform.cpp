// SPDX-License-Identifier: BSD-2-Clause
// The inverse transform against an independent whole-picture model of the
// forward transform and packing (support/wavelet_model.h): the model's
// coefficients are packed into the current plane and the chain rebuilds
// the picture without the bit coder. Also trit-code details, the
// finest-level shift, reduced resolution and stale state across pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "common/bytes.h"
#include "decoder/decoder.h"
#include "decoder/inverse_transform.h"
#include "support/codec_session.h"
#include "support/geometry_sweep.h"
#include "support/guard_check.h"
#include "support/wavelet_model.h"

using namespace orvo_test;

namespace {

std::vector<orvo::Level*> ChainFinestFirst(orvo::CodecContext& c) {
  std::vector<orvo::Level*> all;
  for (uint32_t i = c.levels; i-- > 0;) all.push_back(&c.level[i]);
  return all;
}

// Fills the handle's current plane from a model and rebuilds into `out`.
struct ModelDecoder {
  FrameHeader open;
  Handle handle;
  bool shifted = true;  // the finest level is stored one trit plane higher

  ModelDecoder(uint32_t w, uint32_t h, uint32_t levels, uint32_t format, bool interlaced)
      : open(MakeHeader(w, h, levels, format, interlaced)), handle(DLL_OrvoCodecOpen(&open, 0)) {}
  orvo::CodecContext& c() { return handle.context(); }
  uint8_t* plane() { return c().frame.currentPlane; }

  void Load(WaveletModel& model, bool shift) {
    std::memset(plane(), 0, c().memory.planeBytes);
    std::vector<orvo::Level*> levels = ChainFinestFirst(c());
    model.Pack([&](size_t l, uint32_t band) { return levels[l]->DetailArea(plane(), band); },
               [&](uint32_t cat) { return c().level[0].LowArea(plane(), cat); }, shift);
    shifted = shift;
  }

  void Rebuild(HostPicture& out, uint32_t outputFormat, uint32_t depth) {
    ASSERT_EQ(orvo::SetOutputFormat(c(), outputFormat), 1);
    orvo::ReconstructPicture(c(), out.Desc(), depth, shifted);
  }
};

WaveletModel ModelOf(HostPicture& in, uint32_t levels) {
  std::vector<ModelRow> chroma;
  std::vector<ModelRow> rows = PictureRows(in, &chroma);
  WaveletModel m;
  const bool is420 = !(in.format & 0x20u) && (in.format & 0x70u) == 0x10u;
  m.Build(rows, in.width, in.height, levels, is420, chroma);
  return m;
}

class ModelRoundTrip : public testing::TestWithParam<FormatAndOrder> {};

// Heights 1 to 40, widths 8 to 64, 1 to 7 levels; random then smooth
// content through one handle, so stale rows of the first picture would show
// in the second.
TEST_P(ModelRoundTrip, RebuildsEveryPictureExactly) {
  const FormatAndOrder g = GetParam();
  ForEachSweepGeometry(g.format, [&](uint32_t w, uint32_t h, uint32_t levels) {
        ModelDecoder dec(w, h, levels, g.format, g.interlaced);
        ASSERT_NE(dec.handle.codec, nullptr);
        for (int content = 0; content < 2; ++content) {
          HostPicture in(w, h, g.format, g.interlaced);
          FillSweepContent(in, content, w * 131 + h * 7 + levels);
          WaveletModel model = ModelOf(in, levels);
          dec.Load(model, true);
          ASSERT_TRUE(model.coarseLimit);
          HostPicture out(w, h, g.format, g.interlaced, 0, kGuard);
          dec.Rebuild(out, g.format, 0);
          ASSERT_TRUE(in.SameContent(out)) << "content " << content;
          ASSERT_TRUE(GuardsIntact(out, w, h, out.ChromaHeight())) << "content " << content;
        }
      });
}

INSTANTIATE_TEST_SUITE_P(Formats, ModelRoundTrip,
                         AllFormatsAndOrders(), FormatAndOrderName);

// A frame whose codingFlags bit 0 is clear (a transcoder's output) stores
// the finest level unshifted.
TEST(InverseTransform, FinestLevelUnshiftedWhenFlagClear) {
  for (uint32_t levels : {1u, 2u, 4u}) {
    ModelDecoder dec(36, 23, levels, 0x00, false);
    HostPicture in(36, 23, 0x00);
    FillRandom(in, 5, 30);
    WaveletModel model = ModelOf(in, levels);
    dec.Load(model, false);
    HostPicture out(36, 23, 0x00, false, 0, 0);
    dec.Rebuild(out, 0x00, 0);
    EXPECT_TRUE(in.SameContent(out)) << levels;
  }
}

// The expected picture at depth d: the model's LL band of that depth as bytes.
void ExpectLowBand(const ModelLevel& finer, HostPicture& out, uint32_t format, const char* what) {
  const uint32_t w = (finer.width + 1) / 2, h = (finer.height + 1) / 2;
  auto byteOf = [](int v) { return uint8_t(std::clamp(v, -128, 127) + 128); };
  auto lineOf = [&](uint32_t pos, uint32_t count) {
    if (!out.interlaced) return pos;
    const uint32_t first = (count + 1) / 2;
    return pos < first ? 2 * pos : 2 * (pos - first) + 1;
  };
  for (uint32_t r = 0; r < h; ++r)
    for (uint32_t x = 0; x < w; ++x)
      ASSERT_EQ(out.y[out.LumaLine(lineOf(r, h)) + x], byteOf(finer.ll[r].y[x])) << what << " y " << x << "," << r;
  if (format & 0x20u) return;
  const bool is420 = (format & 0x70u) != 0x00u;
  const uint32_t lines = is420 ? h / 2 : h;
  for (uint32_t i = 0; i < lines; ++i) {
    const ModelRow& row = finer.ll[is420 ? 2 * i : i];
    for (uint32_t x = 0; x < (w + 1) / 2; ++x) {
      ASSERT_EQ(out.u[out.ChromaLine(lineOf(i, lines)) + x], byteOf(row.u[x])) << what << " u " << x << "," << i;
      ASSERT_EQ(out.v[out.ChromaLine(lineOf(i, lines)) + x], byteOf(row.v[x])) << what << " v " << x << "," << i;
    }
  }
}

// outputDepth d writes the encoder's LL band of depth d at the host pitch,
// lines split by the output level's own height, nothing outside it; finer
// levels are not touched.
TEST(InverseTransform, ReducedResolutionIsTheLowBand) {
  struct Case {
    uint32_t w, h, levels, format;
    bool interlaced;
  };
  const Case cases[] = {{32, 28, 3, 0x00, false}, {32, 28, 3, 0x10, true}, {33, 17, 5, 0x10, false},
                        {36, 40, 4, 0x20, true},  {64, 25, 3, 0x00, true}, {20, 21, 7, 0x50, false}};
  for (const Case& c : cases)
    for (uint32_t d = 1; d < c.levels; ++d) {
      SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " depth " << d << " format " << c.format);
      ModelDecoder dec(c.w, c.h, c.levels, c.format, c.interlaced);
      const uint32_t pitch = dec.c().pitch;
      HostPicture in(c.w, c.h, c.format, c.interlaced);
      FillRandom(in, d + c.h, 40);
      WaveletModel model = ModelOf(in, c.levels);
      dec.Load(model, true);
      const ModelLevel& finer = model.levels[d - 1];
      const uint32_t w = (finer.width + 1) / 2, h = (finer.height + 1) / 2;
      HostPicture out(w, h, c.format, c.interlaced, pitch, kGuard);
      ASSERT_EQ(out.pitch, pitch);
      dec.Rebuild(out, c.format, d);
      ExpectLowBand(finer, out, c.format, "band");
      EXPECT_TRUE(GuardsIntact(out, w, h, out.ChromaHeight()));
    }
}

TEST(InverseTransform, ReducedSizesOfThreeLevels) {
  ModelDecoder dec(32, 28, 3, 0x00, false);
  std::vector<orvo::Level*> levels = ChainFinestFirst(dec.c());
  EXPECT_EQ(levels[1]->width, 16u);
  EXPECT_EQ(levels[1]->height, 14u);
  EXPECT_EQ(levels[2]->width, 8u);
  EXPECT_EQ(levels[2]->height, 7u);
  // Depth 3 (= levels) and beyond give the full picture.
  HostPicture in(32, 28, 0x00);
  FillSmooth(in, 3);
  WaveletModel model = ModelOf(in, 3);
  dec.Load(model, true);
  for (uint32_t d : {3u, 9u}) {
    HostPicture out(32, 28, 0x00, false, 0, 0);
    dec.Rebuild(out, 0x00, d);
    EXPECT_TRUE(in.SameContent(out)) << d;
  }
}

// A single-level 16x8 picture with a hand-made LL plane: trit code 11 counts
// as -1, a top trit of -1 decodes whatever the other lanes hold, and
// samples beyond the byte range saturate.
TEST(InverseTransform, TritCodesAndSaturation) {
  ModelDecoder dec(16, 8, 1, 0x00, false);
  orvo::CodecContext& v = dec.c();
  std::memset(dec.plane(), 0, v.memory.planeBytes);
  const orvo::Level& top = v.level[0];
  uint8_t* ll = top.LowArea(dec.plane(), 0);
  // Two LL_Y tiles (luma LL columns 0..3 and 4..7), rows 0..3. Tile 0: every
  // lane of both words is code 11 in plane 0 (value -1). Tile 1: plane 7 is
  // 10 (-2187) in lane 0 of the first word, +1 in its other lanes (2187),
  // and plane 0 is 11 in every lane of the second word (-1).
  for (int half = 0; half < 2; ++half) orvo::StoreLE16(ll + 2 * half, 0xFFFF);
  orvo::StoreLE16(ll + 32 + 28, 0x5556);
  orvo::StoreLE16(ll + 32 + 2, 0xFFFF);
  // Decoding needs the values in the LowRing: look at them right after the
  // unpacking of group 0, then rebuild and check the saturated bytes.
  HostPicture none(16, 8, 0x00);
  orvo::InverseTransform(v, none.Desc(), 0, true).UnpackGroup(0, 0);
  const int16_t* r0 = top.LowRingRow(0);
  const int16_t* r2 = top.LowRingRow(2);
  // Ring per block b: Y(2b), Y(2b+1), U(b), V(b); tile 1 covers luma 4..7.
  EXPECT_EQ(r0[0], -1);
  EXPECT_EQ(r0[1], -1);
  EXPECT_EQ(r2[4], -1);
  EXPECT_EQ(r0[8], -2187);
  EXPECT_EQ(r0[9], 2187);
  EXPECT_EQ(top.LowRingRow(1)[8], 2187);
  EXPECT_EQ(r2[8], -1);
  EXPECT_EQ(top.LowRingRow(3)[13], -1);
  // A constant LL of 300 (and -300 in chroma) with zero details saturates.
  std::memset(dec.plane(), 0, v.memory.planeBytes);
  HostPicture flat(16, 8, 0x00);
  for (auto& b : flat.y) b = 128;
  WaveletModel model = ModelOf(flat, 1);
  for (auto& row : model.levels[0].ll) {
    std::fill(row.y.begin(), row.y.end(), int16_t(300));
    std::fill(row.u.begin(), row.u.end(), int16_t(-300));
    std::fill(row.v.begin(), row.v.end(), int16_t(100));
  }
  dec.Load(model, true);
  HostPicture out(16, 8, 0x00, false, 0, 7);
  dec.Rebuild(out, 0x00, 0);
  for (uint32_t l = 0; l < 8; ++l)
    for (uint32_t x = 0; x < 16; ++x) {
      ASSERT_EQ(out.Y(x, l), 255);
      if (x < 8) {
        ASSERT_EQ(out.U(x, l), 0);
        ASSERT_EQ(out.V(x, l), 228);
      }
    }
}

}  // namespace
