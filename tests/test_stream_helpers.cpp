// SPDX-License-Identifier: BSD-2-Clause
// The wrapper's stream helpers, used as a host uses them: a StreamDesc opens
// the encoder, pictures keep their own pitches and odd sizes, and nothing of
// the wire format is written by hand. Pictures must come back exactly, the
// frame must not depend on the host's layout, and nothing outside a decoded
// picture may be written.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <string>
#include <vector>

#include "orvo/orvo.hpp"

namespace {

constexpr uint8_t kGap = 0xEE;  // bytes between and after the lines of a host plane

// Smooth content with a little noise, as pictures are (within the budget).
std::vector<uint8_t> Content(const orvo::PictureSize& s, uint32_t seed) {
  std::vector<uint8_t> bytes(s.PackedBytes());
  uint32_t state = seed * 2654435761u + 1;
  auto noise = [&] { return ((state = state * 1103515245u + 12345u) >> 16) % 7; };
  size_t at = 0;
  for (uint32_t j = 0; j < s.height; ++j)
    for (uint32_t i = 0; i < s.width; ++i) bytes[at++] = uint8_t((i * 3 + j * 2) / 4 + (i ^ j) % 9 + noise());
  for (int plane = 0; plane < 2; ++plane)
    for (uint32_t j = 0; j < s.chromaHeight; ++j)
      for (uint32_t i = 0; i < s.chromaWidth; ++i) bytes[at++] = uint8_t(100 + plane * 40 + i / 3 + j / 5 + noise());
  return bytes;
}

// A host picture whose lines lie `pitch` bytes apart, the bytes past each
// line's width set to kGap.
class HostPicture {
 public:
  // zeroPitch: the view passes pitch 0, which means the handle's own.
  HostPicture(const orvo::PictureSize& s, size_t lumaPitch, size_t chromaPitch, bool zeroPitch = false)
      : size_(s), lumaPitch_(lumaPitch), chromaPitch_(chromaPitch), zeroPitch_(zeroPitch) {
    y_.assign((s.height - 1) * lumaPitch + s.width, kGap);
    size_t chroma = s.chromaHeight ? (s.chromaHeight - 1) * chromaPitch + s.chromaWidth : 0;
    u_.assign(chroma, kGap);
    v_.assign(chroma, kGap);
  }
  orvo::Picture View() { return {y_, u_, v_, zeroPitch_ ? 0 : lumaPitch_, zeroPitch_ ? 0 : chromaPitch_}; }
  void Load(const std::vector<uint8_t>& packed) {
    size_t at = 0;
    for (const Plane& p : Planes())
      for (uint32_t l = 0; l < p.lines; ++l, at += p.columns)
        std::memcpy(p.bytes->data() + l * p.pitch, packed.data() + at, p.columns);
  }
  // The picture's bytes, Y then U and V, without the gaps.
  std::vector<uint8_t> Packed() {
    std::vector<uint8_t> out;
    for (const Plane& p : Planes())
      for (uint32_t l = 0; l < p.lines; ++l)
        out.insert(out.end(), p.bytes->begin() + l * p.pitch, p.bytes->begin() + l * p.pitch + p.columns);
    return out;
  }
  bool GapsIntact() {
    for (const Plane& p : Planes())
      for (size_t i = 0; i < p.bytes->size(); ++i)
        if (i % p.pitch >= p.columns && (*p.bytes)[i] != kGap) return false;
    return true;
  }

 private:
  struct Plane {
    std::vector<uint8_t>* bytes;
    size_t pitch;
    uint32_t columns, lines;
  };
  std::array<Plane, 3> Planes() {
    return {{{&y_, lumaPitch_, size_.width, size_.height},
             {&u_, chromaPitch_, size_.chromaWidth, size_.chromaHeight},
             {&v_, chromaPitch_, size_.chromaWidth, size_.chromaHeight}}};
  }
  orvo::PictureSize size_;
  size_t lumaPitch_, chromaPitch_;
  bool zeroPitch_;
  std::vector<uint8_t> y_, u_, v_;
};

struct GeometryCase {
  uint32_t width, height, format;
  bool interlaced;
  int lumaExtra, chromaExtra;  // pitch = width + extra; -1: the handle's pitch (passed as 0)
};

HostPicture Layout(const orvo::PictureSize& s, const GeometryCase& c, uint32_t handlePitch) {
  if (c.lumaExtra < 0) return HostPicture(s, handlePitch, handlePitch / 2, true);
  return HostPicture(s, s.width + c.lumaExtra, s.chromaWidth + c.chromaExtra);
}

class HostPictures : public ::testing::TestWithParam<GeometryCase> {};

TEST_P(HostPictures, ComeBackExactlyInAnyLayout) {
  const GeometryCase& c = GetParam();
  orvo::StreamDesc desc;
  desc.width = c.width, desc.height = c.height, desc.format = c.format, desc.interlaced = c.interlaced;
  auto enc = orvo::Encoder::Open(desc);
  ASSERT_TRUE(enc) << enc.error().message;
  const orvo::PictureSize in = desc.InputSize();
  std::vector<uint8_t> source = Content(in, c.width * 31 + c.height);
  HostPicture host = Layout(in, c, enc->geometry().pitch);
  host.Load(source);
  std::vector<uint8_t> frame(desc.FrameCapacity());
  auto coded = enc->Encode(host.View(), frame);
  ASSERT_TRUE(coded) << coded.error().message;
  EXPECT_EQ(coded->cut, orvo::FrameCut::kNone);
  frame.resize(coded->size);

  // The frame does not depend on the host's layout: the same picture packed
  // tight gives the same bytes.
  auto tightEnc = orvo::Encoder::Open(desc);
  std::vector<uint8_t> tightFrame(desc.FrameCapacity());
  auto tight = tightEnc->Encode(orvo::Picture::Packed(source, in), tightFrame);
  ASSERT_TRUE(tight);
  tightFrame.resize(tight->size);
  EXPECT_TRUE(tightFrame == frame);

  // Odd-height 4:2:0 is coded one line higher; the host bytes say so.
  auto header = orvo::ReadHeader(frame);
  bool extra = c.format == ORVO_FORMAT_420 && c.height % 2 == 1;
  EXPECT_EQ(header->height, c.height + (extra ? 1 : 0));
  EXPECT_EQ(orvo::StreamTags::Unpack(header->hostBytes).extraLine, extra);

  auto dec = orvo::Decoder::Open(std::span<const uint8_t>(frame));
  ASSERT_TRUE(dec) << dec.error().message;
  EXPECT_EQ(dec->stream().width, c.width);
  EXPECT_EQ(dec->stream().height, c.height);
  const orvo::PictureSize out = dec->OutputSize();
  ASSERT_EQ(out.PackedBytes(), in.PackedBytes());
  uint32_t pitch = dec->geometry().pitch;
  for (HostPicture back : {HostPicture(out, out.width + 3, out.chromaWidth + 1), HostPicture(out, pitch, pitch / 2, true)}) {
    orvo::Picture view = back.View();
    auto r = dec->Decode(&view, frame);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(back.Packed() == source);
    EXPECT_TRUE(back.GapsIntact());
  }

  // At half size, both layouts get the same picture and nothing more.
  if (dec->geometry().levels < 2) return;
  const orvo::PictureSize half = dec->OutputSize(1);
  EXPECT_EQ(half.width, (c.width + 1) / 2);
  EXPECT_EQ(half.height, (c.height + 1) / 2);
  HostPicture a(half, half.width, half.chromaWidth), b(half, half.width + 5, half.chromaWidth + 2);
  for (HostPicture* p : {&a, &b}) {
    orvo::Picture view = p->View();
    ASSERT_TRUE(dec->Decode(&view, frame, {.depth = 1}));
  }
  EXPECT_TRUE(a.Packed() == b.Packed());
  EXPECT_TRUE(b.GapsIntact());
}

INSTANTIATE_TEST_SUITE_P(
    Geometries, HostPictures,
    ::testing::Values(GeometryCase{333, 217, ORVO_FORMAT_420, false, 0, 0},  // a Y4M frame's layout
                      GeometryCase{333, 217, ORVO_FORMAT_420, true, 13, 5},
                      GeometryCase{333, 217, ORVO_FORMAT_422, true, 0, 0},
                      GeometryCase{7, 5, ORVO_FORMAT_420, false, 3, 9},
                      GeometryCase{3, 9, ORVO_FORMAT_420, false, 0, 0},
                      GeometryCase{64, 48, ORVO_FORMAT_420, false, -1, -1},  // the codec's layout: handed over
                      GeometryCase{64, 47, ORVO_FORMAT_420, true, -1, -1},   // the same, but a line is added
                      GeometryCase{100, 70, ORVO_FORMAT_422, false, 28, 2},
                      GeometryCase{65, 9, ORVO_FORMAT_GREY, false, 7, 0},
                      GeometryCase{640, 480, ORVO_FORMAT_420, false, 384, 20}),  // chroma pitch not half the luma's
    [](const ::testing::TestParamInfo<GeometryCase>& info) {
      const GeometryCase& c = info.param;
      const char* format = c.format == ORVO_FORMAT_420 ? "420" : c.format == ORVO_FORMAT_422 ? "422" : "grey";
      return std::to_string(c.width) + "x" + std::to_string(c.height) + "_" + format + (c.interlaced ? "_i" : "") +
             (c.lumaExtra < 0 ? "_handlepitch" : "_pitch" + std::to_string(c.lumaExtra) + "_" + std::to_string(c.chromaExtra));
    });

// A picture that does not fit its view is refused before the codec runs.
TEST(StreamHelpers, PlanesShorterThanTheirPitchesAreRefused) {
  orvo::StreamDesc desc;
  desc.width = 50, desc.height = 21;
  auto enc = orvo::Encoder::Open(desc);
  ASSERT_TRUE(enc);
  const orvo::PictureSize in = desc.InputSize();
  std::vector<uint8_t> frame(desc.FrameCapacity());
  HostPicture narrow(in, in.width - 1, in.chromaWidth);
  auto r = enc->Encode(narrow.View(), frame);
  ASSERT_FALSE(r);
  EXPECT_NE(r.error().message.find("pitches"), std::string::npos) << r.error().message;
  HostPicture wide(in, in.width + 4, in.chromaWidth + 4);
  orvo::Picture view = wide.View();
  view.v = view.v.first(view.v.size() - 1);
  r = enc->Encode(view, frame);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().kind, orvo::Error::Kind::kBuffer);
  EXPECT_NE(r.error().message.find("chroma planes"), std::string::npos) << r.error().message;
}

// The numbers `orvo encode` has always used: the levels it picks and the
// frame buffer it opens with.
TEST(StreamHelpers, DefaultLevelsAndCapacityAreTheTools) {
  struct Case {
    uint32_t width, height, format, levels;
    uint64_t capacity;
  } cases[] = {
      {16, 16, ORVO_FORMAT_420, 1, 52 + 1536 + 768 + 4096},  // 6 bytes a pixel up to 32 on a side
      {64, 48, ORVO_FORMAT_422, 2, 52 + 6144 + 3072 + 4096},
      {333, 217, ORVO_FORMAT_420, 4, 52 + 145188 + 72594 + 4096},  // coded 333x218
      {333, 217, ORVO_FORMAT_422, 4, 52 + 144522 + 72261 + 4096},
      {640, 480, ORVO_FORMAT_GREY, 5, 52 + 614400 + 307200 + 4096},
      {1280, 720, ORVO_FORMAT_420, 6, 52 + 1843200 + 921600 + 4096},
      {3840, 2160, ORVO_FORMAT_422, 6, 52 + 16588800 + 8294400 + 4096},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.width) + "x" + std::to_string(c.height));
    orvo::StreamDesc desc;
    desc.width = c.width, desc.height = c.height, desc.format = c.format;
    EXPECT_EQ(orvo::DefaultLevels(c.width, c.height), c.levels);
    EXPECT_EQ(desc.Levels(), c.levels);
    EXPECT_EQ(desc.FrameCapacity(), c.capacity);
    auto h = desc.OpeningHeader();
    ASSERT_TRUE(h);
    EXPECT_EQ(h->totalSize, c.capacity);
    EXPECT_EQ(h->flags, c.levels | c.format);
  }
  orvo::StreamDesc big;
  big.width = 70000, big.height = 8;
  EXPECT_NE(big.OpeningHeader().error().message.find("larger than the codec's 65535x65535"), std::string::npos);
  big.width = 65535, big.height = 65534;
  EXPECT_NE(big.OpeningHeader().error().message.find("32-bit frame budget"), std::string::npos);
}

// Noise does not fit 2 bytes a pixel: the encoder stops at the budget, or at
// the end of a buffer smaller than the budget, and says so.
TEST(StreamHelpers, ACutFrameIsReportedAsCut) {
  orvo::StreamDesc desc;
  desc.width = 64, desc.height = 48, desc.format = ORVO_FORMAT_422;
  const orvo::PictureSize in = desc.InputSize();
  std::vector<uint8_t> noise(in.PackedBytes()), smooth = Content(in, 3);
  uint32_t state = 7;
  for (uint8_t& b : noise) b = uint8_t((state = state * 1664525u + 1013904223u) >> 24);
  const size_t capacity = size_t(desc.FrameCapacity());  // 13 kB, so size_t of 32 bits holds it
  struct Case {
    const char* name;
    std::vector<uint8_t>* picture;
    uint32_t rateDivisor;
    size_t buffer;
    orvo::FrameCut cut;
  } cases[] = {
      {"smooth", &smooth, 1, capacity, orvo::FrameCut::kNone},
      {"smooth, an eighth of the budget", &smooth, 8, capacity, orvo::FrameCut::kBudget},
      {"noise", &noise, 1, capacity, orvo::FrameCut::kBudget},
      {"noise, a buffer below the budget", &noise, 1, 3000, orvo::FrameCut::kCapacity},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto enc = orvo::Encoder::Open(desc);
    ASSERT_TRUE(enc);
    std::vector<uint8_t> frame(c.buffer);
    EncodeParams params;
    DLL_OrvoSetEncDefault(&params);
    params.rateDivisor = c.rateDivisor;
    auto coded = enc->Encode(orvo::Picture::Packed(*c.picture, in), frame, {}, &params);
    ASSERT_TRUE(coded) << coded.error().message;
    EXPECT_EQ(coded->cut, c.cut);
    // A frame reported whole decodes exactly; a cut one does not.
    auto dec = orvo::Decoder::Open(std::span<const uint8_t>(frame.data(), coded->size));
    ASSERT_TRUE(dec);
    std::vector<uint8_t> back(in.PackedBytes());
    orvo::Picture view = orvo::Picture::Packed(back, in);
    ASSERT_TRUE(dec->Decode(&view, std::span<const uint8_t>(frame.data(), coded->size)));
    EXPECT_EQ(back == *c.picture, c.cut == orvo::FrameCut::kNone);
  }
}

// The host bytes, byte for byte: every host that writes or reads .orvo
// streams depends on this layout.
TEST(StreamHelpers, HostBytesKeepTheirLayout) {
  orvo::StreamTags t;
  t.rateNum = 30000, t.rateDen = 1001, t.aspectNum = 59, t.aspectDen = 54;
  t.chroma = orvo::Chroma::k420paldv, t.interlace = orvo::Interlace::kBottomFirst, t.extraLine = true;
  t.colorRange = 2, t.yscss = true;
  uint8_t b[10];
  t.Pack(b);
  const uint8_t want[10] = {0x30, 0x75, 0xE9, 0x03, 59, 0, 54, 0, 3 | 3 << 3 | 0x40, 1 | 2 << 4 | 0x40};
  EXPECT_EQ(0, std::memcmp(b, want, 10));
  orvo::StreamTags u = orvo::StreamTags::Unpack(b);
  EXPECT_TRUE(u.present);
  EXPECT_EQ(u.rateNum, 30000u);
  EXPECT_EQ(u.rateDen, 1001u);
  EXPECT_EQ(u.aspectNum, 59u);
  EXPECT_EQ(u.aspectDen, 54u);
  EXPECT_EQ(u.chroma, orvo::Chroma::k420paldv);
  EXPECT_EQ(u.interlace, orvo::Interlace::kBottomFirst);
  EXPECT_TRUE(u.extraLine);
  EXPECT_FALSE(u.extraColumn);
  EXPECT_EQ(u.colorRange, 2);
  EXPECT_TRUE(u.yscss);
  const uint8_t zero[10] = {};
  EXPECT_FALSE(orvo::StreamTags::Unpack(zero).present);  // another layout: defaults
  EXPECT_EQ(orvo::StreamTags::Fault(zero), nullptr);     // which carries nothing to check
  // A0:0 and I? have codes of their own; codes the layout does not define are faults.
  orvo::StreamTags unknown;
  unknown.unknownAspect = true, unknown.interlace = orvo::Interlace::kUnknown;
  unknown.Pack(b);
  EXPECT_EQ(b[9], 0x81);
  EXPECT_EQ(b[8], 5 << 3);
  EXPECT_TRUE(orvo::StreamTags::Unpack(b).unknownAspect);
  EXPECT_EQ(orvo::StreamTags::Unpack(b).interlace, orvo::Interlace::kUnknown);
  EXPECT_EQ(orvo::StreamTags::Fault(b), nullptr);
  auto with = [&](size_t at, int value) {
    std::array<uint8_t, 10> x;
    std::memcpy(x.data(), b, 10);
    x[at] = uint8_t(value);
    return x;
  };
  // Chroma 7, interlace 6, colour range 3, the A0:0 bit with an aspect.
  for (const auto& bad : {with(8, 7), with(8, 6 << 3), with(9, 0x81 | 3 << 4), with(4, 1)})
    EXPECT_NE(orvo::StreamTags::Fault(bad), nullptr) << int(bad[8]) << " " << int(bad[9]);
  // A rate beyond 16 bits becomes the closest fraction that fits.
  t.rateNum = 120000, t.rateDen = 1001;
  t.Pack(b);
  u = orvo::StreamTags::Unpack(b);
  EXPECT_LE(u.rateNum, 65535u);
  EXPECT_NEAR(double(u.rateNum) / u.rateDen, 120000.0 / 1001, 1e-5);
  // The opening header of a description carries its tags, the extra line set
  // from the geometry whatever the tags held.
  orvo::StreamDesc desc;
  desc.width = 64, desc.height = 48, desc.tags = t;
  auto h = desc.OpeningHeader();
  ASSERT_TRUE(h);
  EXPECT_FALSE(orvo::StreamTags::Unpack(h->hostBytes).extraLine);
  EXPECT_EQ(orvo::StreamTags::Unpack(h->hostBytes).rateNum, u.rateNum);
}

}  // namespace
