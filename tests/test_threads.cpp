// SPDX-License-Identifier: BSD-2-Clause
// Handles share nothing they write: several encoders, decoders and
// transcoders running on several threads at once give exactly the bytes one
// thread gives. Meant to run under ThreadSanitizer too (the tsan preset).
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

#include "support/test_frames.h"

namespace {

using orvo_test::HostPicture;
using orvo_test::MakeFrameBuffer;
using orvo_test::MakeHeader;

struct Stream {
  uint32_t width, height, levels, format;
  bool interlaced;
};

const Stream kStreams[] = {
    {64, 48, 3, 0x00, false},
    {40, 36, 4, 0x10, true},
    {33, 17, 2, 0x20, false},
    {96, 64, 5, 0x50, false},
};

// Everything one job produces: the coded frames, the decoded pictures and
// the transcoded frames, as bytes.
struct Output {
  std::vector<std::vector<uint8_t>> frames, pictures, transcoded;
  bool operator==(const Output&) const = default;
};

// Encodes an intra, an inter and an intra frame, decodes them, and
// transcodes each (dropping one level) when the stream's format allows it.
Output RunJob(const Stream& s) {
  Output out;
  FrameHeader open = MakeHeader(s.width, s.height, s.levels, s.format, s.interlaced);
  OrvoCodec* enc = DLL_OrvoCodecOpen(&open, 0);
  OrvoCodec* dec = DLL_OrvoCodecOpen(&open, 0);
  int32_t status = 0;
  OrvoCodec* ds = DLL_OrvoCodecOpenDS(&open, 1, &status);
  if (!enc || !dec) return out;
  const uint32_t kinds[] = {ORVO_KIND_INTRA, ORVO_KIND_INTER, ORVO_KIND_INTRA};
  for (uint32_t i = 0; i < 3; ++i) {
    HostPicture pic(s.width, s.height, s.format, s.interlaced);
    if (i == 1) {
      orvo_test::FillSmooth(pic, 1);
      for (uint32_t x = 0; x < s.width / 2; ++x) pic.Y(x, s.height / 2) = uint8_t(200 - x);
    } else {
      orvo_test::FillRandom(pic, 7 + i, 40);
    }
    std::vector<uint8_t> frame = MakeFrameBuffer(open, kinds[i]);
    PictureDesc in = pic.Desc();
    int32_t size = DLL_OrvoCodecEncode(enc, &in, frame.data(), nullptr);
    frame.resize(size_t(size > 52 ? size : 52));
    out.frames.push_back(frame);

    HostPicture decoded(s.width, s.height, s.format, s.interlaced);
    PictureDesc od = decoded.Desc();
    DLL_OrvoCodecDecode(dec, &od, frame.data(), nullptr);
    std::vector<uint8_t> bytes = decoded.y;
    bytes.insert(bytes.end(), decoded.u.begin(), decoded.u.end());
    bytes.insert(bytes.end(), decoded.v.begin(), decoded.v.end());
    out.pictures.push_back(bytes);

    if (ds) {
      std::vector<uint8_t> t = frame;
      int32_t n = DLL_OrvoCodecDownscale(ds, t.data(), &status);
      t.resize(size_t(n > 52 ? n : 52));
      out.transcoded.push_back(t);
    }
  }
  DLL_OrvoCodecClose(enc);
  DLL_OrvoCodecClose(dec);
  DLL_OrvoCodecCloseDS(ds);
  return out;
}

TEST(Threads, HandlesOnManyThreadsMatchOneThread) {
  std::vector<Output> expected;
  for (const Stream& s : kStreams) expected.push_back(RunJob(s));
  for (const Output& e : expected) ASSERT_EQ(e.frames.size(), 3u);

  constexpr size_t kThreads = 8, kRounds = 3;
  std::vector<std::vector<Output>> got(kThreads);
  std::atomic<bool> go{false};
  std::vector<std::thread> threads;
  for (size_t t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      while (!go.load()) std::this_thread::yield();
      for (size_t r = 0; r < kRounds; ++r) got[t].push_back(RunJob(kStreams[(t + r) % std::size(kStreams)]));
    });
  }
  go = true;
  for (std::thread& th : threads) th.join();
  for (size_t t = 0; t < kThreads; ++t)
    for (size_t r = 0; r < kRounds; ++r)
      EXPECT_TRUE(got[t][r] == expected[(t + r) % std::size(kStreams)]) << "thread " << t << " round " << r;
}

// The frame functions and the default records are read-only: calls from many
// threads on their own frames agree with one thread.
TEST(Threads, FrameFunctionsAndDefaultsFromManyThreads) {
  FrameHeader open = MakeHeader(48, 32, 3, 0x10);
  OrvoCodec* enc = DLL_OrvoCodecOpen(&open, 0);
  ASSERT_NE(enc, nullptr);
  HostPicture pic(48, 32, 0x10);
  orvo_test::FillRandom(pic, 11, 50);
  std::vector<uint8_t> frame = MakeFrameBuffer(open);
  PictureDesc in = pic.Desc();
  int32_t size = DLL_OrvoCodecEncode(enc, &in, frame.data(), nullptr);
  ASSERT_GT(size, 60);
  frame.resize(size_t(size));
  std::vector<uint8_t> cut = frame;
  int32_t cutSize = DLL_OrvoCodecTruncate(enc, cut.data(), uint32_t(size) / 2 + 1, 0);
  cut.resize(size_t(cutSize));

  std::vector<std::thread> threads;
  std::atomic<int> failures{0};
  for (int t = 0; t < 6; ++t) {
    threads.emplace_back([&] {
      FrameHeader h = open;
      OrvoCodec* own = DLL_OrvoCodecOpen(&h, 0);
      for (int i = 0; i < 50; ++i) {
        std::vector<uint8_t> f = frame;
        EncodeParams ep;
        DecodeParams dp;
        bool ok = DLL_OrvoCodecTestCheckSum(f.data()) == ORVO_CHECKSUM_OK &&
                  DLL_OrvoCheckFrameHead(f.data()) == 1 &&
                  DLL_OrvoCodecTruncate(own, f.data(), uint32_t(size) / 2 + 1, 0) == cutSize &&
                  std::memcmp(f.data(), cut.data(), cut.size()) == 0 &&
                  DLL_OrvoSetEncDefault(&ep)->changeShift == 5 && DLL_OrvoSetDecDefault(&dp)->reserved3 == 100;
        if (!ok) ++failures;
      }
      DLL_OrvoCodecClose(own);
    });
  }
  for (std::thread& th : threads) th.join();
  EXPECT_EQ(failures.load(), 0);
  DLL_OrvoCodecClose(enc);
}

}  // namespace
