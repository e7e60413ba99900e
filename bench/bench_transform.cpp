// Forward transform plus trit-plane packing of a whole picture (what an
// encode does before the coding passes): 1920x1080, five levels, 4:2:2 and
// 4:2:0, on built-in random content. Reports megapixels per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "api/handle.h"
#include "encoder/forward_transform.h"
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
  orvo::CodecContext& c = orvo::ContextOf(codec);
  orvo_test::HostPicture pic(w, h, format);
  orvo_test::FillRandom(pic, 1, 40);
  const PictureDesc desc = pic.Desc();
  for (auto _ : state) benchmark::DoNotOptimize(orvo::TransformPicture(c, desc));
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(w) * h * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  DLL_OrvoCodecClose(codec);
}

}  // namespace

BENCHMARK_CAPTURE(TransformAndPack, planar422_1080p_5levels, ORVO_FORMAT_422)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(TransformAndPack, planar420_1080p_5levels, ORVO_FORMAT_420)->Unit(benchmark::kMillisecond);

