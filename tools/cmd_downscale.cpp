// orvo downscale: every frame rewritten with its finest levels dropped.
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

int RunDownscale(const DownscaleOptions& o) {
  // The transcoder checks every payload it parses, as a decoder does.
  StreamInput in(o.input, o.maxPixels, false, ReadOptions{.otherTracks = true});
  const StreamPicture& s = in.picture();
  const Geometry& g = s.geometry;
  if (IsGrey(g.format))
    throw ToolError(kExitBadInput, in.name() + ": downscale takes 4:2:2 and 4:2:0 streams; this stream is luma only");
  if (o.drop == 0 || o.drop >= g.levels)
    throw ToolError(kExitUsage, "--drop " + std::to_string(o.drop) + ": " + in.name() + " has " +
                                    std::to_string(g.levels) + " levels, so 1 to " + std::to_string(g.levels - 1) +
                                    " can be dropped");
  Result<Transcoder> ds = Transcoder::Open(s.header, o.drop);
  if (!ds) throw ToolError(kExitDecode, in.name() + ": " + ds.error().message);
  // The true picture size after the drop, kept in the host bytes.
  uint32_t width = s.stream.WidthAt(o.drop), height = s.stream.HeightAt(o.drop);
  StreamDesc picture = s.stream;
  picture.width = width, picture.height = height;
  OutputFile out(o.output);
  std::unique_ptr<FrameSink> sink = OpenSink(out, OutputContainer(o.container, o.output, in.kind()), picture, in.container());
  Progress progress("downscaled", o.quiet);
  uint64_t bytes = 0;
  SourcedFrame frame;
  while (in.NextGood(frame, o.keepGoing)) {
    Result<uint32_t> r = ds->Downscale(frame.bytes);
    if (!r) {
      in.Refused(frame, r.error().message, o.keepGoing);
      continue;
    }
    Result<FrameHeader> h = ReadHeader(frame.bytes);
    StreamTags tags = StreamTags::Unpack(h->hostBytes);
    tags.extraColumn = h->width == width + 1;
    tags.extraLine = h->height == height + 1;
    if (!tags.present) tags.interlace = Interlace::kNone, tags.chroma = Chroma::kNone;
    tags.Pack(std::span<uint8_t, 10>(frame.bytes.data() + 14, 10));
    sink->Write(std::span(frame.bytes.data(), *r), frame.stamp);
    bytes += *r;
    progress.Frame();
  }
  sink->Finish();
  out.Commit();
  progress.Summary(bytes, double(width) * height);
  return in.Finish();
}

}  // namespace orvo::tool
