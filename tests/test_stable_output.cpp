// SPDX-License-Identifier: BSD-2-Clause
// Coded frames and decoded pictures are the same bytes on every build: the
// native 64-bit one, 32-bit Linux and 32-bit Windows. Each case encodes a few
// generated pictures through the public interface (an intra frame, an inter
// frame against it, a frame cut by the rate divisor), rewrites the intra
// frame with one level fewer and cuts it to about half, decodes the three
// frames and the cut one (at full and at reduced size), and pins the MD5 of
// the frames and of the pictures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "orvo/orvo.h"
#include "support/md5.h"
#include "support/test_frames.h"

namespace {

using orvo_test::HostPicture;

// Gradients plus a little noise from a fixed generator (no library
// distribution, whose results may differ between standard libraries).
void FillPattern(HostPicture& p, uint32_t seed, int noise) {
  uint32_t state = seed * 2654435761u + 1;
  auto next = [&] {
    state = state * 1664525u + 1013904223u;
    return int(state >> 24) % (2 * noise + 1) - noise;
  };
  auto clamp = [](int v) { return uint8_t(v < 0 ? 0 : v > 255 ? 255 : v); };
  for (uint32_t l = 0; l < p.height; ++l)
    for (uint32_t x = 0; x < p.width; ++x) p.Y(x, l) = clamp(int(x * 5 + l * 3 + seed * 11) % 256 + next());
  for (uint32_t l = 0; l < p.ChromaHeight(); ++l)
    for (uint32_t x = 0; x < p.ChromaWidth(); ++x) {
      p.U(x, l) = clamp(90 + int((x * 2 + seed) % 60) + next());
      p.V(x, l) = clamp(170 - int((l * 3 + seed) % 70) + next());
    }
}

void HashPicture(orvo_test::Md5& hash, const HostPicture& p, uint32_t width, uint32_t height) {
  // 0x50 is written as 4:2:0: half the chroma lines.
  uint32_t chromaWidth = (width + 1) / 2;
  uint32_t chromaHeight = p.format == ORVO_FORMAT_422_AS_420 ? height / 2 : orvo_test::ChromaLines(p.format, height);
  for (uint32_t l = 0; l < height; ++l) hash.Add(&p.y[p.LumaLine(l)], width);
  for (uint32_t l = 0; l < chromaHeight; ++l) hash.Add(&p.u[p.ChromaLine(l)], chromaWidth);
  for (uint32_t l = 0; l < chromaHeight; ++l) hash.Add(&p.v[p.ChromaLine(l)], chromaWidth);
}

struct Case {
  const char* name;
  uint32_t width, height, levels, format;
  bool interlaced;
  uint32_t interFlags;  // 0 or ORVO_FLAG_INTER_KIND
  uint32_t rateDivisor; // for the third frame
  const char* frames;    // pinned MD5 of every frame the case wrote
  const char* pictures;  // pinned MD5 of every picture it decoded
};

// ---- Pinned hashes --------------------------------------------------------
// Produced by the native build; the 32-bit Linux and Windows builds give the
// same.
const Case kCases[] = {
    {"i420_48x32_l3", 48, 32, 3, ORVO_FORMAT_420, false, 0, 4, "fdeffb6fd2e8fa0c2fb16e38586fe5b8",
     "625e0416635b9e51435dc6c478a4b702"},
    {"i422_40x24_l2", 40, 24, 2, ORVO_FORMAT_422, false, ORVO_FLAG_INTER_KIND, 3, "0b710a2d83be956d1e92f0f1ee9dccc9",
     "0c2a874de6821965aaf0e61cd263972e"},
    {"grey_33x17_l1", 33, 17, 1, ORVO_FORMAT_GREY, false, 0, 2, "08c701d604a613a37ef8d59446640fc6",
     "a9277cbabc2caa476f50988804de7047"},
    {"i420_interlaced_64x36_l4", 64, 36, 4, ORVO_FORMAT_420, true, 0, 6, "f7a9f1a936fe6e5ddb91edd9c6b1d5d3",
     "55783da2c82c451b3fe51c3ef580bedd"},
    {"i422as420_56x40_l5", 56, 40, 5, ORVO_FORMAT_422_AS_420, false, ORVO_FLAG_INTER_KIND, 5, "c170dbede1b7e681531f041b362d8822",
     "5eed61f5f572a3d60aefe17fbcfa2f86"},
    {"i422_interlaced_72x44_l6", 72, 44, 6, ORVO_FORMAT_422, true, 0, 8, "4b16976cf515901fa6f1d251173d9250",
     "13296eed6587e600b0dcb31614676353"},
    {"i420_130x66_l7", 130, 66, 7, ORVO_FORMAT_420, false, ORVO_FLAG_INTER_KIND, 2, "70c0730ee289bc17154423c0d7c67b29",
     "e03f46cd3f6b1d3108423bfbd3939cd4"},
};
// ---------------------------------------------------------------------------

std::vector<uint8_t> Encode(OrvoCodec* enc, const FrameHeader& open, HostPicture& pic, uint32_t kind,
                            uint32_t extraFlags, uint32_t rateDivisor) {
  std::vector<uint8_t> frame = orvo_test::MakeFrameBuffer(open, kind, 0);
  uint32_t flags;
  std::memcpy(&flags, frame.data() + 24, 4);
  flags |= extraFlags;
  std::memcpy(frame.data() + 24, &flags, 4);
  EncodeParams ep;
  DLL_OrvoSetEncDefault(&ep);
  ep.rateDivisor = rateDivisor;
  PictureDesc d = pic.Desc();
  int32_t size = DLL_OrvoCodecEncode(enc, &d, frame.data(), &ep);
  EXPECT_GE(size, 52);
  frame.resize(size >= 52 ? size_t(size) : 52);
  return frame;
}

struct Digests {
  std::string frames, pictures;
};

Digests RunCase(const Case& c) {
  FrameHeader open = orvo_test::MakeHeader(c.width, c.height, c.levels, c.format, c.interlaced);
  OrvoCodec* enc = DLL_OrvoCodecOpen(&open, 0);
  EXPECT_NE(enc, nullptr);
  HostPicture first(c.width, c.height, c.format, c.interlaced), second(c.width, c.height, c.format, c.interlaced);
  FillPattern(first, 7, 3);
  second = first;
  // The second picture differs in its left half only, so the inter frame has
  // changed and unchanged blocks.
  HostPicture moved(c.width, c.height, c.format, c.interlaced);
  FillPattern(moved, 9, 6);
  for (uint32_t l = 0; l < c.height; ++l)
    for (uint32_t x = 0; x < c.width / 2; ++x) second.Y(x, l) = moved.Y(x, l);

  orvo_test::Md5 hash, pictures;
  std::vector<std::vector<uint8_t>> frames;
  frames.push_back(Encode(enc, open, first, ORVO_KIND_INTRA, 0, 0));
  frames.push_back(Encode(enc, open, second, ORVO_KIND_INTER, c.interFlags, 0));
  frames.push_back(Encode(enc, open, moved, ORVO_KIND_INTRA, 0, c.rateDivisor));
  DLL_OrvoCodecClose(enc);
  for (const auto& f : frames) hash.Add(f.data(), f.size());

  // The intra frame rewritten for the half-size stream (there is no
  // transcoder for luma-only streams).
  if (c.format != ORVO_FORMAT_GREY) {
    int32_t status = 1;
    OrvoCodec* ds = DLL_OrvoCodecOpenDS(&open, 1, &status);
    EXPECT_NE(ds, nullptr);
    std::vector<uint8_t> small = frames[0];
    int32_t smallSize = DLL_OrvoCodecDownscale(ds, small.data(), &status);
    DLL_OrvoCodecCloseDS(ds);
    EXPECT_GE(smallSize, 52);
    hash.Add(small.data(), smallSize >= 52 ? size_t(smallSize) : 0);
  }

  // Decode the three frames through one handle, then the intra frame cut to
  // about half, at full and at half size.
  OrvoCodec* dec = DLL_OrvoCodecOpen(&open, 0);
  EXPECT_NE(dec, nullptr);
  auto decode = [&](const std::vector<uint8_t>& f, uint32_t depth) {
    HostPicture out(c.width, c.height, c.format, c.interlaced, 0, 0);
    DecodeParams dp;
    DLL_OrvoSetDecDefault(&dp);
    dp.outputDepth = depth;
    PictureDesc d = out.Desc();
    EXPECT_GT(DLL_OrvoCodecDecode(dec, &d, f.data(), &dp), 0);
    uint32_t w = c.width, h = c.height;
    if (depth < c.levels)
      for (uint32_t i = 0; i < depth; ++i) w = (w + 1) / 2, h = (h + 1) / 2;
    HashPicture(pictures, out, w, h);
  };
  for (const auto& f : frames) decode(f, 0);
  std::vector<uint8_t> cut = frames[0];
  uint32_t newSize = 52 + 4 * ((uint32_t(cut.size()) - 52) / 8);
  EXPECT_EQ(DLL_OrvoCodecTruncate(dec, cut.data(), newSize, 0), int32_t(newSize));
  hash.Add(cut.data(), newSize);
  for (uint32_t depth : {0u, 1u}) decode(cut, depth);
  DLL_OrvoCodecClose(dec);
  return {hash.Hex(), pictures.Hex()};
}

TEST(StableOutput, SameBytesOnEveryBuild) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    const Digests got = RunCase(c);
    EXPECT_EQ(got.frames, c.frames);
    EXPECT_EQ(got.pictures, c.pictures);
  }
}

}  // namespace
