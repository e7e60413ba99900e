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
#include "stream_input.h"
#include "tool_error.h"

namespace orvo::tool {

int RunTruncate(const TruncateOptions& o) {
  StreamInput in(o.input, o.maxPixels, true, ReadOptions{.otherTracks = true});
  const StreamPicture& s = in.picture();
  double target = o.bytes ? double(o.bytes) : std::floor(o.bpp * s.Pixels() / 8.0);
  if (!(target >= 52))
    throw ToolError(kExitUsage, "the target of " + std::to_string(uint64_t(target)) +
                                    " bytes per frame is below the 52-byte frame header");
  uint32_t size = target > 0x7FFFFFFF ? 0x7FFFFFFFu : uint32_t(target);
  // Truncation needs a handle of any kind: the smallest serves.
  StreamDesc tiny;
  tiny.width = tiny.height = 1, tiny.format = ORVO_FORMAT_GREY;
  Result<Decoder> handle = Decoder::Open(*tiny.OpeningHeader());
  if (!handle) throw ToolError(kExitBadInput, in.name() + ": " + handle.error().message);
  OutputFile out(o.output);
  std::unique_ptr<FrameSink> sink = OpenSink(out, OutputContainer(o.container, o.output, in.kind()), s.stream, in.container());
  Progress progress("truncated", o.quiet);
  uint64_t bytes = 0;
  SourcedFrame frame;
  while (in.NextGood(frame, o.keepGoing)) {
    Result<uint32_t> t = handle->Truncate(frame.bytes, size);
    if (!t) throw ToolError(kExitDecode, in.Where(frame) + ": " + t.error().message);
    sink->Write(std::span(frame.bytes.data(), *t), frame.stamp);
    bytes += *t;
    progress.Frame();
  }
  sink->Finish();
  out.Commit();
  progress.Summary(bytes, s.Pixels());
  return in.Finish();
}

}  // namespace orvo::tool
