// orvo truncate: every frame of a stream cut to a size.
#include <cmath>
#include <vector>

#include "commands.h"
#include "file_io.h"
#include "orvo/orvo.hpp"
#include "progress.h"
#include "stream_input.h"
#include "tool_error.h"

namespace orvo::tool {

int RunTruncate(const TruncateOptions& o) {
  StreamInput in(o.input);
  const StreamPicture& s = in.picture();
  double target = o.bytes ? double(o.bytes) : std::floor(o.bpp * s.Pixels() / 8.0);
  if (target < 52)
    throw ToolError(kExitUsage, "the target of " + std::to_string(uint64_t(target)) +
                                    " bytes per frame is below the 52-byte frame header");
  uint32_t size = target > 0x7FFFFFFF ? 0x7FFFFFFFu : uint32_t(target);
  Result<Decoder> handle = Decoder::Open(s.header);  // any handle serves truncation
  if (!handle) throw ToolError(kExitBadInput, in.name() + ": " + handle.error().message);
  OutputFile out(o.output);
  Progress progress("truncated", o.quiet);
  std::vector<uint8_t> frame;
  uint64_t bytes = 0;
  for (;;) {
    OrvoStreamReader::Next next = in.Read(frame);
    if (next == OrvoStreamReader::Next::kEnd) break;
    std::string where = in.name() + ": frame " + std::to_string(in.index());
    if (next == OrvoStreamReader::Next::kTrailing) {
      Warn(in.name() + ": " + std::to_string(frame.size()) + " bytes at the end are not a whole frame header; dropped");
      break;
    }
    // A damaged frame is not passed on: the new checksum would hide the damage.
    if (next == OrvoStreamReader::Next::kFrame) {
      Result<int32_t> c = TestCheckSum(frame);
      if (!c || *c == ORVO_CHECKSUM_MISMATCH || DLL_OrvoCheckFrameHead(frame.data()) == 0)
        throw ToolError(kExitDecode, where + ": " + (c && *c == ORVO_CHECKSUM_MISMATCH ? "checksum mismatch (the frame is damaged)" : "not a coded frame"));
    }
    if (next == OrvoStreamReader::Next::kCut) {
      Warn(where + " is cut short; kept as a truncated frame of the bytes present");
      if (!StreamInput::MendCutFrame(frame, in.declaredSize())) break;
    }
    Result<uint32_t> t = handle->Truncate(frame, size);
    if (!t) throw ToolError(kExitDecode, where + ": " + t.error().message);
    out.Write(frame.data(), *t);
    bytes += *t;
    progress.Frame();
    if (next == OrvoStreamReader::Next::kCut) break;
  }
  out.Commit();
  progress.Summary(bytes, s.Pixels());
  return kExitOk;
}

}  // namespace orvo::tool
