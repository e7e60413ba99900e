// SPDX-License-Identifier: BSD-2-Clause
// The decoder's signal path of a whole picture (what a decode does after the
// coding passes): trit-plane unpacking, the inverse transform and the output
// rows, 1920x1080, five levels, 4:2:2 and 4:2:0, at full size and at output
// depths 1 and 2, on built-in random content. Reports megapixels per second
// of the full-size picture.
#include <benchmark/benchmark.h>

#include "decoder/inverse_transform.h"
#include "support/codec_session.h"

namespace {

void UnpackAndRebuild(benchmark::State& state, uint32_t format, uint32_t depth) {
  const uint32_t w = 1920, h = 1080, levels = 5;
  const FrameHeader open = orvo_test::MakeHeader(w, h, levels, format);
  orvo_test::Handle enc(DLL_OrvoCodecOpen(const_cast<FrameHeader*>(&open), 0));
  orvo_test::Handle dec(DLL_OrvoCodecOpen(const_cast<FrameHeader*>(&open), 0));
  if (!enc.codec || !dec.codec) {
    state.SkipWithError("open failed");
    return;
  }
  orvo_test::HostPicture pic(w, h, format);
  orvo_test::FillRandom(pic, 1, 40);
  const orvo_test::Frame frame = orvo_test::EncodeFrame(enc.codec, open, pic);
  // One decode fills the coefficient plane; every iteration rebuilds it.
  orvo_test::HostPicture out(w, h, format);
  const PictureDesc desc = out.Desc();
  DecodeParams params;
  DLL_OrvoSetDecDefault(&params);
  if (DLL_OrvoCodecDecode(dec.codec, &desc, frame.data(), &params) == 0) {
    state.SkipWithError("decode failed");
    return;
  }
  orvo::CodecContext& c = dec.context();
  for (auto _ : state) {
    orvo::ReconstructPicture(c, desc, depth, c.frame.finestShifted);
    benchmark::ClobberMemory();
  }
  state.counters["Mpixel/s"] =
      benchmark::Counter(double(w) * h * double(state.iterations()) / 1e6, benchmark::Counter::kIsRate);
}

}  // namespace

BENCHMARK_CAPTURE(UnpackAndRebuild, planar422_1080p_depth0, ORVO_FORMAT_422, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpackAndRebuild, planar422_1080p_depth1, ORVO_FORMAT_422, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpackAndRebuild, planar422_1080p_depth2, ORVO_FORMAT_422, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpackAndRebuild, planar420_1080p_depth0, ORVO_FORMAT_420, 0)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpackAndRebuild, planar420_1080p_depth1, ORVO_FORMAT_420, 1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(UnpackAndRebuild, planar420_1080p_depth2, ORVO_FORMAT_420, 2)->Unit(benchmark::kMillisecond);
