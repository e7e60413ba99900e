// orvo downscale: every frame rewritten with its finest levels dropped.
#include <vector>

#include "commands.h"
#include "file_io.h"
#include "orvo/orvo.hpp"
#include "progress.h"
#include "stream_input.h"
#include "tool_error.h"

namespace orvo::tool {

int RunDownscale(const DownscaleOptions& o) {
  StreamInput in(o.input);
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
  OutputFile out(o.output);
  Progress progress("downscaled", o.quiet);
  std::vector<uint8_t> frame;
  uint64_t bytes = 0;
  std::string where;
  bool cut = false;
  while (in.NextToRewrite(frame, where, cut, "transcoding the bytes present")) {
    Result<uint32_t> r = ds->Downscale(frame);
    if (!r) throw ToolError(kExitDecode, where + ": " + r.error().message);
    Result<FrameHeader> h = ReadHeader(frame);
    StreamTags tags = StreamTags::Unpack(h->hostBytes);
    tags.extraColumn = h->width == width + 1;
    tags.extraLine = h->height == height + 1;
    if (!tags.present) tags.interlace = Interlace::kNone, tags.chroma = Chroma::kNone;
    tags.Pack(std::span<uint8_t, 10>(frame.data() + 14, 10));
    out.Write(frame.data(), *r);
    bytes += *r;
    progress.Frame();
    if (cut) break;
  }
  out.Commit();
  progress.Summary(bytes, double(width) * height);
  return kExitOk;
}

}  // namespace orvo::tool
