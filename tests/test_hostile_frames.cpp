// SPDX-License-Identifier: BSD-2-Clause
// Hostile inputs at the C interface: the largest geometries at open, frames
// whose totalSize lies at or below the header, and damaged frames at a live
// decoder. Buffers are heap blocks of exactly the size the interface promises
// to stay within, so the sanitizer builds catch a byte too far.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "../fuzz/fuzz_common.h"
#include "api/handle.h"
#include "format/frame_header.h"
#include "support/test_frames.h"

// A refused allocation must reach the library as a null pointer (the 65535 x
// 65535 handles ask for tens of gigabytes), not stop the program.
extern "C" const char* __asan_default_options() { return "allocator_may_return_null=1"; }
extern "C" const char* __tsan_default_options() { return "allocator_may_return_null=1"; }

namespace {

using orvo_test::MakeHeader;

// An exact-size copy of bytes [0, n) of `from`, zero-padded.
std::unique_ptr<uint8_t[]> ExactCopy(const std::vector<uint8_t>& from, size_t n) {
  std::unique_ptr<uint8_t[]> b(new uint8_t[n]());
  std::memcpy(b.get(), from.data(), std::min(n, from.size()));
  return b;
}

TEST(HostileOpen, LargestGeometryGivesHandleOrNoMemory) {
  for (uint32_t format : {0x00u, 0x10u, 0x50u, 0x20u}) {
    for (bool transcoder : {false, true}) {
      if (transcoder && format == 0x20u) continue;
      FrameHeader h = MakeHeader(65535, 65535, 7, format, false, 0xFFFFFFFFu);
      int32_t status = 1;
      OrvoCodec* c = transcoder ? DLL_OrvoCodecOpenDS(&h, 2, &status) : DLL_OrvoCodecOpenEx(&h, 0xFFFFFFFFu, &status);
      if (c) {
        EXPECT_EQ(status, ORVO_OPEN_OK);
        EXPECT_EQ(DLL_OrvoCodecGetVersion(c), int32_t(ORVO_VERSION_CODE));
        DLL_OrvoCodecClose(c);
      } else {
        EXPECT_EQ(status, ORVO_OPEN_NO_MEMORY) << "format " << format << " transcoder " << transcoder;
      }
    }
  }
}

// The plan the fuzz targets use to bound the open target agrees with the
// handle's own; 1920 x 1080 with five levels needs 78 767 424 bytes. The
// 65535 x 3 handle plans 1.2 GB in one block, which a 32-bit process need not
// find free (32-bit Windows gives a program 2 GB of fragmented address space):
// there only the refusal is checked.
TEST(HostileOpen, WorkingMemoryFollowsThePlan) {
  struct Case {
    uint32_t w, h, levels;
  } cases[] = {{1, 1, 0}, {17, 9, 3}, {96, 96, 7}, {640, 360, 3}, {1920, 1080, 5}, {65535, 3, 7}};
  for (const Case& k : cases) {
    FrameHeader h = MakeHeader(k.w, k.h, k.levels, 0x10);
    int32_t status = 1;
    OrvoCodec* c = DLL_OrvoCodecOpenEx(&h, 0, &status);
    if (!c && sizeof(void*) == 4 && orvo_fuzz::PlannedMemoryBytes(k.w, k.h, k.levels) > (uint64_t(1) << 30)) {
      EXPECT_EQ(status, ORVO_OPEN_NO_MEMORY);
      continue;
    }
    ASSERT_NE(c, nullptr) << k.w << "x" << k.h;
    const size_t bytes = orvo::ContextOf(c).memory.bytes;
    EXPECT_EQ(uint64_t(bytes), orvo_fuzz::PlannedMemoryBytes(k.w, k.h, k.levels)) << k.w << "x" << k.h;
    if (k.w == 1920) {
      EXPECT_EQ(bytes, 78767424u);
    }
    DLL_OrvoCodecClose(c);
  }
}

// The frame functions on frames whose totalSize is at or below 52, in a
// buffer of exactly max(totalSize, 52) bytes.
TEST(HostileFrameFunctions, SizesAtAndBelowTheHeader) {
  FrameHeader open = MakeHeader(16, 16, 2, 0x00);
  OrvoCodec* c = DLL_OrvoCodecOpen(&open, 0);
  ASSERT_NE(c, nullptr);
  for (uint32_t total : {0u, 1u, 36u, 51u, 52u, 53u, 55u, 56u}) {
    for (uint32_t newSize : {0u, 4u, 51u, 52u, 55u, 56u}) {
      size_t n = total < 52 ? 52 : total;
      std::unique_ptr<uint8_t[]> f(new uint8_t[n]());
      std::memcpy(f.get(), &open, 36);
      orvo::Put32(f.get(), orvo::hdr::kTotalSize, total);
      orvo::Put32(f.get(), orvo::hdr::kMagic, ORVO_MAGIC);
      for (size_t i = 52; i < n; ++i) f[i] = uint8_t(i);
      orvo::Put32(f.get(), orvo::hdr::kCheckSum, orvo::PayloadChecksum(f.get(), orvo::PayloadWords(total)));
      EXPECT_EQ(DLL_OrvoCodecTestCheckSum(f.get()), ORVO_CHECKSUM_OK);
      EXPECT_EQ(DLL_OrvoCheckFrameHead(f.get()), 0);  // planeInfo is 0
      int32_t r = DLL_OrvoCodecTruncate(c, f.get(), newSize, 0);
      uint32_t now = orvo::Get32(f.get(), orvo::hdr::kTotalSize);
      if (total <= newSize) {
        EXPECT_EQ(r, int32_t(total));
        EXPECT_EQ(now, total);
      } else if (newSize < 52) {
        EXPECT_EQ(r, 0) << total << " -> " << newSize;
        EXPECT_EQ(now, total);
      } else {
        EXPECT_EQ(r, int32_t(newSize));
        EXPECT_EQ(now, newSize);
      }
      EXPECT_EQ(DLL_OrvoCodecTestCheckSum(f.get()), ORVO_CHECKSUM_OK) << total << " -> " << newSize;
    }
  }
  DLL_OrvoCodecClose(c);
}

// A decoder that has decoded a valid frame meets frames with a tiny or
// lowered totalSize and payloads of noise whose checksum holds; each sits in a
// buffer of exactly its size. None may crash, and a checksum that holds on a
// cut frame lets it decode.
TEST(HostileDecode, DamagedFramesAtALiveDecoder) {
  for (uint32_t format : {0x00u, 0x10u, 0x20u}) {
    FrameHeader open = MakeHeader(40, 24, 3, format);
    OrvoCodec* enc = DLL_OrvoCodecOpen(&open, 0);
    OrvoCodec* dec = DLL_OrvoCodecOpen(&open, 0);
    ASSERT_TRUE(enc && dec);
    orvo_test::HostPicture pic(40, 24, format), out(40, 24, format);
    orvo_test::FillRandom(pic, 3, 60);
    std::vector<uint8_t> frame = orvo_test::MakeFrameBuffer(open);
    PictureDesc in = pic.Desc(), od = out.Desc();
    int32_t size = DLL_OrvoCodecEncode(enc, &in, frame.data(), nullptr);
    ASSERT_GE(size, 52);
    EXPECT_GT(DLL_OrvoCodecDecode(dec, &od, frame.data(), nullptr), 0);

    for (uint32_t total : {0u, 40u, 52u, 53u, 56u, 60u, 77u, uint32_t(size) - 1}) {
      if (total > uint32_t(size)) continue;
      size_t n = total < 52 ? 52 : total;
      auto f = ExactCopy(frame, n);
      orvo::Put32(f.get(), orvo::hdr::kTotalSize, total);
      orvo::Put32(f.get(), orvo::hdr::kCheckSum, orvo::PayloadChecksum(f.get(), orvo::PayloadWords(total)));
      int32_t r = DLL_OrvoCodecDecode(dec, &od, f.get(), nullptr);
      if (total >= 52) {
        EXPECT_GT(r, 0) << "format " << format << " cut to " << total;
        EXPECT_EQ(DLL_OrvoCodecLastError(dec), 0);
      }
      // Bytes loaded by the reader, its look-ahead word included.
      EXPECT_LE(uint32_t(r), 4 * orvo::PayloadWords(total) + 4) << total;
    }
    for (uint32_t seed = 1; seed <= 4; ++seed) {
      std::vector<uint8_t> noise = frame;
      uint32_t x = seed * 2654435761u;
      for (size_t i = 52; i < size_t(size); ++i) noise[i] = uint8_t((x = x * 1103515245u + 12345u) >> 24);
      auto f = ExactCopy(noise, size_t(size));
      orvo::Put32(f.get(), orvo::hdr::kCheckSum, orvo::PayloadChecksum(f.get(), orvo::PayloadWords(size)));
      for (uint32_t depth : {0u, 1u, 2u}) {
        DecodeParams p;
        DLL_OrvoSetDecDefault(&p);
        p.outputDepth = depth;
        // Noise may end the data early (then its checksum fails), but the
        // reader never loads past the payload and its look-ahead word.
        const int32_t r = DLL_OrvoCodecDecode(dec, &od, f.get(), &p);
        EXPECT_LE(uint32_t(r), 4 * orvo::PayloadWords(uint32_t(size)) + 4);
      }
    }
    DLL_OrvoCodecClose(enc);
    DLL_OrvoCodecClose(dec);
  }
}

}  // namespace
