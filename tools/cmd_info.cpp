// SPDX-License-Identifier: BSD-2-Clause
// orvo info: what a stream holds, frame by frame, with every damaged frame
// and every place where the reading had to resynchronise; for a container
// also its tracks, what it says of the orvo track, and its key-frame index.
#include <cmath>
#include <cstdio>
#include <optional>
#include <string>
#include <vector>

#include "commands.h"
#include "container_format.h"
#include "container_reader.h"
#include "orvo/orvo.hpp"
#include "run_end.h"
#include "stream_format.h"
#include "stream_input.h"
#include "stream_pipeline.h"
#include "tool_error.h"

namespace orvo::tool {
namespace {

// Reports on a stream in two passes: RunInfo first reads all the frames through a pipeline and
// turns each into a FrameRow by RowOf, then prints the rows as JSON or as a table. The rows are
// collected first because the totals printed ahead of them in JSON need the whole stream. For a
// container, a ContainerView adds the tracks, timing and key-frame index, in text or JSON form.
// Damage does not stop the report; it shows in the rows and in the exit code.
struct FrameRow {
  uint64_t index = 0, offset = 0, skipped = 0, bytes = 0;
  uint32_t declared = 0, planes = 0;
  std::string kind, checksum, status, reason;
  double seconds = NAN;  // a container's time of it
  bool key = false;      // a container marks it a key frame
};

using ull = unsigned long long;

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

// JSON has no NaN, so an unknown time is written as null.
std::string JsonNumber(double v) {
  if (std::isnan(v)) return "null";
  char text[32];
  std::snprintf(text, sizeof text, "%.6f", v);
  return text;
}

// Either number being zero means the ratio is unknown and gives an empty string; 30000 and 1001
// with "/" give 30000/1001.
std::string Ratio(uint32_t num, uint32_t den, const char* colon) {
  return num && den ? std::to_string(num) + colon + std::to_string(den) : "";
}

FrameRow RowOf(const SourcedFrame& f, const ContainerReader* container) {
  FrameRow row;
  row.index = f.index, row.offset = f.offset, row.skipped = f.skipped, row.bytes = f.length;
  // Without a container the time stays NaN and the key mark false.
  if (container) row.seconds = container->Seconds(f.stamp), row.key = f.stamp.key;
  const FrameHeader& h = f.header;
  row.declared = h.totalSize;
  // The order matters: the flags mean something only once the marker is right, and a repeat is
  // named as such before the inter test is tried.
  row.kind = h.marker != ORVO_MARKER        ? "none"  // a container's packet that holds no frame header
             : (h.flags & ORVO_FLAG_REPEAT) ? "repeat"
             : IsInterFrame(h)              ? "inter"
                                            : "intra";
  // The low four bits hold the plane count less one, with 15 standing for no planes: 0 gives 1, 6
  // gives 7 and 15 gives 0.
  const uint32_t nibble = h.planeInfo & 15u;
  row.planes = nibble == 15 ? 0 : nibble + 1;
  // The checksum is tested only when the bytes at hand are as many as the header declares. A cut
  // frame is named first, as its missing end already explains the difference.
  if (f.verdict == Verdict::kCut) {
    row.checksum = "cut";
  } else if (f.bytes.size() != h.totalSize) {
    row.checksum = "unknown";  // its bytes end before its declared size
  } else {
    Result<int32_t> c = TestCheckSum(f.bytes);
    // A test that itself fails is reported as a mismatch.
    int32_t v = c ? *c : ORVO_CHECKSUM_MISMATCH;
    row.checksum = v == ORVO_CHECKSUM_OK ? "ok" : v == ORVO_CHECKSUM_ABSENT ? "absent" : "mismatch";
  }
  row.status = f.verdict == Verdict::kGood ? "ok" : f.verdict == Verdict::kCut ? "cut" : "damaged";
  row.reason = f.reason;
  return row;
}

// The container, its tracks, what it says of the orvo track, its index.
struct ContainerView {
  // A reference, so the reader must outlive the view; in RunInfo it belongs to the input, which is
  // declared earlier.
  const ContainerReader& reader;
  TrackTiming timing;
  std::vector<KeyFrame> keys;

  void PrintText(const std::string& name) const {
    const size_t n = reader.tracks().size();
    std::printf("%s: %s file (libavformat's %s), %zu track%s\n", name.c_str(), ContainerName(reader.kind()),
                reader.formatName().c_str(), n, n == 1 ? "" : "s");
    for (const TrackInfo& t : reader.tracks()) {
      std::printf("  track %d: %s %s", t.index, t.type.c_str(), t.codec.c_str());
      if (t.width) std::printf(" %ux%u", t.width, t.height);
      if (t.sampleRate) std::printf(" %u Hz", t.sampleRate);
      if (t.channels) std::printf(" %u channels", t.channels);
      if (!t.language.empty()) std::printf(" (%s)", t.language.c_str());
      std::printf("%s\n", t.orvo ? ": the orvo frames" : "");
    }
    std::string says;
    // Joins the parts with commas and drops empty ones, so each call below may pass an empty
    // string for what the container does not tell.
    auto add = [&says](const std::string& what) {
      if (!what.empty()) says += (says.empty() ? "" : ", ") + what;
    };
    add(timing.rateNum ? Ratio(timing.rateNum, timing.rateDen, "/") + " frames/s" : "");
    add(timing.aspectNum ? "pixel aspect " + Ratio(timing.aspectNum, timing.aspectDen, ":") : "");
    add(timing.fieldOrder);
    add(timing.colorRange.empty() ? "" : timing.colorRange + " range");
    // A negative count means that the container gives none; zero is a real count.
    add(timing.frames >= 0 ? std::to_string(timing.frames) + " frames listed" : "");
    std::printf("  the container says: %s\n", says.empty() ? "nothing of its rate, aspect, fields or range" : says.c_str());
    if (keys.empty()) {
      std::printf("  index: none\n");
    } else {
      std::printf("  index: %zu key frames:", keys.size());
      for (const KeyFrame& k : keys) std::printf(" %llu", ull(k.frame));
      std::printf("\n");
    }
  }

  std::string Json() const {
    std::string j = "{\"format\": " + JsonString(reader.formatName()) + ", \"name\": " +
                    JsonString(ContainerName(reader.kind())) + ", \"tracks\": [";
    for (const TrackInfo& t : reader.tracks())
      j += std::string(t.index ? ", " : "") + "{\"index\": " + std::to_string(t.index) + ", \"type\": " + JsonString(t.type) +
           ", \"codec\": " + JsonString(t.codec) + ", \"orvo\": " + (t.orvo ? "true" : "false") +
           ", \"width\": " + std::to_string(t.width) + ", \"height\": " + std::to_string(t.height) +
           ", \"sampleRate\": " + std::to_string(t.sampleRate) + ", \"channels\": " + std::to_string(t.channels) +
           ", \"language\": " + JsonString(t.language) + "}";
    // Unknown ratios appear as empty strings and an unknown frame count as null, so the keys are
    // there in every case.
    j += "], \"frameRate\": " + JsonString(Ratio(timing.rateNum, timing.rateDen, "/")) +
         ", \"aspect\": " + JsonString(Ratio(timing.aspectNum, timing.aspectDen, ":")) +
         ", \"fieldOrder\": " + JsonString(timing.fieldOrder) + ", \"colorRange\": " + JsonString(timing.colorRange) +
         ", \"listedFrames\": " + (timing.frames >= 0 ? std::to_string(timing.frames) : "null") +
         ", \"damage\": " + JsonString(reader.Damage()) + ", \"keyFrames\": [";
    for (size_t i = 0; i < keys.size(); ++i)
      j += std::string(i ? ", " : "") + "{\"frame\": " + std::to_string(keys[i].frame) +
           ", \"time\": " + JsonNumber(keys[i].seconds) + ", \"position\": " + std::to_string(keys[i].position) + "}";
    return j + "]}";
  }
};

}  // namespace

int RunInfo(const InfoOptions& o) {
  StreamInput in(o.input, o.maxPixels);
  const StreamPicture& s = in.picture();
  const Geometry& g = s.geometry;
  std::vector<FrameRow> rows;
  uint64_t total = 0, skipped = 0, damaged = 0;
  // Null for a bare stream, which leaves out the view, the times and the key marks below.
  ContainerReader* container = in.container();
  {
    StreamWork work;
    work.threads = o.threads;
    // Asked for here because this run sets no decoder or transcoder that would check the payloads
    // on its way.
    work.checkPayloads = true;
    StreamPipeline frames(in, work);
    while (const StreamSlot* slot = frames.Next()) {
      const SourcedFrame& frame = slot->frame;
      rows.push_back(RowOf(frame, container));
      total += frame.length;
      skipped += frame.skipped;
      // Cut frames count as damaged too.
      if (frame.verdict != Verdict::kGood) ++damaged;
    }
  }
  // Asked for after the loop, since what trails the last frame is known only when the reading has
  // reached the end. The pipeline is gone by now, so nothing else is using the input.
  const uint64_t trailing = in.reading()->source.trailingBytes();
  std::optional<ContainerView> view;
  if (container) view.emplace(ContainerView{*container, container->timing(), container->KeyFrames()});
  const std::string damage = container ? container->Damage() : "";
  double pixels = s.Pixels();
  // Bits per pixel over n frames: 38400 bytes for one 640x480 frame are 307200 bits over 307200
  // pixels, or 1.0. No pixels or no frames give 0 instead of a division by zero.
  auto bpp = [&](uint64_t b, uint64_t n) { return pixels > 0 && n ? 8.0 * double(b) / (pixels * double(n)) : 0.0; };
  const StreamTags& tags = s.stream.tags;
  std::string rate =
      tags.rateNum && tags.rateDen ? std::to_string(tags.rateNum) + "/" + std::to_string(tags.rateDen) : "unknown";
  if (o.json) {
    // The strings made in the arguments live until the call returns, so their c_str() pointers
    // hold while it prints.
    std::printf("{\"file\": %s, \"width\": %u, \"height\": %u, \"codedWidth\": %u, \"codedHeight\": %u, "
                "\"levels\": %u, \"format\": %s, \"interlaced\": %s, \"frameRate\": %s, \"frameCount\": %zu, "
                "\"damagedFrames\": %llu, \"totalBytes\": %llu, \"skippedBytes\": %llu, \"trailingBytes\": %llu, "
                "\"bitsPerPixel\": %.6f, \"container\": %s, \"frames\": [",
                JsonString(in.name()).c_str(), s.stream.width, s.stream.height, g.width, g.height, g.levels,
                JsonString(FormatName(g.format)).c_str(), g.interlaced ? "true" : "false", JsonString(rate).c_str(),
                rows.size(), ull(damaged), ull(total), ull(skipped), ull(trailing), bpp(total, rows.size()),
                view ? view->Json().c_str() : "null");
    for (size_t i = 0; i < rows.size(); ++i) {
      const FrameRow& r = rows[i];
      // Kind, checksum and status are fixed words from RowOf and go in as they are; the reason is
      // free text and needs escaping.
      std::printf("%s\n  {\"index\": %llu, \"offset\": %llu, \"skippedBytes\": %llu, \"kind\": \"%s\", "
                  "\"bytes\": %llu, \"totalSize\": %u, \"bitsPerPixel\": %.6f, \"tritPlanes\": %u, "
                  "\"checksum\": \"%s\", \"status\": \"%s\", \"reason\": %s, \"time\": %s, \"key\": %s}",
                  i ? "," : "", ull(r.index), ull(r.offset), ull(r.skipped), r.kind.c_str(), ull(r.bytes), r.declared,
                  bpp(r.bytes, 1), r.planes, r.checksum.c_str(), r.status.c_str(), JsonString(r.reason).c_str(),
                  JsonNumber(r.seconds).c_str(), r.key ? "true" : "false");
    }
    std::printf("\n]}\n");
  } else {
    if (view) view->PrintText(in.name());
    std::printf("%s: %ux%u", in.name().c_str(), s.stream.width, s.stream.height);
    if (s.stream.width != g.width || s.stream.height != g.height) std::printf(" (coded %ux%u)", g.width, g.height);
    std::printf(", %s, %s, %u levels, %s frames/s, %zu frames\n", FormatName(g.format),
                g.interlaced ? "interlaced" : "progressive", g.levels, rate.c_str(), rows.size());
    // The time heading is ten characters wide, as is the time cell built for each row, so the
    // later columns line up.
    std::printf("%6s  %s%-6s  %10s  %8s  %6s  %-8s  %s\n", "frame", view ? "    time  " : "", "kind", "bytes", "bpp",
                "planes", "checksum", "status");
    for (const FrameRow& r : rows) {
      // The offset is where the frame was found and the skipped bytes lie before it: 40 skipped
      // with the frame at 1000 began at 960.
      if (r.skipped)
        std::printf("%6s  %llu bytes from byte %llu hold no frame; resynchronised at byte %llu\n", "", ull(r.skipped),
                    ull(r.offset - r.skipped), ull(r.offset));
      char time[24] = "";
      // Stays empty for a bare stream; a star marks a key frame.
      if (view) std::snprintf(time, sizeof time, "%8.3f%c ", r.seconds, r.key ? '*' : ' ');
      std::printf("%6llu  %s%-6s  %10llu  %8.3f  %6u  %-8s  %s%s%s\n", ull(r.index), time, r.kind.c_str(), ull(r.bytes),
                  bpp(r.bytes, 1), r.planes, r.checksum.c_str(), r.status.c_str(), r.reason.empty() ? "" : ": ",
                  r.reason.c_str());
    }
    if (!damage.empty()) std::printf("%6s  %s\n", "", damage.c_str());
    // The tail begins where the last row ends, or at byte 0 when no frame was found.
    if (trailing)
      std::printf("%6s  the last %llu bytes (from byte %llu) hold no frame\n", "", ull(trailing),
                  ull(rows.empty() ? 0 : rows.back().offset + rows.back().bytes));
    std::printf("total   %zu frames", rows.size());
    if (damaged) std::printf(" (%llu damaged)", ull(damaged));
    std::printf(", %llu bytes, %.3f bits per pixel", ull(total), bpp(total, rows.size()));
    if (skipped + trailing) std::printf(", %llu bytes that hold no frame", ull(skipped + trailing));
    std::printf("\n");
  }
  // Output is buffered, so a full disk may show only at this flush. It comes before the exit code
  // is chosen, so that a lost report is not taken for a finished one.
  if (std::fflush(stdout) != 0) throw ToolError(kExitOutput, "cannot write stdout");
  // Any damaged frame, skipped or trailing bytes, or damage noted by the container reader makes
  // the run fail, though the report is complete by then.
  return EndRun(damaged || skipped || trailing || !damage.empty() ? kExitDecode : kExitOk);
}

}  // namespace orvo::tool
