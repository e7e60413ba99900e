// orvo decode: a bare stream or a container in, Y4M out, all frames or a range.
#include <vector>

#include "commands.h"
#include "orvo/orvo.hpp"
#include "output_file.h"
#include "progress.h"
#include "stream_format.h"
#include "stream_input.h"
#include "tool_error.h"
#include "y4m.h"

namespace orvo::tool {

int RunDecode(const DecodeOptions& o) {
  const uint64_t end = o.frames == 0 || o.frames > UINT64_MAX - o.start ? UINT64_MAX : o.start + o.frames;
  StreamInput in(o.input, o.maxPixels, false, ReadOptions{o.start, end});  // the decode checks every payload
  const StreamPicture& s = in.picture();
  const Geometry& g = s.geometry;
  if (o.depth >= g.levels && o.depth != 0)
    throw ToolError(kExitUsage, "--depth " + std::to_string(o.depth) + ": " + in.name() + " has " +
                                    std::to_string(g.levels) + " levels, so the depth is 0 to " +
                                    std::to_string(g.levels - 1));
  uint32_t format = g.format;
  if (o.format == "422") format = ORVO_FORMAT_422;
  else if (o.format == "420") format = ORVO_FORMAT_420;
  else if (o.format == "mono") format = ORVO_FORMAT_GREY;

  Result<Decoder> dec = Decoder::Open(s.header);
  if (!dec) throw ToolError(kExitBadInput, in.name() + ": " + dec.error().message);
  if (format != g.format)
    if (Status st = dec->SetOutputFormat(format); !st) throw ToolError(kExitUsage, st.error().message);

  Y4mHeader y = Y4mHeaderFor(s, format, o.depth);
  OutputFile out(o.output);
  Y4mWriter writer(out.get());
  try {
    writer.WriteHeader(y);
  } catch (const std::runtime_error& e) {
    throw ToolError(kExitOutput, "cannot write " + out.name() + ": " + e.what());
  }
  std::vector<uint8_t> result(y.FrameBytes());
  Picture view = Y4mPicture(result, y);
  orvo::DecodeOptions options;
  options.depth = o.depth;
  Progress progress("decoded", o.quiet);
  uint64_t bytes = 0;
  SourcedFrame frame;
  std::vector<uint8_t> mended;  // a cut frame made the frame truncated there
  while (in.NextGood(frame, o.keepGoing, true)) {
    const bool cut = frame.verdict == Verdict::kCut;
    if (cut)
      if (Result<uint32_t> m = dec->MendCut(frame.bytes, mended); !m) {
        in.Refused(frame, m.error().message, o.keepGoing);
        continue;
      }
    Result<uint32_t> r = dec->Decode(&view, cut ? mended : frame.bytes, options);
    if (!r) {
      in.Refused(frame, r.error().message, o.keepGoing);
      continue;
    }
    if (cut) in.Salvaged(frame);
    if (frame.index < o.start) continue;  // decoded for the pictures later frames are coded against
    bytes += frame.bytes.size();
    try {
      writer.WriteFrame(result);
    } catch (const std::runtime_error& e) {
      throw ToolError(kExitOutput, "cannot write " + out.name() + ": " + e.what());
    }
    progress.Frame();
  }
  if (o.start > 0 && in.framesSeen() <= o.start)
    throw ToolError(kExitUsage, "--start " + std::to_string(o.start) + ": " + in.name() + " holds " +
                                    std::to_string(in.framesSeen()) + " frames (0 to " +
                                    std::to_string(in.framesSeen() - 1) + ")");
  out.Commit();
  progress.Summary(bytes, s.Pixels());
  // Like make -k: the rest is written, but the run still reports the damage.
  return in.Finish();
}

}  // namespace orvo::tool
