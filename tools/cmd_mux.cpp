// SPDX-License-Identifier: BSD-2-Clause
// orvo mux and orvo demux: the same frames, byte for byte, in another file:
// a bare stream (or a container) into a container, a container's frames
// into a bare stream.
#include <memory>
#include <string>
#include <vector>

#include "commands.h"
#include "container_format.h"
#include "frame_sink.h"
#include "output_file.h"
#include "progress.h"
#include "stream_input.h"
#include "stream_pipeline.h"
#include "tool_error.h"

namespace orvo::tool {
namespace {

class CopyWork : public FrameWork {
 public:
  std::string Do(const SourcedFrame& f, std::vector<uint8_t>& out) override {
    out.assign(f.bytes.begin(), f.bytes.end());
    return "";
  }
};

// Every good frame of in, unchanged, into output as `kind`. The frames'
// payloads are checked on one thread beside the reading and writing.
int CopyFrames(StreamInput& in, const MuxOptions& o, Container kind, const char* verb) {
  OutputFile out(o.output);
  std::unique_ptr<FrameSink> sink = OpenSink(out, kind, in.picture().stream, in.container());
  StreamWork work;
  work.checkPayloads = true;
  work.make = [] { return std::make_unique<CopyWork>(); };
  StreamPipeline frames(in, work);  // after the sink, which the reader hands the other tracks' packets
  Progress progress(verb, o.quiet);
  const uint64_t bytes = WriteKeptFrames(in, frames, *sink, progress, o.keepGoing);
  sink->Finish();
  out.Commit();
  progress.Summary(bytes, in.picture().Pixels());
  return in.Finish();
}

}  // namespace

int RunMux(const MuxOptions& o) {
  const Container kind = OutputContainer(o.container, o.output, Container::kBare);
  if (kind == Container::kBare)
    throw ToolError(kExitUsage, "mux writes a container: name the output .mkv, .avi or .mov, or give --container");
  StreamInput in(o.input, o.maxPixels, ReadOptions{.otherTracks = true});
  return CopyFrames(in, o, kind, "muxed");
}

int RunDemux(const MuxOptions& o) {
  if (OutputContainer("", o.output, Container::kBare) != Container::kBare)
    throw ToolError(kExitUsage, "demux writes a bare orvo stream: name the output .orvo (or any other name, or -)");
  StreamInput in(o.input, o.maxPixels);
  if (!in.container())
    throw ToolError(kExitBadInput, in.name() + ": a bare orvo stream already; demux reads Matroska, AVI and MOV files");
  return CopyFrames(in, o, Container::kBare, "demuxed");
}

}  // namespace orvo::tool
