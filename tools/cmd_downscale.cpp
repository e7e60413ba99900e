// SPDX-License-Identifier: BSD-2-Clause
// orvo downscale: every frame rewritten with its finest levels dropped.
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

// A transcoder on one thread; the true picture size after the drop is kept
// in the host bytes.
class DownscaleWork : public FrameWork {
 public:
  // The sizes come from the stream's true picture, not the coded one; Do needs them to tell the
  // two apart.
  DownscaleWork(const StreamInput& in, uint32_t drop)
      : transcoder_(Open(in, drop)), width_(in.picture().stream.WidthAt(drop)), height_(in.picture().stream.HeightAt(drop)) {}

  std::string Do(const SourcedFrame& f, std::vector<uint8_t>& out) override {
    // Downscale rewrites its buffer in place, so it works on a copy and the frame's own bytes stay
    // as they were read.
    out.assign(f.bytes.begin(), f.bytes.end());
    Result<uint32_t> r = transcoder_.Downscale(out);
    if (!r) return r.error().message;
    // Read again after the drop, since the coded size compared below is the new one.
    Result<FrameHeader> h = ReadHeader(out);
    StreamTags tags = StreamTags::Unpack(h->hostBytes);
    // A coded width of 136 for a true width of 135 sets the flag, which tells a reader to leave
    // the last column out. Both flags are set afresh because the drop can change whether there is
    // an extra line or column.
    tags.extraColumn = h->width == width_ + 1;
    tags.extraLine = h->height == height_ + 1;
    // A stream that came without tags must not gain an interlace or chroma claim when the tags are
    // packed.
    if (!tags.present) tags.interlace = Interlace::kNone, tags.chroma = Chroma::kNone;
    // The host bytes are the ten from offset 14 to 23 of the frame header.
    tags.Pack(std::span<uint8_t, 10>(out.data() + 14, 10));
    // Until here the buffer still has the length of the input frame; the result is the shorter
    // part that Downscale reported.
    out.resize(*r);
    return "";
  }

 private:
  static Transcoder Open(const StreamInput& in, uint32_t drop) {
    Result<Transcoder> ds = Transcoder::Open(in.picture().header, drop);
    if (!ds) throw ToolError(kExitDecode, in.name() + ": " + ds.error().message);
    return std::move(*ds);
  }

  Transcoder transcoder_;
  uint32_t width_, height_;
};

}  // namespace

int RunDownscale(const DownscaleOptions& o) {
  StreamInput in(o.input, o.maxPixels, ReadOptions{.otherTracks = true});
  const StreamPicture& s = in.picture();
  const Geometry& g = s.geometry;
  if (IsGrey(g.format))
    throw ToolError(kExitBadInput, in.name() + ": downscale takes 4:2:2 and 4:2:0 streams; this stream is luma only");
  // At least one level has to be left: a stream of 5 levels can lose 1 to 4.
  if (o.drop == 0 || o.drop >= g.levels)
    throw ToolError(kExitUsage, "--drop " + std::to_string(o.drop) + ": " + in.name() + " has " +
                                    std::to_string(g.levels) + " levels, so 1 to " + std::to_string(g.levels - 1) +
                                    " can be dropped");
  StreamWork work;
  work.threads = o.threads;  // the transcoder checks every payload it parses, as a decoder does
  work.make = [&in, drop = o.drop] { return std::make_unique<DownscaleWork>(in, drop); };
  StreamDesc picture = s.stream;
  // Changed before the sink is opened, because the sink is given this description; the other
  // properties carry over from the source.
  picture.width = s.stream.WidthAt(o.drop), picture.height = s.stream.HeightAt(o.drop);
  OutputFile out(o.output);
  std::unique_ptr<FrameSink> sink = OpenSink(out, OutputContainer(o.container, o.output, in.kind()), picture, in.container());
  StreamPipeline frames(in, work);  // after the sink, which the reader hands the other tracks' packets
  Progress progress("downscaled", o.quiet);
  const uint64_t bytes = WriteKeptFrames(in, frames, *sink, progress, o.keepGoing);
  // The sink finishes its output first, and only then is the file committed.
  sink->Finish();
  out.Commit();
  progress.Summary(bytes, double(picture.width) * picture.height);
  return EndRun(in.Finish());
}

}  // namespace orvo::tool
