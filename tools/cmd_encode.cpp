// orvo encode: Y4M in, a bare .orvo stream or a container out.
#include <cmath>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "commands.h"
#include "console.h"
#include "container_format.h"
#include "frame_sink.h"
#include "input_file.h"
#include "output_file.h"
#include "orvo/orvo.hpp"
#include "progress.h"
#include "stream_format.h"
#include "tool_error.h"
#include "y4m.h"

namespace orvo::tool {
namespace {

// Decodes an intra frame and tells whether it gives back the picture.
bool DecodesExactly(const FrameHeader& opening, std::span<const uint8_t> frame, const std::vector<uint8_t>& source,
                    const Y4mHeader& y) {
  Result<Decoder> dec = Decoder::Open(opening);
  if (!dec) return false;
  std::vector<uint8_t> back(y.FrameBytes());
  Picture view = Y4mPicture(back, y);
  return dec->Decode(&view, frame) && back == source;
}

}  // namespace

int RunEncode(const EncodeOptions& o) {
  InputFile in(o.input);
  Y4mReader reader(in.get(), in.name());
  Y4mHeader y;
  try {
    y = reader.ReadHeader();
  } catch (const Y4mError& e) {
    throw ToolError(kExitBadInput, in.name() + ": " + e.what());
  }
  for (const std::string& x : y.extras) Warn(in.name() + ": Y4M tag " + x + " is not kept in the stream");
  if (y.interlace == Interlace::kMixed)
    Warn(in.name() + ": Im (mixed interlace) is coded as progressive; per-frame I tags are not kept");
  FrameHeader opening = OpeningHeaderFor(y, o.levels);
  Result<Encoder> enc = Encoder::Open(opening);
  if (!enc) throw ToolError(kExitBadInput, in.name() + ": " + enc.error().message);

  uint64_t pixels = uint64_t(y.width) * y.height;
  uint32_t cutBytes = 0;
  if (o.bpp > 0) {
    double target = std::floor(o.bpp * double(pixels) / 8.0);
    if (target < 52)
      throw ToolError(kExitUsage, "--bpp " + std::to_string(o.bpp) + " gives " + std::to_string(uint64_t(target)) +
                                      " bytes per frame, below the 52-byte frame header");
    cutBytes = target > 0x7FFFFFFF ? 0x7FFFFFFFu : uint32_t(target);
  }
  bool lossless = o.rateDivisor <= 1 && cutBytes == 0;

  OutputFile out(o.output);
  std::unique_ptr<FrameSink> sink =
      OpenSink(out, OutputContainer(o.container, o.output, Container::kBare), StreamDesc::FromHeader(opening), nullptr);
  std::vector<uint8_t> source, frame(opening.totalSize);
  EncodeParams params;
  DLL_OrvoSetEncDefault(&params);
  params.rateDivisor = o.rateDivisor;
  params.changeShift = o.changeShift;
  Progress progress("encoded", o.quiet);
  uint64_t bytes = 0, cut = 0;
  uint32_t gop = o.gop ? o.gop : 1;
  for (uint64_t index = 0;; ++index) {
    try {
      if (!reader.ReadFrame(source)) break;
    } catch (const Y4mError& e) {
      throw ToolError(kExitBadInput, in.name() + ": " + e.what());
    }
    FrameOptions fo;
    fo.kind = index % gop == 0 ? ORVO_KIND_INTRA : ORVO_KIND_INTER;
    fo.interKind = o.interKind;
    Result<EncodedFrame> coded = enc->Encode(Y4mPicture(source, y), frame, fo, &params);
    if (!coded)
      throw ToolError(kExitDecode, in.name() + ": frame " + std::to_string(index) + ": " + coded.error().message);
    uint32_t total = coded->size;
    if (lossless && coded->cut != FrameCut::kNone) {
      bool exact = fo.kind == ORVO_KIND_INTRA && DecodesExactly(opening, std::span(frame.data(), total), source, y);
      if (!exact) {
        ++cut;
        Warn(in.name() + ": frame " + std::to_string(index) +
             " reached the codec's budget of 2 bytes per pixel and was cut: it will not decode exactly");
      }
    }
    if (cutBytes && total > cutBytes) {
      Result<uint32_t> t = enc->Truncate(std::span(frame.data(), total), cutBytes);
      if (!t) throw ToolError(kExitDecode, "frame " + std::to_string(index) + ": " + t.error().message);
      total = *t;
    }
    sink->Write(std::span(frame.data(), total), PacketStamp{});
    bytes += total;
    progress.Frame();
  }
  if (progress.frames() == 0) throw ToolError(kExitBadInput, in.name() + ": the Y4M stream holds no frames");
  if (reader.sawFrameParameters()) Warn(in.name() + ": parameters on FRAME lines are not kept in the stream");
  sink->Finish();
  out.Commit();
  progress.Summary(bytes, double(pixels));
  if (cut && !o.quiet) Warn(std::to_string(cut) + " frame(s) were not coded losslessly");
  return kExitOk;
}

}  // namespace orvo::tool
