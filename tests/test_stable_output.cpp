// Coded frames and decoded pictures are the same bytes on every build: the
// native 64-bit one, 32-bit Linux and 32-bit Windows. Each case encodes a few
// generated pictures through the public interface (an intra frame, an inter
// frame against it, a frame cut by the rate divisor), rewrites the intra
// frame with one level fewer, decodes a truncated frame at full and at
// reduced size, and hashes everything it produced.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "orvo/orvo.h"
#include "support/test_frames.h"

namespace {

using orvo_test::HostPicture;

// 64-bit FNV-1a, continued across calls.
struct Fnv64 {
  uint64_t h = 0xcbf29ce484222325ull;
  void Add(const uint8_t* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001b3ull;
  }
};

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

void HashPicture(Fnv64& hash, const HostPicture& p, uint32_t width, uint32_t height) {
  uint32_t chromaWidth = (width + 1) / 2, chromaHeight = orvo_test::ChromaLines(p.format, height);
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
  uint64_t expected;    // pinned hash of everything the case produced
};

// ---- Pinned hashes --------------------------------------------------------
// Produced by the native build; the 32-bit Linux and Windows builds give the
// same.
const Case kCases[] = {
    {"i420_48x32_l3", 48, 32, 3, ORVO_FORMAT_420, false, 0, 4, 0x7d88a7e85899e8e0ull},
    {"i422_40x24_l2", 40, 24, 2, ORVO_FORMAT_422, false, ORVO_FLAG_INTER_KIND, 3, 0x7946d807cde58839ull},
    {"grey_33x17_l1", 33, 17, 1, ORVO_FORMAT_GREY, false, 0, 2, 0x016b35228f06c710ull},
    {"i420_interlaced_64x36_l4", 64, 36, 4, ORVO_FORMAT_420, true, 0, 6, 0xd4770666cb6e49b1ull},
    {"i422as420_56x40_l5", 56, 40, 5, ORVO_FORMAT_422_AS_420, false, ORVO_FLAG_INTER_KIND, 5, 0x54752364509c2b2eull},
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

uint64_t RunCase(const Case& c) {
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

  Fnv64 hash;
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

  // Decode the intra frame cut to about half, at full and at half size.
  std::vector<uint8_t> cut = frames[0];
  uint32_t newSize = 52 + 4 * ((uint32_t(cut.size()) - 52) / 8);
  OrvoCodec* dec = DLL_OrvoCodecOpen(&open, 0);
  EXPECT_NE(dec, nullptr);
  EXPECT_EQ(DLL_OrvoCodecTruncate(dec, cut.data(), newSize, 0), int32_t(newSize));
  cut.resize(std::max<size_t>(cut.size(), 52));
  for (uint32_t depth : {0u, 1u}) {
    HostPicture out(c.width, c.height, c.format, c.interlaced, 0, 0);
    DecodeParams dp;
    DLL_OrvoSetDecDefault(&dp);
    dp.outputDepth = depth;
    PictureDesc d = out.Desc();
    EXPECT_GT(DLL_OrvoCodecDecode(dec, &d, cut.data(), &dp), 0);
    uint32_t w = c.width, h = c.height;
    if (depth < c.levels)
      for (uint32_t i = 0; i < depth; ++i) w = (w + 1) / 2, h = (h + 1) / 2;
    HashPicture(hash, out, w, h);
  }
  DLL_OrvoCodecClose(dec);
  return hash.h;
}

TEST(StableOutput, SameBytesOnEveryBuild) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    uint64_t got = RunCase(c);
    EXPECT_EQ(got, c.expected) << "hash 0x" << std::hex << got;
  }
}

}  // namespace
