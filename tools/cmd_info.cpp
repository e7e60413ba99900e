// orvo info: what a .orvo stream holds, frame by frame.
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
  uint64_t index = 0;
  std::string kind, checksum;
  uint64_t bytes = 0;
  uint32_t declared = 0, planes = 0;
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

}  // namespace

int RunInfo(const InfoOptions& o) {
  StreamInput in(o.input);
  const StreamPicture& s = in.picture();
  const Geometry& g = s.geometry;
  std::vector<FrameRow> rows;
  std::vector<uint8_t> frame;
  uint64_t total = 0, trailing = 0;
  bool damaged = false;
  for (;;) {
    OrvoStreamReader::Next next = in.Read(frame);
    if (next == OrvoStreamReader::Next::kEnd) break;
    if (next == OrvoStreamReader::Next::kTrailing) {
      trailing = frame.size();
      damaged = true;
      break;
    }
    FrameRow row;
    row.index = in.index();
    row.bytes = frame.size();
    row.declared = in.declaredSize();
    Result<FrameHeader> h = ReadHeader(frame);
    uint32_t flags = h->flags, kind = (flags & ORVO_FLAG_KIND_MASK) >> ORVO_FLAG_KIND_SHIFT;
    row.kind = (flags & ORVO_FLAG_INTER_CODED) && kind != ORVO_KIND_INTRA ? "inter"
               : (flags & ORVO_FLAG_REPEAT)                               ? "repeat"
                                                                          : "intra";
    uint32_t nibble = h->planeInfo & 15u;
    row.planes = nibble == 15 ? 0 : nibble + 1;
    if (next == OrvoStreamReader::Next::kCut) {
      row.checksum = "cut";
      damaged = true;
    } else {
      Result<int32_t> c = TestCheckSum(frame);
      int32_t v = c ? *c : ORVO_CHECKSUM_MISMATCH;
      row.checksum = v == ORVO_CHECKSUM_OK ? "ok" : v == ORVO_CHECKSUM_ABSENT ? "absent" : "mismatch";
      if (v == ORVO_CHECKSUM_MISMATCH || DLL_OrvoCheckFrameHead(frame.data()) == 0) damaged = true;
    }
    total += row.bytes;
    rows.push_back(row);
    if (next == OrvoStreamReader::Next::kCut) break;
  }
  double pixels = s.Pixels();
  auto bpp = [&](uint64_t b, uint64_t n) { return pixels > 0 && n ? 8.0 * double(b) / (pixels * double(n)) : 0.0; };
  const StreamTags& tags = s.stream.tags;
  std::string rate =
      tags.rateNum && tags.rateDen ? std::to_string(tags.rateNum) + "/" + std::to_string(tags.rateDen) : "unknown";
  bool interlaced = g.interlaced;
  if (o.json) {
    std::printf("{\"file\": %s, \"width\": %u, \"height\": %u, \"codedWidth\": %u, \"codedHeight\": %u, "
                "\"levels\": %u, \"format\": %s, \"interlaced\": %s, \"frameRate\": %s, \"frameCount\": %zu, "
                "\"totalBytes\": %llu, \"trailingBytes\": %llu, \"bitsPerPixel\": %.6f, \"frames\": [",
                JsonString(in.name()).c_str(), s.stream.width, s.stream.height, g.width, g.height, g.levels,
                JsonString(FormatName(g.format)).c_str(), interlaced ? "true" : "false", JsonString(rate).c_str(),
                rows.size(), static_cast<unsigned long long>(total), static_cast<unsigned long long>(trailing),
                bpp(total, rows.size()));
    for (size_t i = 0; i < rows.size(); ++i) {
      const FrameRow& r = rows[i];
      std::printf("%s\n  {\"index\": %llu, \"kind\": \"%s\", \"bytes\": %llu, \"totalSize\": %u, "
                  "\"bitsPerPixel\": %.6f, \"tritPlanes\": %u, \"checksum\": \"%s\"}",
                  i ? "," : "", static_cast<unsigned long long>(r.index), r.kind.c_str(),
                  static_cast<unsigned long long>(r.bytes), r.declared, bpp(r.bytes, 1), r.planes,
                  r.checksum.c_str());
    }
    std::printf("\n]}\n");
  } else {
    std::printf("%s: %ux%u", in.name().c_str(), s.stream.width, s.stream.height);
    if (s.stream.width != g.width || s.stream.height != g.height) std::printf(" (coded %ux%u)", g.width, g.height);
    std::printf(", %s, %s, %u levels, %s frames/s, %zu frames\n", FormatName(g.format),
                interlaced ? "interlaced" : "progressive", g.levels, rate.c_str(), rows.size());
    std::printf("%6s  %-6s  %10s  %8s  %6s  %s\n", "frame", "kind", "bytes", "bpp", "planes", "checksum");
    for (const FrameRow& r : rows)
      std::printf("%6llu  %-6s  %10llu  %8.3f  %6u  %s\n", static_cast<unsigned long long>(r.index), r.kind.c_str(),
                  static_cast<unsigned long long>(r.bytes), bpp(r.bytes, 1), r.planes, r.checksum.c_str());
    std::printf("total   %zu frames, %llu bytes, %.3f bits per pixel", rows.size(),
                static_cast<unsigned long long>(total), bpp(total, rows.size()));
    if (trailing) std::printf(", %llu trailing bytes", static_cast<unsigned long long>(trailing));
    std::printf("\n");
  }
  if (std::fflush(stdout) != 0) throw ToolError(kExitOutput, "cannot write stdout");
  return damaged ? kExitDecode : kExitOk;
}

}  // namespace orvo::tool
