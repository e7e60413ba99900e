// SPDX-License-Identifier: BSD-2-Clause
// The header-only C++ wrapper: spans are checked against totalSize and the
// geometry before the C functions see them, and every failure comes back
// with its code and a text.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "orvo/orvo.hpp"

namespace {

FrameHeader Opening(uint16_t w, uint16_t h, uint32_t flags) {
  FrameHeader o;
  std::memset(&o, 0, sizeof o);
  o.marker = ORVO_MARKER;
  o.checkByte = ORVO_MIN_CHECK_BYTE;
  o.versionCode = ORVO_VERSION_CODE;
  o.totalSize = 52 + 6u * w * h;
  o.flags = flags;
  o.width = w;
  o.height = h;
  return o;
}

struct Planes {
  std::vector<uint8_t> y, u, v;
  Planes(size_t luma, size_t chroma) : y(luma), u(chroma), v(chroma) {
    for (size_t i = 0; i < luma; ++i) y[i] = uint8_t(i * 7 / 5);
    for (size_t i = 0; i < chroma; ++i) u[i] = uint8_t(100 + i % 13), v[i] = uint8_t(150 - i % 11);
  }
  orvo::Picture View() { return {y, u, v}; }
};

bool Contains(const std::string& text, const char* part) { return text.find(part) != std::string::npos; }

// 0x50 is read as 4:2:2 (h chroma lines) and written as 4:2:0 (h / 2): the
// checks follow the side of the call.
TEST(OrvoHpp, PlaneChecksFollowTheFormatOfEachSide) {
  const uint16_t w = 48, h = 40;  // pitch 48
  FrameHeader o = Opening(w, h, 3 | ORVO_FORMAT_422_AS_420);
  auto enc = orvo::Encoder::Open(o);
  ASSERT_TRUE(enc) << enc.error().message;
  std::vector<uint8_t> frame(o.totalSize);
  Planes half(48 * h, 24 * h / 2);
  auto refused = enc->Encode(half.View(), frame);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().kind, orvo::Error::Kind::kBuffer);
  EXPECT_TRUE(Contains(refused.error().message, "chroma planes")) << refused.error().message;
  Planes full(48 * h, 24 * h);
  auto coded = enc->Encode(full.View(), frame);
  ASSERT_TRUE(coded) << coded.error().message;
  const uint32_t size = coded->size;

  auto dec = orvo::Decoder::Open(std::span<const uint8_t>(frame.data(), size));
  ASSERT_TRUE(dec);
  Planes out(48 * h, 24 * h / 2);
  orvo::Picture view = out.View();
  auto r = dec->Decode(&view, std::span<const uint8_t>(frame.data(), size));
  ASSERT_TRUE(r) << r.error().message;
  for (uint32_t line = 0; line < h; ++line)  // luma comes back exactly
    ASSERT_EQ(0, std::memcmp(&out.y[line * 48], &full.y[line * 48], w)) << line;
  for (uint32_t line = 0; line < h / 2; ++line)  // every second chroma line
    ASSERT_EQ(0, std::memcmp(&out.u[line * 24], &full.u[2 * line * 24], w / 2)) << line;
  // One byte short of the last chroma line is refused before the codec runs.
  out.v.pop_back();
  view = out.View();
  auto shortPlane = dec->Decode(&view, std::span<const uint8_t>(frame.data(), size));
  ASSERT_FALSE(shortPlane);
  EXPECT_EQ(shortPlane.error().kind, orvo::Error::Kind::kBuffer);
}

TEST(OrvoHpp, FramesAreCheckedAgainstTheirSpan) {
  const uint16_t w = 64, h = 48;
  FrameHeader o = Opening(w, h, 3 | ORVO_FORMAT_420);
  auto enc = orvo::Encoder::Open(o);
  ASSERT_TRUE(enc);
  std::vector<uint8_t> frame(o.totalSize);
  Planes p(64 * h, 32 * h / 2);
  auto coded = enc->Encode(p.View(), frame);
  ASSERT_TRUE(coded);
  const uint32_t size = coded->size;
  auto dec = orvo::Decoder::Open(std::span<const uint8_t>(frame.data(), size));
  ASSERT_TRUE(dec);

  // A span shorter than the frame's totalSize never reaches the library.
  auto cut = dec->Decode(nullptr, std::span<const uint8_t>(frame.data(), size - 1));
  ASSERT_FALSE(cut);
  EXPECT_TRUE(Contains(cut.error().message, "exceeds its buffer")) << cut.error().message;
  EXPECT_FALSE(orvo::TestCheckSum(std::span<const uint8_t>(frame.data(), 51)));
  EXPECT_FALSE(dec->Truncate(std::span<uint8_t>(frame.data(), size), 51));

  // A changed payload byte: the checksum error with both sums in the text.
  std::vector<uint8_t> bad(frame.begin(), frame.begin() + size);
  bad[60] ^= 1;
  auto damaged = dec->Decode(nullptr, bad);
  ASSERT_FALSE(damaged);
  EXPECT_EQ(damaged.error().code, ORVO_ERROR_CHECKSUM);
  EXPECT_TRUE(Contains(damaged.error().message, "checksum mismatch")) << damaged.error().message;
  EXPECT_TRUE(Contains(damaged.error().message, "stored 0x")) << damaged.error().message;
  // Not a coded frame: told apart, as the codec keeps its previous error then.
  bad = std::vector<uint8_t>(frame.begin(), frame.begin() + size);
  bad[36] ^= 1;
  auto foreign = dec->Decode(nullptr, bad);
  ASSERT_FALSE(foreign);
  EXPECT_TRUE(Contains(foreign.error().message, "not a coded frame"));
  // The undamaged frame still decodes, and a truncation keeps it valid.
  EXPECT_TRUE(dec->Decode(nullptr, std::span<const uint8_t>(frame.data(), size)));
  auto t = dec->Truncate(std::span<uint8_t>(frame.data(), size), size / 2);
  ASSERT_TRUE(t);
  EXPECT_EQ(*orvo::TestCheckSum(std::span<const uint8_t>(frame.data(), *t)), ORVO_CHECKSUM_OK);
}

// The first bytes of a frame become the frame truncated there: the same bytes
// as a truncation of the whole frame gives, and it decodes to the same picture.
TEST(OrvoHpp, ACutFrameIsMendedIntoTheFrameTruncatedThere) {
  const uint16_t w = 64, h = 48;
  FrameHeader o = Opening(w, h, 3 | ORVO_FORMAT_420);
  auto enc = orvo::Encoder::Open(o);
  ASSERT_TRUE(enc);
  std::vector<uint8_t> frame(o.totalSize);
  Planes p(64 * h, 32 * h / 2);
  auto coded = enc->Encode(p.View(), frame);
  ASSERT_TRUE(coded);
  const std::span<const uint8_t> whole(frame.data(), coded->size);
  auto dec = orvo::Decoder::Open(whole);
  ASSERT_TRUE(dec);
  std::vector<uint8_t> mended;
  for (uint32_t present : {52u, 55u, 59u, 301u, coded->size - 1, coded->size}) {
    SCOPED_TRACE(present);
    auto m = dec->MendCut(whole.first(present), mended);
    ASSERT_TRUE(m) << m.error().message;
    EXPECT_EQ(*m, present);
    std::vector<uint8_t> truncated(whole.begin(), whole.end());
    ASSERT_TRUE(dec->Truncate(truncated, present));
    truncated.resize(present);
    EXPECT_EQ(mended, truncated);
    Planes a(64 * h, 32 * h / 2), b(64 * h, 32 * h / 2);
    orvo::Picture va = a.View(), vb = b.View();
    ASSERT_TRUE(dec->Decode(&va, mended));
    ASSERT_TRUE(dec->Decode(&vb, truncated));
    EXPECT_TRUE(a.y == b.y && a.u == b.u && a.v == b.v);
  }
  EXPECT_FALSE(dec->MendCut(whole.first(51), mended));
}

// Frame kinds as the decoder reads them, from the encoder's own frames.
TEST(OrvoHpp, FrameHeadersTellTheirKind) {
  FrameHeader o = Opening(32, 32, 2 | ORVO_FORMAT_420);
  auto enc = orvo::Encoder::Open(o);
  ASSERT_TRUE(enc);
  std::vector<uint8_t> frame(o.totalSize);
  Planes p(32 * 32, 16 * 16);
  for (uint32_t kind : {ORVO_KIND_INTRA, ORVO_KIND_INTER}) {
    orvo::FrameOptions options;
    options.kind = kind;
    ASSERT_TRUE(enc->Encode(p.View(), frame, options));
    EXPECT_TRUE(orvo::LooksLikeFrameHeader(frame));
    FrameHeader h = *orvo::ReadHeader(frame);
    EXPECT_EQ(orvo::IsInterFrame(h), kind == ORVO_KIND_INTER);
    EXPECT_EQ(orvo::ReplacesReference(h), kind == ORVO_KIND_INTRA);
    h.flags = (h.flags & ~ORVO_FLAG_KIND_MASK) | (2u << ORVO_FLAG_KIND_SHIFT);  // kind 2 replaces it either way
    EXPECT_TRUE(orvo::ReplacesReference(h));
  }
  for (size_t at : {size_t(0), size_t(12), size_t(13), size_t(36)}) {
    std::vector<uint8_t> bad(frame.begin(), frame.begin() + 52);
    bad[at] = at == 12 ? 35 : uint8_t(bad[at] ^ 0x40);
    EXPECT_FALSE(orvo::LooksLikeFrameHeader(bad)) << "byte " << at;
  }
  EXPECT_FALSE(orvo::LooksLikeFrameHeader(std::span(frame.data(), 51)));
}

// The wrapper's results for the codec's two quiet cases: a frame whose
// coarsest level did not fit its buffer, a repeated frame with nothing to repeat.
TEST(OrvoHpp, AFailedFrameAndANothingToRepeatAreErrors) {
  FrameHeader o = Opening(64, 48, 3 | ORVO_FORMAT_420);
  auto enc = orvo::Encoder::Open(o);
  ASSERT_TRUE(enc);
  Planes p(64 * 48, 32 * 24);
  std::vector<uint8_t> small(52 + 8);
  auto failed = enc->Encode(p.View(), small);
  ASSERT_FALSE(failed);
  EXPECT_EQ(failed.error().code, ORVO_ERROR_CODING_FAILED);
  EXPECT_EQ(failed.error().detail1, 2);  // the buffer's payload words
  EXPECT_TRUE(Contains(failed.error().message, "must not be stored (2 payload words, capacity ")) << failed.error().message;
  std::vector<uint8_t> frame(o.totalSize);
  auto coded = enc->Encode(p.View(), frame);  // the next frame is whole again
  ASSERT_TRUE(coded) << coded.error().message;

  FrameHeader repeat = *orvo::ReadHeader(frame);
  repeat.flags |= ORVO_FLAG_REPEAT, repeat.totalSize = 52, repeat.checkSum = 0;
  std::vector<uint8_t> r(52);
  orvo::WriteHeader(repeat, std::span<uint8_t, 52>(r.data(), 52));
  auto dec = orvo::Decoder::Open(r);
  ASSERT_TRUE(dec);
  auto nothing = dec->Decode(nullptr, r);
  ASSERT_FALSE(nothing);
  EXPECT_EQ(nothing.error().code, ORVO_ERROR_NOTHING_TO_REPEAT);
  EXPECT_TRUE(Contains(nothing.error().message, "no picture has been decoded")) << nothing.error().message;
  ASSERT_TRUE(dec->Decode(nullptr, std::span<const uint8_t>(frame.data(), coded->size)));
  EXPECT_TRUE(dec->Decode(nullptr, r));
}

TEST(OrvoHpp, OpenRefusalsAndTexts) {
  FrameHeader o = Opening(64, 48, 3 | 0x40);
  auto enc = orvo::Encoder::Open(o);
  ASSERT_FALSE(enc);
  EXPECT_EQ(enc.error().code, ORVO_OPEN_BAD_FORMAT);
  EXPECT_TRUE(Contains(enc.error().message, "pixel format refused"));
  o = Opening(64, 48, 3);
  o.totalSize = 40;  // below the header: the codec's capacity would wrap
  EXPECT_FALSE(orvo::Encoder::Open(o));
  auto grey = orvo::Transcoder::Open(Opening(64, 48, 3 | ORVO_FORMAT_GREY), 1);
  ASSERT_FALSE(grey);
  EXPECT_EQ(grey.error().code, ORVO_OPEN_BAD_FORMAT);
  for (int32_t s : {0, -1, -2, -3, -4, -5, -6, -10}) EXPECT_FALSE(Contains(orvo::OpenStatusText(s), "unknown")) << s;
  for (int32_t c : {0, -6, -8, -9, -11, -12}) EXPECT_FALSE(Contains(orvo::ErrorCodeText(c), "unknown")) << c;
  for (int32_t c : {1, 0, -1, -2}) EXPECT_FALSE(Contains(orvo::ChecksumResultText(c), "unknown")) << c;
  for (int32_t c : {-1, -7}) EXPECT_FALSE(Contains(orvo::DownscaleStatusText(c), "unknown")) << c;
}

}  // namespace
