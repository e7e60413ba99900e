// SPDX-License-Identifier: BSD-2-Clause
// Whole-frame throughput: encoding (lossless and with a rate divisor),
// decoding (full size and reduced), and transcoding, on a 1920x1080 textured
// picture made here. Reports frames per second and bits per pixel.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "bench_pictures.h"
#include "support/codec_session.h"

using namespace orvo_test;

namespace {

// Times whole encode, decode and transcode calls, with pictures, handles and input frames prepared
// outside the measured time. Picture() supplies one source picture and its coded frame per format;
// the encode benchmark codes the picture again, while the other two take the coded frame as input.
// The numbers registered at the end reach each benchmark through state.range(), in the order
// listed there.
constexpr uint32_t kW = 1920, kH = 1080, kLevels = 5;

struct Setup {
  FrameHeader open;
  HostPicture pic;
  Frame frame;
  explicit Setup(uint32_t format) : open(MakeHeader(kW, kH, kLevels, format, false, 52 + 3 * kW * kH)), pic(kW, kH, format) {
    FillTexture(pic, 0);
    Handle enc(DLL_OrvoCodecOpen(&open, 0));
    frame = EncodeFrame(enc.codec, open, pic);
  }
};

// Both formats are built on the first call, whichever is asked for, and live until the program
// ends, so the returned reference stays valid. Any format but 0x10 gets the 4:2:2 setup.
const Setup& Picture(uint32_t format) {
  static const Setup s422(0x00), s420(0x10);
  return format == 0x10 ? s420 : s422;
}

void BM_Encode(benchmark::State& state) {
  const uint32_t format = uint32_t(state.range(0));
  const uint32_t divisor = uint32_t(state.range(1));
  Setup s = Picture(format);
  Handle enc(DLL_OrvoCodecOpen(&s.open, 0));
  Frame buffer = MakeFrameBuffer(s.open);
  EncodeParams p;
  DLL_OrvoSetEncDefault(&p);
  p.rateDivisor = divisor;
  PictureDesc d = s.pic.Desc();
  uint8_t head[36];
  // totalSize goes in as the buffer's capacity and comes out as the frame's size; without these
  // saved bytes the second encode would start from the first frame's size.
  std::memcpy(head, buffer.data(), 36);
  int32_t size = 0;
  for (auto _ : state) {
    std::memcpy(buffer.data(), head, 36);  // the encoder rewrote totalSize
    size = DLL_OrvoCodecEncode(enc.codec, &d, buffer.data(), &p);
    benchmark::DoNotOptimize(size);
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["bpp"] = 8.0 * size / (double(kW) * kH);
}

void BM_Decode(benchmark::State& state) {
  const uint32_t format = uint32_t(state.range(0));
  const Setup& s = Picture(format);
  Handle dec(DLL_OrvoCodecOpen(const_cast<FrameHeader*>(&s.open), 0));
  // Full-size room serves every depth; depth 2 fills only 480x270 of it.
  HostPicture out(kW, kH, format);
  PictureDesc d = out.Desc();
  DecodeParams p;
  DLL_OrvoSetDecDefault(&p);
  p.outputDepth = uint32_t(state.range(1));
  for (auto _ : state) benchmark::DoNotOptimize(DLL_OrvoCodecDecode(dec.codec, &d, s.frame.data(), &p));
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_Transcode(benchmark::State& state) {
  const Setup& s = Picture(0x00);
  FrameHeader open = s.open;
  int32_t status = 0;
  Handle ds(DLL_OrvoCodecOpenDS(&open, uint32_t(state.range(0)), &status));
  if (!ds.codec) {
    state.SkipWithError("transcoder unavailable");
    return;
  }
  Frame f;
  for (auto _ : state) {
    state.PauseTiming();
    // Downscale gets the frame's own bytes to work on, so each iteration starts from a fresh copy,
    // made while the clock is stopped.
    f = s.frame;
    state.ResumeTiming();
    benchmark::DoNotOptimize(DLL_OrvoCodecDownscale(ds.codec, f.data(), &status));
  }
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

BENCHMARK(BM_Encode)->ArgsProduct({{0x00, 0x10}, {1, 4}})->ArgNames({"format", "rateDivisor"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decode)->ArgsProduct({{0x00, 0x10}, {0, 1, 2}})->ArgNames({"format", "depth"})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Transcode)->Arg(1)->Arg(2)->ArgName("drop")->Unit(benchmark::kMillisecond);

}  // namespace

