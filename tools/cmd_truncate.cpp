// SPDX-License-Identifier: BSD-2-Clause
// orvo truncate: every frame of a stream cut to a size.
#include <cmath>
#include <memory>
#include <vector>

#include "commands.h"
#include "container_format.h"
#include "frame_sink.h"
#include "orvo/orvo.hpp"
#include "output_file.h"
#include "progress.h"
#include "run_end.h"
#include "stream_input.h"
#include "stream_pipeline.h"
#include "tool_error.h"

namespace orvo::tool {
namespace {

// Truncation on one thread: it needs a handle of any kind, and the smallest
// serves.
class TruncateWork : public FrameWork {
 public:
  // in is kept by reference for error messages, so it must outlive this object. The handle belongs
  // to this object alone.
  TruncateWork(const StreamInput& in, uint32_t size) : in_(in), handle_(Open(in)), size_(size) {}

  std::string Do(const SourcedFrame& f, std::vector<uint8_t>& out) override {
    out.assign(f.bytes.begin(), f.bytes.end());
    // Truncate works on the copy in out and returns the new length; the vector itself keeps its
    // old size until the resize below.
    Result<uint32_t> t = handle_.Truncate(out, size_);
    if (!t) throw ToolError(kExitDecode, in_.Where(f) + ": " + t.error().message);
    out.resize(*t);
    return "";
  }

 private:
  static Decoder Open(const StreamInput& in) {
    StreamDesc tiny;
    tiny.width = tiny.height = 1, tiny.format = ORVO_FORMAT_GREY;
    Result<Decoder> handle = Decoder::Open(*tiny.OpeningHeader());
    if (!handle) throw ToolError(kExitBadInput, in.name() + ": " + handle.error().message);
    return std::move(*handle);
  }

  const StreamInput& in_;
  Decoder handle_;
  uint32_t size_;
};

}  // namespace

int RunTruncate(const TruncateOptions& o) {
  StreamInput in(o.input, o.maxPixels, ReadOptions{.otherTracks = true});
  const StreamPicture& s = in.picture();
  // A byte count wins over bpp. With bpp 2 and 2,073,600 pixels the target is 518,400 bytes.
  double target = o.bytes ? double(o.bytes) : std::floor(o.bpp * s.Pixels() / 8.0);
  // Written as a negation so that a NaN target, for which target < 52 would be false, is refused
  // too.
  if (!(target >= 52))
    throw ToolError(kExitUsage, "the target of " + std::to_string(uint64_t(target)) +
                                    " bytes per frame is below the 52-byte frame header");
  // Capped before the cast, since converting a double beyond the range of uint32_t is undefined.
  uint32_t size = target > 0x7FFFFFFF ? 0x7FFFFFFFu : uint32_t(target);
  StreamWork work;
  work.threads = o.threads;
  work.checkPayloads = true;
  work.make = [&in, size] { return std::make_unique<TruncateWork>(in, size); };
  OutputFile out(o.output);
  // With neither a known option nor a known extension, the output keeps the input's kind.
  std::unique_ptr<FrameSink> sink = OpenSink(out, OutputContainer(o.container, o.output, in.kind()), s.stream, in.container());
  StreamPipeline frames(in, work);  // after the sink, which the reader hands the other tracks' packets
  Progress progress("truncated", o.quiet);
  const uint64_t bytes = WriteKeptFrames(in, frames, *sink, progress, o.keepGoing);
  sink->Finish();
  // Reached only when nothing above threw, and after Finish has ended the sink.
  out.Commit();
  progress.Summary(bytes, s.Pixels());
  return EndRun(in.Finish());
}

}  // namespace orvo::tool
