// orvo decode: .orvo stream in, Y4M out.
#include <vector>

#include "commands.h"
#include "file_io.h"
#include "orvo/orvo.hpp"
#include "progress.h"
#include "stream_format.h"
#include "stream_input.h"
#include "tool_error.h"
#include "y4m.h"

namespace orvo::tool {

int RunDecode(const DecodeOptions& o) {
  StreamInput in(o.input);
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
  std::vector<uint8_t> frame, result(y.FrameBytes());
  Picture view = Y4mPicture(result, y);
  orvo::DecodeOptions options;
  options.depth = o.depth;
  Progress progress("decoded", o.quiet);
  uint64_t bytes = 0, skipped = 0;
  for (;;) {
    OrvoStreamReader::Next next = in.Read(frame);
    if (next == OrvoStreamReader::Next::kEnd) break;
    std::string where = in.name() + ": frame " + std::to_string(in.index());
    if (next == OrvoStreamReader::Next::kTrailing) {
      Warn(in.name() + ": " + std::to_string(frame.size()) + " bytes at the end are not a whole frame header; ignored");
      break;
    }
    bytes += frame.size();
    if (next == OrvoStreamReader::Next::kCut) {
      Warn(where + " is cut short (" + std::to_string(frame.size()) + " of " + std::to_string(in.declaredSize()) +
           " bytes); decoding it as a truncated frame");
      if (!StreamInput::MendCutFrame(frame)) break;
    }
    Result<uint32_t> r = dec->Decode(&view, frame, options);
    if (!r) {
      if (!o.keepGoing) throw ToolError(kExitDecode, where + ": " + r.error().message);
      Warn(where + ": " + r.error().message + "; skipped");
      ++skipped;
      continue;
    }
    try {
      writer.WriteFrame(result);
    } catch (const std::runtime_error& e) {
      throw ToolError(kExitOutput, "cannot write " + out.name() + ": " + e.what());
    }
    progress.Frame();
    if (next == OrvoStreamReader::Next::kCut) break;
  }
  out.Commit();
  progress.Summary(bytes, s.Pixels());
  // Like make -k: the rest is written, but the run still reports the damage.
  if (skipped) {
    Warn(std::to_string(skipped) + " damaged frame(s) skipped");
    return kExitDecode;
  }
  return kExitOk;
}

}  // namespace orvo::tool
