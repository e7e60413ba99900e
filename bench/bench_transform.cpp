// SPDX-License-Identifier: BSD-2-Clause
// Forward transform plus trit-plane packing of a whole picture (what an
// encode does before the coding passes): 1920x1080, five levels, 4:2:2 and
// 4:2:0, on built-in random content, at every CPU level this processor has
// (the handle's kernel table replaced by that level's). Reports megapixels
// per second.
#include <benchmark/benchmark.h>

#include <string>

#include "api/handle.h"
#include "dsp/kernels.h"
#include "encoder/forward_transform.h"
#include "orvo/orvo.h"
#include "support/test_frames.h"

namespace {

void TransformAndPack(benchmark::State& state, uint32_t format, orvo::dsp::CpuLevel level) {
  const uint32_t w = 1920, h = 1080, levels = 5;
  FrameHeader open = orvo_test::MakeHeader(w, h, levels, format);
  OrvoCodec* codec = DLL_OrvoCodecOpen(&open, 0);
  if (!codec) {
    state.SkipWithError("open failed");
    return;
  }
  orvo::CodecContext& c = orvo::ContextOf(codec);
  c.kernels = &orvo::dsp::KernelsFor(level);
  orvo_test::HostPicture pic(w, h, format);
  orvo_test::FillRandom(pic, 1, 40);
  const PictureDesc desc = pic.Desc();
  for (auto _ : state) benchmark::DoNotOptimize(orvo::TransformPicture(c, desc));
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(w) * h * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
  DLL_OrvoCodecClose(codec);
}

const bool registered = [] {
  const orvo::dsp::CpuLevel top = orvo::dsp::HighestLevel(orvo::dsp::CpuFlags());
  for (const auto& [name, format] : {std::pair{"planar422_1080p_5levels", ORVO_FORMAT_422},
                                     std::pair{"planar420_1080p_5levels", ORVO_FORMAT_420}})
    for (uint32_t l = 0; l <= uint32_t(top); ++l) {
      const auto level = orvo::dsp::CpuLevel(l);
      benchmark::RegisterBenchmark(
          (std::string("TransformAndPack/") + name + "/" + orvo::dsp::NameOfLevel(level)).c_str(), TransformAndPack,
          uint32_t(format), level)
          ->Unit(benchmark::kMillisecond);
    }
  return true;
}();

}  // namespace
