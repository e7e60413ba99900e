// SPDX-License-Identifier: BSD-2-Clause
// The decode driver: stream and checksum errors, output formats and depths,
// pictures without output, repeated frames, truncation and budgets, and
// hostile frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "support/codec_session.h"
#include "support/guard_check.h"

using namespace orvo_test;

namespace {

struct Fixture {
  FrameHeader open;
  HostPicture in;
  Frame frame;
  Fixture(uint32_t w, uint32_t h, uint32_t levels, uint32_t format, bool interlaced = false)
      : open(MakeHeader(w, h, levels, format, interlaced)), in(w, h, format, interlaced) {
    Handle enc(DLL_OrvoCodecOpen(&open, 0));
    FillSmooth(in, 2);
    frame = EncodeFrame(enc.codec, open, in);
  }
};

TEST(DecodeDriver, ChecksumAndStreamErrors) {
  Fixture fx(48, 40, 3, 0x00);
  Handle dec(DLL_OrvoCodecOpen(&fx.open, 0));
  HostPicture out(48, 40, 0x00);
  // A changed bit in the last payload word: the reader still loads every
  // word, so the computed checksum is the sum of the damaged words.
  Frame damaged = fx.frame;
  ASSERT_EQ(damaged.size() % 4, 0u);
  damaged[damaged.size() - 4] ^= 0x01;
  EXPECT_EQ(DecodeInto(dec.codec, damaged, out), 0);
  int32_t d1, d2, d3;
  EXPECT_EQ(DLL_OrvoCodecLastErrorEx(dec.codec, &d1, &d2, &d3), ORVO_ERROR_CHECKSUM);
  FrameHeader h;
  std::memcpy(&h, damaged.data(), 52);
  EXPECT_EQ(uint32_t(d1), h.checkSum);
  uint32_t sum = 0;
  for (size_t i = 52; i + 4 <= damaged.size(); i += 4) {
    uint32_t w;
    std::memcpy(&w, damaged.data() + i, 4);
    sum += w;
  }
  EXPECT_EQ(uint32_t(d2), sum & 0x7FFFFFFFu);
  // A changed first word: the reader may stop early, but the error holds.
  Frame first = fx.frame;
  first[52] ^= 0x01;
  EXPECT_EQ(DecodeInto(dec.codec, first, out), 0);
  EXPECT_EQ(DLL_OrvoCodecLastErrorEx(dec.codec, &d1, &d2, &d3), ORVO_ERROR_CHECKSUM);
  EXPECT_EQ(uint32_t(d1), h.checkSum);
  EXPECT_NE(d2, d1);
  // A frame of another geometry.
  Frame wide = fx.frame;
  wide[28] ^= 2;
  EXPECT_EQ(DecodeInto(dec.codec, wide, out), 0);
  EXPECT_EQ(DLL_OrvoCodecLastErrorEx(dec.codec, &d1, &d2, &d3), ORVO_ERROR_WRONG_STREAM);
  EXPECT_EQ(d1, 3);
  EXPECT_EQ(d2, int32_t((1u << 24 | 3u) & 0xFFFFu));
  // A wrong magic returns 0 and leaves the last error as it was.
  Frame alien = fx.frame;
  alien[36] ^= 1;
  EXPECT_EQ(DecodeInto(dec.codec, alien, out), 0);
  EXPECT_EQ(DLL_OrvoCodecLastError(dec.codec), ORVO_ERROR_WRONG_STREAM);
  // "No checksum" is rejected by the decoder.
  Frame none = fx.frame;
  uint32_t marker = ORVO_CHECKSUM_NONE;
  std::memcpy(none.data() + 8, &marker, 4);
  EXPECT_EQ(DecodeInto(dec.codec, none, out), 0);
  EXPECT_EQ(DLL_OrvoCodecLastError(dec.codec), ORVO_ERROR_CHECKSUM);
  // And a good frame still decodes afterwards, reporting an intra frame.
  DecodeParams p;
  DLL_OrvoSetDecDefault(&p);
  p.frameReport = 0x1005;
  // W payload words are read with W + 1 loads.
  EXPECT_EQ(DecodeInto(dec.codec, fx.frame, out, &p), int32_t(fx.frame.size()) - 52 + 4);
  EXPECT_EQ(p.frameReport, 0x1080u);
  EXPECT_TRUE(fx.in.SameContent(out));
}

TEST(DecodeDriver, OutputDepthSizes) {
  Fixture fx(32, 28, 3, 0x00);
  struct Case {
    uint32_t depth, w, h;
  } cases[] = {{0, 32, 28}, {1, 16, 14}, {2, 8, 7}, {3, 32, 28}, {100, 32, 28}};
  for (const Case& c : cases) {
    Handle dec(DLL_OrvoCodecOpen(&fx.open, 0));
    HostPicture out(32, 28, 0x00, false, 0, 0xEE);  // at the stream's pitch
    DecodeParams p;
    DLL_OrvoSetDecDefault(&p);
    p.outputDepth = c.depth;
    ASSERT_GT(DecodeInto(dec.codec, fx.frame, out, &p), 0);
    // Written exactly inside the reduced size (whole blocks of 8 columns).
    const uint32_t padded = (c.w + 7) & ~7u;
    for (uint32_t l = 0; l < 30; ++l)
      for (uint32_t x = l < c.h ? padded : 0; x < out.pitch; ++x)
        ASSERT_EQ(out.Y(x, l), 0xEE) << "depth " << c.depth << " line " << l << " column " << x;
  }
}

TEST(DecodeDriver, OutputFormats) {
  Fixture fx(40, 24, 3, 0x10);
  Handle dec(DLL_OrvoCodecOpen(&fx.open, 0));
  // 0x40 is refused with nothing touched.
  HostPicture untouched(40, 24, 0x00, false, 0, 0x11);
  PictureDesc d = untouched.Desc();
  EXPECT_EQ(DLL_OrvoCodecDecodeEx(dec.codec, &d, fx.frame.data(), nullptr, 0x40), 0);
  EXPECT_EQ(untouched.y[0], 0x11);
  // 4:2:0 written as 4:2:2: even lines are the coded lines, odd lines the
  // rounded-down mean of their neighbours, the last one repeated.
  HostPicture wide(40, 24, 0x00);
  d = wide.Desc();
  ASSERT_GT(DLL_OrvoCodecDecodeEx(dec.codec, &d, fx.frame.data(), nullptr, 0x00), 0);
  for (uint32_t l = 0; l < 12; ++l)
    for (uint32_t x = 0; x < 20; ++x) {
      ASSERT_EQ(wide.U(x, 2 * l), fx.in.U(x, l));
      uint32_t below = l + 1 < 12 ? fx.in.U(x, l + 1) : fx.in.U(x, l);
      ASSERT_EQ(wide.U(x, 2 * l + 1), (fx.in.U(x, l) + below) >> 1) << l << " " << x;
    }
  // 0x30 gives grey and stays for later calls; chroma planes are not written.
  HostPicture grey(40, 24, 0x00, false, 0, 0x22);
  d = grey.Desc();
  ASSERT_GT(DLL_OrvoCodecDecodeEx(dec.codec, &d, fx.frame.data(), nullptr, 0x30), 0);
  EXPECT_EQ(dec.context().pixelFormat, 0x30u);
  EXPECT_EQ(grey.u[0], 0x22);
  EXPECT_EQ(grey.Y(5, 5), fx.in.Y(5, 5));
  // A grey-coded frame written with chroma fills it with 128.
  Fixture g(24, 16, 2, 0x20);
  Handle gd(DLL_OrvoCodecOpen(&g.open, 0));
  HostPicture chroma(24, 16, 0x00, false, 0, 0);
  d = chroma.Desc();
  ASSERT_GT(DLL_OrvoCodecDecodeEx(gd.codec, &d, g.frame.data(), nullptr, 0x00), 0);
  EXPECT_EQ(chroma.U(3, 7), 128);
  EXPECT_EQ(chroma.V(11, 15), 128);
}

TEST(DecodeDriver, NoPictureAndRepeatedFrames) {
  Fixture fx(32, 32, 2, 0x00);
  Handle dec(DLL_OrvoCodecOpen(&fx.open, 0));
  PictureDesc none = {{nullptr, nullptr, nullptr}};
  Frame repeat = fx.frame;
  uint32_t flags;
  std::memcpy(&flags, repeat.data() + 24, 4);
  flags |= ORVO_FLAG_REPEAT;
  std::memcpy(repeat.data() + 24, &flags, 4);
  std::fill(repeat.begin() + 52, repeat.end(), uint8_t(0xA5));  // payload not read
  // Nothing decoded yet (a damaged frame does not count): nothing to repeat,
  // and nothing is written.
  Frame damaged = fx.frame;
  damaged[60] ^= 1;
  EXPECT_EQ(DLL_OrvoCodecDecode(dec.codec, &none, damaged.data(), nullptr), 0);
  HostPicture untouched(32, 32, 0x00);
  std::fill(untouched.y.begin(), untouched.y.end(), uint8_t(7));
  const std::vector<uint8_t> sevens = untouched.y;
  EXPECT_EQ(DecodeInto(dec.codec, repeat, untouched), 0);
  int32_t d1 = -1, d2 = -1, d3 = -1;
  EXPECT_EQ(DLL_OrvoCodecLastErrorEx(dec.codec, &d1, &d2, &d3), ORVO_ERROR_NOTHING_TO_REPEAT);
  EXPECT_EQ(d1 | d2 | d3, 0);
  EXPECT_EQ(untouched.y, sevens);

  int32_t bytes = DLL_OrvoCodecDecode(dec.codec, &none, fx.frame.data(), nullptr);
  EXPECT_GT(bytes, 0);
  EXPECT_EQ(dec.context().refSlots[0], 4u);  // became the reference as usual
  // A repeated frame converts the plane the handle names without reading a
  // payload; after the intra frame's update that is the slot's old plane, so
  // decode the frame twice to have the picture there.
  HostPicture out(32, 32, 0x00);
  ASSERT_GT(DecodeInto(dec.codec, fx.frame, out), 0);
  HostPicture again(32, 32, 0x00);
  EXPECT_EQ(DecodeInto(dec.codec, repeat, again), bytes);
  EXPECT_TRUE(fx.in.SameContent(again));
}

// A decode of a reduced picture, or of none, only parses the levels the
// picture does not need; a later call that needs them (an inter frame coded
// against the plane, a repeated frame shown larger) finds them all the same:
// every picture equals the one a handle that decoded all earlier frames at
// full size gives.
TEST(DecodeDriver, ReducedDecodesLeaveLaterCallsWholePlanes) {
  FrameHeader open = MakeHeader(48, 40, 3, 0x00);
  Handle enc(DLL_OrvoCodecOpen(&open, 0));
  auto picture = [](uint32_t seed) {
    HostPicture p(48, 40, 0x00);
    FillRandom(p, seed, 40);
    return p;
  };
  auto repeated = [](Frame f) {
    f[27] |= uint8_t(ORVO_FLAG_REPEAT >> 24);
    return f;
  };
  // Intra, intra, a repeat (of the first intra frame's plane), inter, a
  // repeat (of the inter frame's), intra, inter.
  HostPicture p0 = picture(40), p1 = picture(41), p3 = picture(42), p5 = picture(43), p6 = picture(44);
  const Frame i0 = EncodeFrame(enc.codec, open, p0), i1 = EncodeFrame(enc.codec, open, p1);
  const Frame i3 = EncodeFrame(enc.codec, open, p3, ORVO_KIND_INTER);
  const Frame i5 = EncodeFrame(enc.codec, open, p5), i6 = EncodeFrame(enc.codec, open, p6, ORVO_KIND_INTER);
  const std::vector<Frame> stream = {i0, i1, repeated(i0), i3, repeated(i0), i5, i6};
  // The picture of a decode at `depth` (-1: none).
  auto decode = [&](Handle& dec, const Frame& f, int depth) {
    DecodeParams p;
    DLL_OrvoSetDecDefault(&p);
    p.outputDepth = uint32_t(std::max(depth, 0));
    HostPicture out(48, 40, 0x00, false, 0, 0x5A);
    PictureDesc none = {{nullptr, nullptr, nullptr}}, d = out.Desc();
    EXPECT_GT(DLL_OrvoCodecDecode(dec.codec, depth < 0 ? &none : &d, f.data(), &p), 0);
    std::vector<uint8_t> bytes = out.y;
    bytes.insert(bytes.end(), out.u.begin(), out.u.end());
    bytes.insert(bytes.end(), out.v.begin(), out.v.end());
    return bytes;
  };
  const std::vector<std::vector<int>> orders = {
      {1, 2, 0, 0, 1, 2, 0}, {-1, 1, 0, 2, 0, 1, 1}, {2, -1, 1, 0, 0, 0, 2}, {0, 0, 2, 1, 2, 2, 0}};
  for (const std::vector<int>& depths : orders) {
    Handle dec(DLL_OrvoCodecOpen(&open, 0));
    for (size_t k = 0; k < stream.size(); ++k) {
      SCOPED_TRACE(testing::Message() << "order " << depths[0] << depths[1] << depths[2] << ", frame " << k);
      const std::vector<uint8_t> got = decode(dec, stream[k], depths[k]);
      if (depths[k] < 0) continue;
      Handle full(DLL_OrvoCodecOpen(&open, 0));
      for (size_t j = 0; j < k; ++j) decode(full, stream[j], 0);
      EXPECT_TRUE(got == decode(full, stream[k], depths[k]));
    }
  }
}

TEST(DecodeDriver, CutFramesDecodeAndBudgetsImproveWithSize) {
  FrameHeader open = MakeHeader(48, 40, 3, 0x00);
  HostPicture in(48, 40, 0x00);
  FillRandom(in, 77, 60);
  Handle enc(DLL_OrvoCodecOpen(&open, 0));
  Frame full = EncodeFrame(enc.codec, open, in);
  for (uint32_t size = 52; size <= full.size(); size += 4) {
    Frame cut = full;
    DLL_OrvoCodecTruncate(enc.codec, cut.data(), size, 0);
    cut.resize(size);
    Handle dec(DLL_OrvoCodecOpen(&open, 0));
    HostPicture out(48, 40, 0x00);
    ASSERT_GT(DecodeInto(dec.codec, cut, out), 0) << size;
  }
  auto psnr = [&](const HostPicture& a, const HostPicture& b) {
    double se = 0;
    for (uint32_t l = 0; l < 40; ++l)
      for (uint32_t x = 0; x < 48; ++x) {
        double e = double(a.y[a.LumaLine(l) + x]) - b.y[b.LumaLine(l) + x];
        se += e * e;
      }
    return se == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 * 48 * 40 / se);
  };
  double last = 0;
  for (uint32_t divisor : {16u, 4u, 2u}) {
    EncodeParams p;
    DLL_OrvoSetEncDefault(&p);
    p.rateDivisor = divisor;
    Handle e(DLL_OrvoCodecOpen(&open, 0)), dec(DLL_OrvoCodecOpen(&open, 0));
    Frame f = EncodeFrame(e.codec, open, in, ORVO_KIND_INTRA, 0, &p);
    EXPECT_LE(f.size(), OrvoFrameBudget(48, 40, divisor) + 600);
    HostPicture out(48, 40, 0x00);
    ASSERT_GT(DecodeInto(dec.codec, f, out), 0) << divisor;
    double q = psnr(in, out);
    EXPECT_GT(q, last) << divisor;
    last = q;
  }
}

// The payload is embedded: a frame cut after any whole word stores a prefix
// of the full frame's PlanePairs. Every PlanePair of the cut decode is the
// full decode's or still what plane preparation left (zero, or the
// reference's for an unchanged tile of an inter frame), and the settled ones
// only grow with the cut.
TEST(DecodeDriver, CutFramesStoreAPrefixOfThePlanePairs) {
  FrameHeader open = MakeHeader(40, 24, 3, 0x10);
  HostPicture a(40, 24, 0x10), b(40, 24, 0x10);
  FillRandom(a, 21, 40);
  FillRandom(b, 22, 40);
  for (uint32_t kind : {ORVO_KIND_INTRA, ORVO_KIND_INTER}) {
    SCOPED_TRACE(kind);
    Handle enc(DLL_OrvoCodecOpen(&open, 0));
    Frame ref = EncodeFrame(enc.codec, open, a);
    Frame full = EncodeFrame(enc.codec, open, b, kind);
    auto decodePlane = [&](const Frame& f, std::vector<uint32_t>& plane, std::vector<uint32_t>& prepared) {
      Handle dec(DLL_OrvoCodecOpen(&open, 0));
      PictureDesc none = {{nullptr, nullptr, nullptr}};
      ASSERT_GT(DLL_OrvoCodecDecode(dec.codec, &none, ref.data(), nullptr), 0);
      orvo::CodecContext& c = dec.context();
      ASSERT_GT(DLL_OrvoCodecDecode(dec.codec, &none, f.data(), nullptr), 0);
      const size_t bytes = c.memory.planeBytes;
      plane.resize(bytes / 4);
      prepared.resize(bytes / 4);
      std::memcpy(plane.data(), dec.DecodedPlane(), bytes);
      std::memcpy(prepared.data(), c.frame.referencePlane, bytes);
    };
    std::vector<uint32_t> whole, reference;
    decodePlane(full, whole, reference);
    size_t lastSettled = 0;
    for (uint32_t size = 52; size <= full.size(); size += 4) {
      SCOPED_TRACE(size);
      Frame cut = full;
      DLL_OrvoCodecTruncate(enc.codec, cut.data(), size, 0);
      cut.resize(size);
      std::vector<uint32_t> plane, unused;
      decodePlane(cut, plane, unused);
      size_t settled = 0;
      for (size_t i = 0; i < plane.size(); ++i) {
        if (plane[i] == whole[i]) {
          settled += whole[i] != 0;
          continue;
        }
        ASSERT_TRUE(plane[i] == 0 || (kind == ORVO_KIND_INTER && plane[i] == reference[i])) << "word " << i;
      }
      EXPECT_GE(settled, lastSettled);
      lastSettled = settled;
    }
    EXPECT_EQ(lastSettled, size_t(std::count_if(whole.begin(), whole.end(), [](uint32_t w) { return w != 0; })));
  }
}

// Random and bit-flipped frames of a small stream, each handed over in a
// buffer of exactly its size, at one decoder: every call either decodes
// (loading no more than the frame's words and its look-ahead word) or fails
// with the checksum error (or, for a repeated frame before any good one,
// nothing to repeat) and writes no picture; no call writes outside the
// picture of the depth it asks for; and afterwards the decoder decodes the
// stream as a fresh one does.
TEST(DecodeDriver, HostileFramesAreSurvived) {
  FrameHeader open = MakeHeader(40, 24, 3, 0x10);
  Handle enc(DLL_OrvoCodecOpen(&open, 0));
  std::vector<Frame> stream;
  for (int i = 0; i < 4; ++i) {
    HostPicture in(40, 24, 0x10);
    FillRandom(in, 200 + i, 50);
    stream.push_back(EncodeFrame(enc.codec, open, in, i % 3 == 0 ? 1 : 0));
  }
  std::mt19937 rng(12345);
  Handle dec(DLL_OrvoCodecOpen(&open, 0));
  int refused = 0, decoded = 0;
  for (int trial = 0; trial < 3000; ++trial) {
    SCOPED_TRACE(trial);
    Frame f = stream[trial % stream.size()];
    int mode = trial % 3;
    if (mode == 0) {
      f[52 + rng() % (f.size() - 52)] ^= uint8_t(1u << (rng() % 8));
    } else if (mode == 1) {
      for (size_t i = 52; i < f.size(); ++i) f[i] = uint8_t(rng());
    } else {
      f[40] = uint8_t(rng());  // trit-plane count and kinds
      f[27] = uint8_t(rng() & 0x1F);
      f.resize(52 + rng() % (f.size() - 51));
    }
    uint32_t size = uint32_t(f.size());
    std::memcpy(f.data() + 4, &size, 4);
    auto exact = std::make_unique<uint8_t[]>(size);
    std::memcpy(exact.get(), f.data(), size);
    HostPicture out(40, 24, 0x10, false, 0, kGuard);
    PictureDesc d = out.Desc();
    DecodeParams p;
    DLL_OrvoSetDecDefault(&p);
    p.outputDepth = rng() % 4;
    p.frameReport = (rng() & 1) ? ORVO_DECODE_OPTION : 0;
    const int32_t r = DLL_OrvoCodecDecode(dec.codec, &d, exact.get(), &p);
    const int32_t error = DLL_OrvoCodecLastError(dec.codec);
    const uint32_t depth = p.outputDepth < 3 ? p.outputDepth : 0;
    const uint32_t w = dec.context().level[2 - depth].width, h = dec.context().level[2 - depth].height;
    if (error == ORVO_ERROR_CHECKSUM || error == ORVO_ERROR_NOTHING_TO_REPEAT) {
      ++refused;
      ASSERT_EQ(r, 0);
      ASSERT_TRUE(GuardsIntact(out, 0, 0, 0)) << "a refused frame wrote a picture";
    } else {
      ASSERT_EQ(error, ORVO_ERROR_NONE);
      ++decoded;
      // A repeated frame reads no payload and reports the last decode's bytes.
      if (!(f[27] & (ORVO_FLAG_REPEAT >> 24))) {
        ASSERT_LE(uint32_t(r), 4 * ((size - 52) / 4) + 4);
      }
      ASSERT_TRUE(GuardsIntact(out, w, h, h / 2));
    }
  }
  EXPECT_GT(refused, 1000);
  EXPECT_GT(decoded, 100);
  // The stream's intra frame and the inter frame after it decode as they do
  // at a fresh decoder.
  Handle fresh(DLL_OrvoCodecOpen(&open, 0));
  for (size_t i = 0; i < 2; ++i) {
    HostPicture a(40, 24, 0x10), b(40, 24, 0x10);
    ASSERT_GT(DecodeInto(dec.codec, stream[i], a), 0);
    ASSERT_GT(DecodeInto(fresh.codec, stream[i], b), 0);
    EXPECT_TRUE(a.SameContent(b)) << "frame " << i;
  }
}

}  // namespace
