// SPDX-License-Identifier: BSD-2-Clause
// The coding stages of one lossless intra frame, apart from the transform:
// writing the payload from the packed trit planes (block map, LowPasses,
// DetailPasses), reading it back into a coefficient plane at full size and
// for the reduced decodes of --depth 1 and 2 (the levels the picture does
// not need are parsed, not stored), and the transcoder's parse of it.
//
// The picture is the first frame of the Y4M file ORVO_BENCH_Y4M names (8-bit
// 4:2:2, 4:2:0 or mono, progressive) or, without it, a 1920x1080 4:2:2
// textured picture made here; the levels are the tool's default for its size.
// Reports the payload's megabytes and the frames per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "bench_pictures.h"
#include "coding/bit_reader.h"
#include "coding/bit_writer.h"
#include "coding/pass_scans.h"
#include "coding/payload_reader.h"
#include "coding/payload_writer.h"
#include "support/codec_session.h"

using namespace orvo_test;

namespace {

// One coded picture, with an encoder handle whose reference plane holds its
// packed trit planes.
struct Coded {
  BenchPicture source;
  FrameHeader open{};
  Handle enc;
  Frame frame;
  bool ok = false;

  Coded() : source(LoadBenchPicture()) {
    open = MakeHeader(source.pic.width, source.pic.height, source.levels, source.pic.format, false,
                      52 + 3 * source.pic.width * source.pic.height + 4096);
    enc.codec = DLL_OrvoCodecOpen(&open, 0);
    if (!enc.codec) return;
    frame = EncodeFrame(enc.codec, open, source.pic);
    ok = frame.size() > 52;
  }
};

Coded& Picture() {
  static Coded coded;
  return coded;
}

void Report(benchmark::State& state, const Coded& s) {
  state.counters["fps"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
  state.counters["MB/s"] = benchmark::Counter(double(s.frame.size()) * double(state.iterations()) / 1e6,
                                              benchmark::Counter::kIsRate);
  state.counters["bpp"] = 8.0 * double(s.frame.size()) / (double(s.source.pic.width) * s.source.pic.height);
  state.SetLabel(s.source.name);
}

// The payload written from the packed planes, as the encode driver writes
// it after the transform.
void BM_AreaWriting(benchmark::State& state) {
  Coded& s = Picture();
  if (!s.ok) return state.SkipWithError("no picture");
  orvo::CodecContext& c = s.enc.context();
  Frame buffer = MakeFrameBuffer(s.open);
  const orvo::FrameState kept = c.frame;
  orvo::FrameState& f = c.frame;
  // The intra frame made slot 0's reference of the plane it was coded into.
  f.currentPlane = c.memory.planes[c.refSlots[0]];
  f.payload = orvo::WritingSpan(buffer.data(), uint32_t(buffer.size()), uint64_t(1) << 40);
  size_t bytes = 0;
  for (auto _ : state) {
    orvo::BitWriter w = orvo::BitWriter::Start(f.payload);
    benchmark::DoNotOptimize(orvo::WritePayload(c, w));
    w.Finish();
    bytes = size_t(w.pointer - f.payload.begin);
    benchmark::ClobberMemory();
  }
  c.frame = kept;
  if (52 + bytes != s.frame.size() || std::memcmp(buffer.data() + 52, s.frame.data() + 52, bytes) != 0)
    state.SkipWithError("the payload differs from the encoder's");
  Report(state, s);
}

// The payload read into the decoder's plane, as the decode driver reads it
// for an output of `depth` halvings.
void BM_AreaReading(benchmark::State& state) {
  Coded& s = Picture();
  if (!s.ok) return state.SkipWithError("no picture");
  Handle dec(DLL_OrvoCodecOpen(&s.open, 0));
  HostPicture out(s.source.pic.width, s.source.pic.height, s.source.pic.format);
  DecodeParams params;
  DLL_OrvoSetDecDefault(&params);
  if (DecodeInto(dec.codec, s.frame, out, &params) == 0) return state.SkipWithError("decode failed");
  orvo::CodecContext& c = dec.context();
  const uint32_t depth = uint32_t(state.range(0));
  // The plane the frame was decoded into, read again as the driver reads it.
  const uint32_t plane = c.refSlots[0];
  c.frame.currentPlane = c.memory.planes[plane];
  uint32_t checksum = 0;
  for (auto _ : state) {
    orvo::BitReader r = orvo::BitReader::Start(c.frame.payload);
    orvo::ReadPayload(c, r, plane, orvo::StoredLevels(c, depth));
    checksum = r.Checksum();
    benchmark::ClobberMemory();
  }
  if (checksum != HeaderOf(s.frame).checkSum) state.SkipWithError("checksum mismatch");
  Report(state, s);
}

// The transcoder's parse: every pass located, nothing stored.
void BM_PassScan(benchmark::State& state) {
  Coded& s = Picture();
  if (!s.ok) return state.SkipWithError("no picture");
  FrameHeader open = s.open;
  int32_t status = 0;
  Handle ds(DLL_OrvoCodecOpenDS(&open, 1, &status));
  if (!ds.codec) return state.SkipWithError("transcoder unavailable");
  orvo::CodecContext& c = ds.context();
  c.frame = orvo::FrameState{};
  Frame source = s.frame;
  c.frame.payload = orvo::ReadingSpan(source.data(), uint32_t(source.size()));
  c.frame.tritPlaneCount = (HeaderOf(source).planeInfo & 15u) + 1;
  orvo::PassRanges ranges[orvo::kMaxLevels];
  for (auto _ : state) {
    orvo::BitReader r = orvo::BitReader::Start(c.frame.payload);
    benchmark::DoNotOptimize(orvo::ScanPayload(c, r, ranges));
    benchmark::ClobberMemory();
  }
  Report(state, s);
}

}  // namespace

BENCHMARK(BM_AreaWriting)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AreaReading)->Arg(0)->Arg(1)->Arg(2)->ArgName("depth")->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PassScan)->Unit(benchmark::kMillisecond);
