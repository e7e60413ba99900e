// Forward transform plus trit-plane packing of a whole picture (what an
// encode does before the coding passes): 1920x1080, five levels, 4:2:2 and
// 4:2:0, on built-in random content. Reports megapixels per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "handle/level.h"
#include "orvo/orvo.h"
#include "support/test_frames.h"

namespace {

void TransformAndPack(benchmark::State& state, uint32_t format) {
  const uint32_t w = 1920, h = 1080, levels = 5;
  FrameHeader open = orvo_test::MakeHeader(w, h, levels, format);
  OrvoCodec* codec = DLL_OrvoCodecOpen(&open, 0);
  if (!codec) {
    state.SkipWithError("open failed");
    return;
  }
  orvo::TVideo& v = *reinterpret_cast<orvo::TVideo*>(codec);
  orvo_test::HostPicture pic(w, h, format);
  orvo_test::FillRandom(pic, 1, 40);
  std::vector<uint8_t> frame(52, 0);
  frame[46] = 1;
  PictureDesc desc = pic.Desc();
  v.frame = frame.data();
  for (int k = 0; k < 3; ++k) v.picturePlanes[k] = desc.planes[k];
  v.currentPlane = v.planes[4];
  for (auto _ : state) {
    v.chain->SetupEncode(&desc, 0);
    v.chain->TransformPicture();
    benchmark::DoNotOptimize(v.chain->CollectPlaneMask());
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(w) * h * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  DLL_OrvoCodecClose(codec);
}

}  // namespace

BENCHMARK_CAPTURE(TransformAndPack, planar422_1080p_5levels, ORVO_FORMAT_422)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TransformAndPack, planar420_1080p_5levels, ORVO_FORMAT_420)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
