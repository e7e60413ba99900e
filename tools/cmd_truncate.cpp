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
  std::string where;
  bool cut = false;
  while (in.NextToRewrite(frame, where, cut, "kept as a truncated frame of the bytes present")) {
    Result<uint32_t> t = handle->Truncate(frame, size);
    if (!t) throw ToolError(kExitDecode, where + ": " + t.error().message);
    out.Write(frame.data(), *t);
    bytes += *t;
    progress.Frame();
    if (cut) break;
  }
  out.Commit();
  progress.Summary(bytes, s.Pixels());
  return kExitOk;
}

}  // namespace orvo::tool
