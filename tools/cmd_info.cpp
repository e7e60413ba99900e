// orvo info: what a .orvo stream holds, frame by frame, with every damaged
// frame and every place where the reading had to resynchronise.
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "orvo/orvo.hpp"
#include "stream_format.h"
#include "stream_input.h"
#include "tool_error.h"

namespace orvo::tool {
namespace {

struct FrameRow {
  uint64_t index = 0, offset = 0, skipped = 0, bytes = 0;
  uint32_t declared = 0, planes = 0;
  std::string kind, checksum, status, reason;
};

std::string JsonString(const std::string& s) {
  std::string r = "\"";
  for (char c : s) {
    if (c == '"' || c == '\\') r += '\\';
    if (static_cast<unsigned char>(c) < 0x20) {
      char esc[8];
      std::snprintf(esc, sizeof esc, "\\u%04x", unsigned(c));
      r += esc;
      continue;
    }
    r += c;
  }
  return r + "\"";
}

FrameRow RowOf(const SourcedFrame& f) {
  FrameRow row;
  row.index = f.index, row.offset = f.offset, row.skipped = f.skipped, row.bytes = f.length;
  const FrameHeader& h = f.header;
  row.declared = h.totalSize;
  row.kind = (h.flags & ORVO_FLAG_REPEAT) ? "repeat" : IsInterFrame(h) ? "inter" : "intra";
  const uint32_t nibble = h.planeInfo & 15u;
  row.planes = nibble == 15 ? 0 : nibble + 1;
  if (f.verdict == Verdict::kCut) {
    row.checksum = "cut";
  } else if (f.bytes.size() != h.totalSize) {
    row.checksum = "unknown";  // its bytes end before its declared size
  } else {
    Result<int32_t> c = TestCheckSum(f.bytes);
    int32_t v = c ? *c : ORVO_CHECKSUM_MISMATCH;
    row.checksum = v == ORVO_CHECKSUM_OK ? "ok" : v == ORVO_CHECKSUM_ABSENT ? "absent" : "mismatch";
  }
  row.status = f.verdict == Verdict::kGood ? "ok" : f.verdict == Verdict::kCut ? "cut" : "damaged";
  row.reason = f.reason;
  return row;
}

}  // namespace

int RunInfo(const InfoOptions& o) {
  StreamInput in(o.input, o.maxPixels, true);
  const StreamPicture& s = in.picture();
  const Geometry& g = s.geometry;
  std::vector<FrameRow> rows;
  uint64_t total = 0, skipped = 0, damaged = 0;
  SourcedFrame frame;
  while (in.frames().Next(frame)) {
    rows.push_back(RowOf(frame));
    total += frame.length;
    skipped += frame.skipped;
    if (frame.verdict != Verdict::kGood) ++damaged;
  }
  const uint64_t trailing = in.frames().trailingBytes();
  double pixels = s.Pixels();
  auto bpp = [&](uint64_t b, uint64_t n) { return pixels > 0 && n ? 8.0 * double(b) / (pixels * double(n)) : 0.0; };
  const StreamTags& tags = s.stream.tags;
  std::string rate =
      tags.rateNum && tags.rateDen ? std::to_string(tags.rateNum) + "/" + std::to_string(tags.rateDen) : "unknown";
  using ull = unsigned long long;
  if (o.json) {
    std::printf("{\"file\": %s, \"width\": %u, \"height\": %u, \"codedWidth\": %u, \"codedHeight\": %u, "
                "\"levels\": %u, \"format\": %s, \"interlaced\": %s, \"frameRate\": %s, \"frameCount\": %zu, "
                "\"damagedFrames\": %llu, \"totalBytes\": %llu, \"skippedBytes\": %llu, \"trailingBytes\": %llu, "
                "\"bitsPerPixel\": %.6f, \"frames\": [",
                JsonString(in.name()).c_str(), s.stream.width, s.stream.height, g.width, g.height, g.levels,
                JsonString(FormatName(g.format)).c_str(), g.interlaced ? "true" : "false", JsonString(rate).c_str(),
                rows.size(), ull(damaged), ull(total), ull(skipped), ull(trailing), bpp(total, rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      const FrameRow& r = rows[i];
      std::printf("%s\n  {\"index\": %llu, \"offset\": %llu, \"skippedBytes\": %llu, \"kind\": \"%s\", "
                  "\"bytes\": %llu, \"totalSize\": %u, \"bitsPerPixel\": %.6f, \"tritPlanes\": %u, "
                  "\"checksum\": \"%s\", \"status\": \"%s\", \"reason\": %s}",
                  i ? "," : "", ull(r.index), ull(r.offset), ull(r.skipped), r.kind.c_str(), ull(r.bytes), r.declared,
                  bpp(r.bytes, 1), r.planes, r.checksum.c_str(), r.status.c_str(), JsonString(r.reason).c_str());
    }
    std::printf("\n]}\n");
  } else {
    std::printf("%s: %ux%u", in.name().c_str(), s.stream.width, s.stream.height);
    if (s.stream.width != g.width || s.stream.height != g.height) std::printf(" (coded %ux%u)", g.width, g.height);
    std::printf(", %s, %s, %u levels, %s frames/s, %zu frames\n", FormatName(g.format),
                g.interlaced ? "interlaced" : "progressive", g.levels, rate.c_str(), rows.size());
    std::printf("%6s  %-6s  %10s  %8s  %6s  %-8s  %s\n", "frame", "kind", "bytes", "bpp", "planes", "checksum",
                "status");
    for (const FrameRow& r : rows) {
      if (r.skipped)
        std::printf("%6s  %llu bytes from byte %llu hold no frame; resynchronised at byte %llu\n", "", ull(r.skipped),
                    ull(r.offset - r.skipped), ull(r.offset));
      std::printf("%6llu  %-6s  %10llu  %8.3f  %6u  %-8s  %s%s%s\n", ull(r.index), r.kind.c_str(), ull(r.bytes),
                  bpp(r.bytes, 1), r.planes, r.checksum.c_str(), r.status.c_str(), r.reason.empty() ? "" : ": ",
                  r.reason.c_str());
    }
    if (trailing)
      std::printf("%6s  the last %llu bytes (from byte %llu) hold no frame\n", "", ull(trailing),
                  ull(rows.empty() ? 0 : rows.back().offset + rows.back().bytes));
    std::printf("total   %zu frames", rows.size());
    if (damaged) std::printf(" (%llu damaged)", ull(damaged));
    std::printf(", %llu bytes, %.3f bits per pixel", ull(total), bpp(total, rows.size()));
    if (skipped + trailing) std::printf(", %llu bytes that hold no frame", ull(skipped + trailing));
    std::printf("\n");
  }
  if (std::fflush(stdout) != 0) throw ToolError(kExitOutput, "cannot write stdout");
  return damaged || skipped || trailing ? kExitDecode : kExitOk;
}

}  // namespace orvo::tool
