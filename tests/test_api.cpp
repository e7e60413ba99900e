// SPDX-License-Identifier: BSD-2-Clause
// The exported interface without coding: open statuses, null handles, the
// default records and the frame functions.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "orvo/orvo.h"
#include "support/test_frames.h"

using orvo_test::MakeHeader;

// A refused allocation must reach the library as a null pointer (the
// unservable geometries ask for more than the machine has), not stop the
// program: that is how it arrives outside the sanitizer builds.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
// Each sanitizer runtime looks up only its own hook by name, so the option has to be returned from
// both functions.
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace {

// The header is taken by value, so whatever an open call writes into it stays in this copy and the
// caller can go on altering its own header step by step. The preset 12345 makes a status that was
// never written show up: a handle would then fail the check below, and a null would return 12345
// to the caller's comparison.
int32_t OpenStatus(FrameHeader h, bool transcoder = false) {
  int32_t status = 12345;
  OrvoCodec* c = transcoder ? DLL_OrvoCodecOpenDS(&h, 0, &status) : DLL_OrvoCodecOpenEx(&h, 0, &status);
  // Closing comes before the check because the check only asks whether the pointer was null. A
  // refused open passes null here, which the export accepts.
  DLL_OrvoCodecClose(c);
  EXPECT_EQ(c != nullptr, status == 0);
  return status;
}

// Each step repairs only the field that was just reported and leaves the later ones wrong, so
// every expected code also proves that its test runs before the remaining ones.
TEST(Open, StatusCodesInTheirOrder) {
  int32_t status = 0;
  EXPECT_EQ(DLL_OrvoCodecOpenEx(nullptr, 0, &status), nullptr);
  EXPECT_EQ(status, ORVO_OPEN_NULL_HEADER);

  FrameHeader bad;
  std::memset(&bad, 0, sizeof bad);
  bad.checkByte = 35;
  bad.versionCode = 0x55;
  bad.flags = 0x40;
  EXPECT_EQ(OpenStatus(bad), ORVO_OPEN_BAD_CHECK_BYTE);  // everything else wrong too
  bad.checkByte = 36;
  EXPECT_EQ(OpenStatus(bad), ORVO_OPEN_BAD_MARKER);
  bad.marker = 0xFFFFFFFFu;
  EXPECT_EQ(OpenStatus(bad), ORVO_OPEN_BAD_VERSION);
  // 0x55 lies below and 0x72 just above 0x71, the code that replaces a zero, so neighbours on both
  // sides are refused.
  bad.versionCode = 0x72;
  EXPECT_EQ(OpenStatus(bad), ORVO_OPEN_BAD_VERSION);
  // Zero passes the version test. The replacement lands in the copy held by OpenStatus, so this
  // header still carries 0 in the calls that follow.
  bad.versionCode = 0;
  EXPECT_EQ(OpenStatus(bad), ORVO_OPEN_NO_SIZE);
  // Width and height are still 0 here, so getting the format status shows that the format is
  // tested before the geometry.
  bad.totalSize = 1000;
  EXPECT_EQ(OpenStatus(bad), ORVO_OPEN_BAD_FORMAT);
  bad.width = bad.height = 16;
  bad.flags = 0x10;
  EXPECT_EQ(OpenStatus(bad), ORVO_OPEN_OK);
}

TEST(Open, ZeroVersionIsReplacedInTheCallersHeaderEvenWhenALaterTestFails) {
  // The header goes to the export directly, since OpenStatus would hide the write in its copy.
  // Version 0 passes and is replaced by 0x71, then the zero size stops the open.
  FrameHeader h = MakeHeader(16, 16, 1, 0x00);
  h.versionCode = 0;
  h.totalSize = 0;
  int32_t status = 0;
  EXPECT_EQ(DLL_OrvoCodecOpenEx(&h, 0, &status), nullptr);
  EXPECT_EQ(status, ORVO_OPEN_NO_SIZE);
  EXPECT_EQ(h.versionCode, 0x71);
}

TEST(Open, PixelFormats) {
  // Expected statuses for the plain and the transcoder open. The four formats with bit 0x20 set
  // open only as plain, and 0x40 is refused by both with -6.
  struct Case {
    uint32_t format;
    int32_t plain, transcoder;
  } cases[] = {
      {0x00, 0, 0}, {0x10, 0, 0}, {0x50, 0, 0}, {0x20, 0, -6}, {0x30, 0, -6},
      {0x60, 0, -6}, {0x70, 0, -6}, {0x40, -6, -6},
  };
  for (const Case& c : cases) {
    // The trace prints the format in decimal, so a failure for 0x60 is reported as 96.
    SCOPED_TRACE(c.format);
    EXPECT_EQ(OpenStatus(MakeHeader(32, 16, 2, c.format)), c.plain);
    EXPECT_EQ(OpenStatus(MakeHeader(32, 16, 2, c.format), true), c.transcoder);
  }
}

TEST(Open, UnservableGeometryGivesNullAndMinusTen) {
  int32_t status = 0;
  FrameHeader zero = MakeHeader(0, 16, 1, 0x00);
  EXPECT_EQ(DLL_OrvoCodecOpenEx(&zero, 0, &status), nullptr);
  EXPECT_EQ(status, ORVO_OPEN_NO_MEMORY);
  FrameHeader flat = MakeHeader(16, 0, 1, 0x00);
  // This open has no status argument, so the null pointer is all that can be checked.
  EXPECT_EQ(DLL_OrvoCodecOpen(&flat, 0), nullptr);
  // The largest geometry either opens or is refused cleanly.
  FrameHeader huge = MakeHeader(65535, 65535, 7, 0x00, false, 52);
  OrvoCodec* c = DLL_OrvoCodecOpenEx(&huge, 0, &status);
  // Which branch is taken depends on the memory of the machine. The test only asks that pointer
  // and status agree.
  EXPECT_TRUE(c ? status == 0 : status == ORVO_OPEN_NO_MEMORY);
  DLL_OrvoCodecClose(c);
}

TEST(NullHandle, EveryExportAnswersWithoutTouchingAnything) {
  uint8_t frame[64] = {};
  PictureDesc pic = {{frame, frame, frame}};
  // The starting values differ from every expected result, so an output that a call leaves
  // unwritten is noticed.
  int32_t status = 7, d1 = 9, d2 = 9, d3 = 9;
  EXPECT_EQ(DLL_OrvoCodecEncode(nullptr, &pic, frame, nullptr), 0);
  EXPECT_EQ(DLL_OrvoCodecDecode(nullptr, &pic, frame, nullptr), 0);
  EXPECT_EQ(DLL_OrvoCodecDecodeEx(nullptr, &pic, frame, nullptr, 0), 0);
  EXPECT_EQ(DLL_OrvoCodecDownscale(nullptr, frame, &status), 0);
  EXPECT_EQ(status, ORVO_DS_NULL_HANDLE);
  EXPECT_EQ(DLL_OrvoCodecTruncate(nullptr, frame, 52, 0), 0);
  EXPECT_EQ(DLL_OrvoCodecGetVersion(nullptr), -1);
  EXPECT_EQ(DLL_OrvoCodecGetBuild(nullptr), -1);
  EXPECT_EQ(DLL_OrvoCodecLastError(nullptr), -1);
  EXPECT_EQ(DLL_OrvoCodecLastErrorEx(nullptr, &d1, &d2, &d3), -1);
  // The OR is 0 only if all three details were set to 0.
  EXPECT_EQ(d1 | d2 | d3, 0);
  EXPECT_EQ(DLL_OrvoCodecLastErrorEx(nullptr, nullptr, nullptr, nullptr), -1);
  DLL_OrvoCodecClose(nullptr);
  DLL_OrvoCodecCloseDS(nullptr);
  // The same zeroed buffer served as picture planes and as coded frame, so one changed byte would
  // reveal a write by some call above.
  for (uint8_t b : frame) EXPECT_EQ(b, 0);
}

TEST(Handle, QueriesAndArgumentChecks) {
  FrameHeader h = MakeHeader(32, 16, 2, 0x00);
  OrvoCodec* c = DLL_OrvoCodecOpen(&h, 0);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(DLL_OrvoCodecGetVersion(c), 0x71);
  EXPECT_EQ(DLL_OrvoCodecGetBuild(c), 0);
  EXPECT_EQ(DLL_OrvoCodecLastError(c), 0);
  std::vector<uint8_t> frame(h.totalSize, 0);
  PictureDesc pic = {{frame.data(), frame.data(), frame.data()}};
  EXPECT_EQ(DLL_OrvoCodecEncode(c, nullptr, frame.data(), nullptr), 0);
  EXPECT_EQ(DLL_OrvoCodecEncode(c, &pic, nullptr, nullptr), 0);
  EXPECT_EQ(DLL_OrvoCodecDecode(c, nullptr, frame.data(), nullptr), 0);
  EXPECT_EQ(DLL_OrvoCodecDecode(c, &pic, nullptr, nullptr), 0);
  EXPECT_EQ(DLL_OrvoCodecGetBuild(c), 0);  // nothing passed the checks
  int32_t status = 0;
  // The handle came from the plain open, so downscaling is refused although the handle and the
  // frame are valid pointers.
  EXPECT_EQ(DLL_OrvoCodecDownscale(c, frame.data(), &status), 0);
  EXPECT_EQ(status, ORVO_DS_NOT_TRANSCODER);
  EXPECT_EQ(DLL_OrvoCodecTruncate(c, nullptr, 52, 0), 0);
  DLL_OrvoCodecClose(c);
}

TEST(DefaultRecords, DocumentedWordsAndNeverChanged) {
  EncodeParams e;
  // Filling with 0xEE first exposes a field that the call forgets to set, which a zeroed record
  // would hide for the fields expected to be 0.
  std::memset(&e, 0xEE, sizeof e);
  EXPECT_EQ(DLL_OrvoSetEncDefault(&e), &e);
  EXPECT_EQ(e.stageCallback, nullptr);
  EXPECT_EQ(e.frameReport | e.reserved2 | e.rateDivisor | e.reserved5, 0u);
  EXPECT_EQ(e.changeShift, 5u);
  DecodeParams d;
  std::memset(&d, 0xEE, sizeof d);
  EXPECT_EQ(DLL_OrvoSetDecDefault(&d), &d);
  EXPECT_EQ(d.stageCallback, nullptr);
  EXPECT_EQ(d.frameReport | d.outputDepth | d.reserved5 | d.reserved6, 0u);
  EXPECT_EQ(d.reserved3, 100u);
  EXPECT_EQ(d.reserved4, 100u);
  EXPECT_EQ(DLL_OrvoSetEncDefault(nullptr), nullptr);
  EXPECT_EQ(DLL_OrvoSetDecDefault(nullptr), nullptr);
  // A record the host changed gets the very same defaults again.
  EncodeParams again = e;
  again.changeShift = 1;
  again.rateDivisor = 7;
  DLL_OrvoSetEncDefault(&again);
  EXPECT_EQ(std::memcmp(&again, &e, sizeof e), 0);
  // The records contain pointers, so these sizes hold only where a pointer has 4 bytes:
  // PictureDesc is three of them, 12 bytes. Wider builds skip the checks.
  if (sizeof(void*) == 4) {
    EXPECT_EQ(sizeof(EncodeParams), 24u);
    EXPECT_EQ(sizeof(DecodeParams), 28u);
    EXPECT_EQ(sizeof(PictureDesc), 12u);
  }
  // The header size must not depend on the pointer width, because the helper below places the
  // payload at byte 52.
  EXPECT_EQ(sizeof(FrameHeader), 52u);
}

// A frame of `words` payload words with given contents and a valid header.
std::vector<uint8_t> FrameWithPayload(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> f(52 + 4 * words.size(), 0);
  FrameHeader h = MakeHeader(16, 16, 1, 0x00);
  h.totalSize = uint32_t(f.size());
  h.magic = ORVO_MAGIC;
  // The value sits in the upper 24 bits, and DLL_OrvoCheckFrameHead is expected to return it
  // shifted back down, as 0x123456.
  h.planeInfo = 0x123456u << 8;
  uint32_t sum = 0;
  for (size_t i = 0; i < words.size(); ++i) {
    std::memcpy(&f[52 + 4 * i], &words[i], 4);
    sum += words[i];
  }
  // The sum wraps at 32 bits and then loses its top bit. The four words of the checksum test add
  // up to 0x8102030A, which is stored as 0x0102030A.
  h.checkSum = sum & 0x7FFFFFFFu;
  std::memcpy(f.data(), &h, 52);
  return f;
}

TEST(FrameFunctions, CheckSumAndFlippedBits) {
  auto f = FrameWithPayload({0x01020304u, 0xFFFFFFFFu, 0x80000000u, 7u});
  EXPECT_EQ(DLL_OrvoCodecTestCheckSum(f.data()), 1);
  EXPECT_EQ(DLL_OrvoCodecTestCheckSum(nullptr), -2);
  for (size_t byte = 52; byte < f.size(); ++byte)
    for (int bit = 0; bit < 8; ++bit) {
      // One flip changes the sum by a single power of two, so it cannot cancel out. The second
      // flip restores the bit, which keeps each case to one damaged bit.
      f[byte] ^= uint8_t(1 << bit);
      // Bit 7 of a word's last byte weighs 2^31, which the mask removes.
      int expected = (bit == 7 && (byte - 52) % 4 == 3) ? 1 : -1;
      EXPECT_EQ(DLL_OrvoCodecTestCheckSum(f.data()), expected) << byte << ":" << bit;
      f[byte] ^= uint8_t(1 << bit);
    }
  uint32_t none = ORVO_CHECKSUM_NONE;
  std::memcpy(&f[8], &none, 4);
  // The payload no longer matches any earlier sum, yet the answer is 0 and not -1: with the "no
  // checksum" mark stored, nothing is compared.
  f[60] ^= 0x55;
  EXPECT_EQ(DLL_OrvoCodecTestCheckSum(f.data()), 0);
}

TEST(FrameFunctions, CheckFrameHeadReadsOnlyMarkerVersionAndMagic) {
  auto f = FrameWithPayload({1, 2});
  EXPECT_EQ(DLL_OrvoCheckFrameHead(f.data()), 0x123456);
  f[8] ^= 1;  // a wrong checksum does not matter
  EXPECT_EQ(DLL_OrvoCheckFrameHead(f.data()), 0x123456);
  EXPECT_EQ(DLL_OrvoCheckFrameHead(nullptr), 0);
  // Each offset falls in another of the tested fields. Working on a fresh copy keeps the other two
  // intact, so each field is shown to be enough for a refusal.
  for (size_t offset : {0u, 13u, 36u}) {
    auto g = f;
    g[offset] ^= 0x10;
    EXPECT_EQ(DLL_OrvoCheckFrameHead(g.data()), 0) << offset;
  }
}

TEST(FrameFunctions, Truncate) {
  FrameHeader open = MakeHeader(16, 16, 1, 0x00);
  OrvoCodec* c = DLL_OrvoCodecOpen(&open, 0);
  ASSERT_NE(c, nullptr);
  auto f = FrameWithPayload({0x11111111u, 0x22222222u, 0x33333333u, 0x44444444u});
  // The lambda captures the frame by reference, so it reads the fields as the latest truncation
  // left them.
  auto read32 = [&](size_t at) {
    uint32_t v;
    std::memcpy(&v, &f[at], 4);
    return v;
  };
  // A size at or above totalSize changes nothing.
  auto before = f;
  EXPECT_EQ(DLL_OrvoCodecTruncate(c, f.data(), 68, 0), 68);
  // The result is the size the frame really has, 52 + 4 * 4 = 68, and not the requested 1000.
  EXPECT_EQ(DLL_OrvoCodecTruncate(c, f.data(), 1000, 0), 68);
  EXPECT_EQ(f, before);
  // 59 bytes: totalSize 59 and the checksum of exactly one word.
  EXPECT_EQ(DLL_OrvoCodecTruncate(c, f.data(), 59, 0), 59);
  EXPECT_EQ(read32(4), 59u);
  // 59 - 52 leaves 7 payload bytes, which is one whole word and 3 bytes that no sum includes. The
  // checksum is therefore the first word alone.
  EXPECT_EQ(read32(8), 0x11111111u);
  EXPECT_EQ(DLL_OrvoCodecTestCheckSum(f.data()), 1);
  // 55 bytes: no whole word, checksum 0, also from "no checksum".
  uint32_t none = ORVO_CHECKSUM_NONE;
  std::memcpy(&f[8], &none, 4);
  EXPECT_EQ(DLL_OrvoCodecTruncate(c, f.data(), 55, 0), 55);
  EXPECT_EQ(read32(4), 55u);
  EXPECT_EQ(read32(8), 0u);
  // Below the header: refused, nothing changes.
  before = f;
  // 51 is one byte less than the header. The frame already has size 55 here, so the refusal must
  // come from the lower limit.
  EXPECT_EQ(DLL_OrvoCodecTruncate(c, f.data(), 51, 0), 0);
  EXPECT_EQ(DLL_OrvoCodecTruncate(c, f.data(), 0, 0), 0);
  EXPECT_EQ(f, before);
  DLL_OrvoCodecClose(c);
}

TEST(FrameFunctions, SizesBelowTheHeaderHaveNoPayload) {
  auto f = FrameWithPayload({5});
  // 20 - 52 would wrap to a huge unsigned length, far past this one-word buffer. The test expects
  // an empty sum instead, which matches the stored 0.
  uint32_t small = 20, zero = 0;
  std::memcpy(&f[4], &small, 4);
  std::memcpy(&f[8], &zero, 4);
  EXPECT_EQ(DLL_OrvoCodecTestCheckSum(f.data()), 1);  // sums no word
}

}  // namespace
