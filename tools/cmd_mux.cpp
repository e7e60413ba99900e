// orvo mux and orvo demux: the same frames, byte for byte, in another file:
// a bare stream (or a container) into a container, a container's frames
// into a bare stream.
#include <memory>

#include "commands.h"
#include "container_format.h"
#include "frame_sink.h"
#include "output_file.h"
#include "progress.h"
#include "stream_input.h"
#include "tool_error.h"

namespace orvo::tool {
namespace {

// Every good frame of in, unchanged, into output as `kind`.
int CopyFrames(StreamInput& in, const MuxOptions& o, Container kind, const char* verb) {
  OutputFile out(o.output);
  std::unique_ptr<FrameSink> sink = OpenSink(out, kind, in.picture().stream, in.container());
  Progress progress(verb, o.quiet);
  uint64_t bytes = 0;
  SourcedFrame frame;
  while (in.NextGood(frame, o.keepGoing)) {
    sink->Write(frame.bytes, frame.stamp);
    bytes += frame.bytes.size();
    progress.Frame();
  }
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
  StreamInput in(o.input, o.maxPixels, true, ReadOptions{.otherTracks = true});
  return CopyFrames(in, o, kind, "muxed");
}

int RunDemux(const MuxOptions& o) {
  if (OutputContainer("", o.output, Container::kBare) != Container::kBare)
    throw ToolError(kExitUsage, "demux writes a bare orvo stream: name the output .orvo (or any other name, or -)");
  StreamInput in(o.input, o.maxPixels, true);
  if (!in.container())
    throw ToolError(kExitBadInput, in.name() + ": a bare orvo stream already; demux reads Matroska, AVI and MOV files");
  return CopyFrames(in, o, Container::kBare, "demuxed");
}

}  // namespace orvo::tool
