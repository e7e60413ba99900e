// SPDX-License-Identifier: BSD-2-Clause
// orvo decode: a bare stream or a container in, Y4M out, all frames or a range.
#include <memory>
#include <vector>

#include "commands.h"
#include "orvo/orvo.hpp"
#include "output_file.h"
#include "progress.h"
#include "run_end.h"
#include "stream_format.h"
#include "stream_input.h"
#include "stream_pipeline.h"
#include "tool_error.h"
#include "y4m.h"

namespace orvo::tool {
namespace {

// A decoder of the stream, on one thread: frames into Y4M pictures.
class DecodeWork : public FrameWork {
 public:
  // Each object owns its decoder and its mending buffer, so pipeline threads that make their own
  // share neither.
  DecodeWork(const StreamInput& in, uint32_t format, const Y4mHeader& y, uint32_t depth)
      : decoder_(Open(in, format)), y_(y) {
    options_.depth = depth;
  }

  // An empty string means success; any other result is the codec's message for this frame.
  std::string Do(const SourcedFrame& f, std::vector<uint8_t>& out) override {
    const bool cut = f.verdict == Verdict::kCut;
    if (cut)  // the frame truncated where the input ends
      if (Result<uint32_t> m = decoder_.MendCut(f.bytes, mended_); !m) return m.error().message;
    // The buffer gets its full size before the view is made, because the view points into it and
    // Decode writes through it.
    out.resize(y_.FrameBytes());
    Picture view = Y4mPicture(out, y_);
    Result<uint32_t> r = decoder_.Decode(&view, cut ? mended_ : f.bytes, options_);
    return r ? std::string() : r.error().message;
  }

 private:
  // Static because it runs in the initialiser list, before the members exist. A header the codec
  // refuses is bad input, while an output format it refuses is a usage error.
  static Decoder Open(const StreamInput& in, uint32_t format) {
    const StreamPicture& s = in.picture();
    Result<Decoder> dec = Decoder::Open(s.header);
    if (!dec) throw ToolError(kExitBadInput, in.name() + ": " + dec.error().message);
    if (format != s.geometry.format)
      if (Status st = dec->SetOutputFormat(format); !st) throw ToolError(kExitUsage, st.error().message);
    return std::move(*dec);
  }

  Decoder decoder_;
  Y4mHeader y_;
  orvo::DecodeOptions options_;
  std::vector<uint8_t> mended_;
};

}  // namespace

int RunDecode(const DecodeOptions& o) {
  // The range is half open: start 10 with 5 frames ends at 15. No frame count, or a sum that would
  // overflow, means to the end of the stream.
  const uint64_t end = o.frames == 0 || o.frames > UINT64_MAX - o.start ? UINT64_MAX : o.start + o.frames;
  StreamInput in(o.input, o.maxPixels, ReadOptions{o.start, end});
  const StreamPicture& s = in.picture();
  const Geometry& g = s.geometry;
  // Depth 0 passes whatever the level count; otherwise at least one level must remain.
  if (o.depth >= g.levels && o.depth != 0)
    throw ToolError(kExitUsage, "--depth " + std::to_string(o.depth) + ": " + in.name() + " has " +
                                    std::to_string(g.levels) + " levels, so the depth is 0 to " +
                                    std::to_string(g.levels - 1));
  // With none of the three names given, the stream's own format stays.
  uint32_t format = g.format;
  if (o.format == "422") format = ORVO_FORMAT_422;
  else if (o.format == "420") format = ORVO_FORMAT_420;
  else if (o.format == "mono") format = ORVO_FORMAT_GREY;

  const Y4mHeader y = Y4mHeaderFor(s, format, o.depth);
  StreamWork work;
  work.threads = o.threads;
  work.salvageCut = o.keepGoing;
  // `in` and `y` are captured by reference, so they are declared before the pipeline and outlive
  // it.
  work.make = [&in, format, &y, depth = o.depth] { return std::make_unique<DecodeWork>(in, format, y, depth); };
  StreamPipeline frames(in, work);  // the decode checks every payload
  OutputFile out(o.output);
  Y4mWriter writer(out.get());
  // Only writing goes through this wrapper, so a runtime error from the writer becomes an output
  // error and errors from reading or decoding keep their own exit codes.
  auto write = [&](auto&& what) {
    try {
      what();
    } catch (const std::runtime_error& e) {
      throw ToolError(kExitOutput, "cannot write " + out.name() + ": " + e.what());
    }
  };
  write([&] { writer.WriteHeader(y); });
  Progress progress("decoded", o.quiet);
  uint64_t bytes = 0;
  while (StreamSlot* slot = frames.Next()) {
    const SourcedFrame& frame = slot->frame;
    // A frame that Keep turns down is neither written nor counted.
    if (!in.Keep(frame, o.keepGoing, true)) continue;
    if (frame.verdict == Verdict::kCut) in.Salvaged(frame);
    if (frame.index < o.start) continue;  // decoded for the pictures later frames are coded against
    bytes += frame.bytes.size();
    write([&] { writer.WriteFrame(slot->out); });
    progress.Frame();
  }
  in.End(o.keepGoing);
  // The number of frames is known only once the input has been read. With 10 frames, numbered 0 to
  // 9, a start of 10 is refused here, before the commit.
  if (o.start > 0 && in.framesSeen() <= o.start)
    throw ToolError(kExitUsage, "--start " + std::to_string(o.start) + ": " + in.name() + " holds " +
                                    std::to_string(in.framesSeen()) + " frames (0 to " +
                                    std::to_string(in.framesSeen() - 1) + ")");
  out.Commit();
  progress.Summary(bytes, s.Pixels());
  // Like make -k: the rest is written, but the run still reports the damage.
  return EndRun(in.Finish());
}

}  // namespace orvo::tool
