// SPDX-License-Identifier: BSD-2-Clause
// orvo encode: Y4M in, a bare .orvo stream or a container out, the frames
// (or the groups of --gop) coded on several threads through the frame
// pipeline.
#include <cmath>
#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "commands.h"
#include "console.h"
#include "container_format.h"
#include "frame_pipeline.h"
#include "frame_sink.h"
#include "input_file.h"
#include "output_file.h"
#include "orvo/orvo.hpp"
#include "progress.h"
#include "run_end.h"
#include "stream_format.h"
#include "tool_error.h"
#include "y4m.h"

namespace orvo::tool {
namespace {

// One frame from the reader to the writer.
struct EncodeSlot {
  uint64_t index = 0;
  uint64_t offset = 0;              // of the picture in a regular file, read once the frame is located
  std::vector<uint8_t> picture;     // the Y4M frame
  std::unique_ptr<uint8_t[]> frame;  // coded, `size` bytes of it (of the opening header's totalSize, untouched past it)
  uint32_t size = 0;
  bool inexact = false;  // a lossless encode cut by the budget, which does not decode exactly
};

// Picture buffers, which the reader fills and a worker gives back once the
// frame is coded: the pictures in memory are the frames read and not yet
// coded, fewer than those in flight when groups wait to be written.
class Pictures {
 public:
  std::vector<uint8_t> Take() {
    std::lock_guard lock(m_);
    if (free_.empty()) return {};
    std::vector<uint8_t> p = std::move(free_.back());
    free_.pop_back();
    return p;
  }
  void Give(std::vector<uint8_t>&& p) {
    std::lock_guard lock(m_);
    free_.push_back(std::move(p));
  }

 private:
  std::mutex m_;
  std::vector<std::vector<uint8_t>> free_;
};

// What the reader reads through (it shares them: see frame_pipeline.h).
struct Y4mInput {
  explicit Y4mInput(const std::string& path) : file(path), reader(file.get(), file.name()) {}
  InputFile file;
  Y4mReader reader;
  Pictures pictures;
};

struct Coding {
  FrameHeader opening;
  Y4mHeader y;
  EncodeOptions o;
  uint32_t cutBytes;  // 0: no cut
  bool lossless;
  std::string name;
};

// An encoder on one thread. Each handle numbers its frames from its own
// count; the frame counter written is the frame's position in the stream
// (what one handle coding every frame writes), so any number of threads
// gives the same bytes.
class EncodeWork {
 public:
  EncodeWork(const Coding& c, Pictures* pictures) : c_(c), enc_(Open(c)), pictures_(pictures) {
    DLL_OrvoSetEncDefault(&params_);
    params_.rateDivisor = c.o.rateDivisor;
    params_.changeShift = c.o.changeShift;
  }

  void Do(EncodeSlot& s) {
    const std::string where = c_.name + ": frame " + std::to_string(s.index);
    FrameOptions fo;
    fo.kind = s.index % c_.o.gop == 0 ? ORVO_KIND_INTRA : ORVO_KIND_INTER;
    fo.interKind = c_.o.interKind;
    if (!s.frame) s.frame = std::make_unique_for_overwrite<uint8_t[]>(c_.opening.totalSize);
    const std::span<uint8_t> frame(s.frame.get(), c_.opening.totalSize);
    Result<EncodedFrame> coded = enc_.Encode(Y4mPicture(s.picture, c_.y), frame, fo, &params_);
    if (!coded) throw ToolError(kExitDecode, where + ": " + coded.error().message);
    uint32_t total = coded->size;
    s.inexact = c_.lossless && coded->cut != FrameCut::kNone &&
                !(fo.kind == ORVO_KIND_INTRA && DecodesExactly(frame.first(total), s.picture));
    if (c_.cutBytes && total > c_.cutBytes) {
      Result<uint32_t> t = enc_.Truncate(frame.first(total), c_.cutBytes);
      if (!t) throw ToolError(kExitDecode, "frame " + std::to_string(s.index) + ": " + t.error().message);
      total = *t;
    }
    const uint64_t counter = s.index + 1;  // planeInfo bits 8-31, outside the checksum
    for (int i = 0; i < 3; ++i) s.frame[41 + i] = uint8_t(counter >> (8 * i));
    s.size = total;
    if (pictures_) pictures_->Give(std::move(s.picture));
  }

 private:
  static Encoder Open(const Coding& c) {
    Result<Encoder> enc = Encoder::Open(c.opening);
    if (!enc) throw ToolError(kExitBadInput, c.name + ": " + enc.error().message);
    return std::move(*enc);
  }
  // Whether an intra frame gives back the picture.
  bool DecodesExactly(std::span<const uint8_t> frame, const std::vector<uint8_t>& source) {
    if (!check_) {
      Result<Decoder> dec = Decoder::Open(c_.opening);
      if (!dec) return false;
      check_.emplace(std::move(*dec));
      back_.resize(c_.y.FrameBytes());
    }
    Picture view = Y4mPicture(back_, c_.y);
    return check_->Decode(&view, frame) && back_ == source;
  }

  const Coding& c_;
  Encoder enc_;
  Pictures* pictures_;
  EncodeParams params_;
  std::optional<Decoder> check_;
  std::vector<uint8_t> back_;
};

}  // namespace

int RunEncode(const EncodeOptions& o) {
  auto input = std::make_shared<Y4mInput>(o.input);
  Y4mHeader y;
  try {
    y = input->reader.ReadHeader();
  } catch (const Y4mError& e) {
    throw ToolError(kExitBadInput, input->file.name() + ": " + e.what());
  }
  const std::string name = input->file.name();
  for (const std::string& x : y.extras) Warn(name + ": Y4M tag " + x + " is not kept in the stream");
  if (y.interlace == Interlace::kMixed)
    Warn(name + ": Im (mixed interlace) is coded as progressive; per-frame I tags are not kept");
  Coding c{OpeningHeaderFor(y, o.levels), y, o, 0, false, name};
  c.o.gop = o.gop ? o.gop : 1;
  const uint64_t pixels = uint64_t(y.width) * y.height;
  if (o.bpp > 0) {
    double target = std::floor(o.bpp * double(pixels) / 8.0);
    if (target < 52)
      throw ToolError(kExitUsage, "--bpp " + std::to_string(o.bpp) + " gives " + std::to_string(uint64_t(target)) +
                                      " bytes per frame, below the 52-byte frame header");
    c.cutBytes = target > 0x7FFFFFFF ? 0x7FFFFFFFu : uint32_t(target);
  }
  c.lossless = o.rateDivisor <= 1 && c.cutBytes == 0;
  { EncodeWork opens(c, nullptr); }  // the stream's encoder opens, or the run ends here

  OutputFile out(o.output);
  std::unique_ptr<FrameSink> sink =
      OpenSink(out, OutputContainer(o.container, o.output, Container::kBare), StreamDesc::FromHeader(c.opening), nullptr);
  std::vector<std::unique_ptr<EncodeWork>> workers(o.threads);  // each made on its thread
  // Room for a group per thread and a frame more, so that every thread has
  // a group to code while the writer waits for the oldest (two frames per
  // thread for all-intra streams; groups longer than 8 frames wait).
  const size_t window = o.threads * (std::min<size_t>(c.o.gop, 8) + 1);
  // A regular file's frames are located by the reader and their pictures
  // read by the pipeline's threads (see frame_pipeline.h); other inputs are
  // read whole by the reader.
  const bool locate = input->reader.CanLocate();
  FramePipeline<EncodeSlot> frames(
      o.threads, window,
      [input, locate, gop = c.o.gop, index = uint64_t(0)](EncodeSlot& s, bool& startsUnit) mutable {
        try {
          if (locate) {
            if (!input->reader.LocateFrame(s.offset)) return false;
          } else {
            s.picture = input->pictures.Take();
            if (!input->reader.ReadFrame(s.picture)) return false;
          }
        } catch (const Y4mError& e) {
          throw ToolError(kExitBadInput, input->file.name() + ": " + e.what());
        }
        s.index = index++;
        startsUnit = s.index % gop == 0;
        return true;
      },
      [&](size_t w, EncodeSlot& s, bool) {
        if (!workers[w]) workers[w] = std::make_unique<EncodeWork>(c, &input->pictures);
        workers[w]->Do(s);
      },
      locate ? FramePipeline<EncodeSlot>::FillFn([input](EncodeSlot& s) {
        s.picture = input->pictures.Take();
        try {
          input->reader.ReadPicture(s.offset, s.index, s.picture);
        } catch (const Y4mError& e) {
          throw ToolError(kExitBadInput, input->file.name() + ": " + e.what());
        }
      })
             : nullptr);

  Progress progress("encoded", o.quiet);
  uint64_t bytes = 0, cut = 0;
  while (EncodeSlot* s = frames.Next()) {
    if (s->inexact) {
      ++cut;
      Warn(name + ": frame " + std::to_string(s->index) +
           " reached the codec's budget of 2 bytes per pixel and was cut: it will not decode exactly");
    }
    sink->Write(std::span(s->frame.get(), s->size), PacketStamp{});
    bytes += s->size;
    progress.Frame();
  }
  if (progress.frames() == 0) throw ToolError(kExitBadInput, name + ": the Y4M stream holds no frames");
  if (input->reader.sawFrameParameters()) Warn(name + ": parameters on FRAME lines are not kept in the stream");
  sink->Finish();
  out.Commit();
  progress.Summary(bytes, double(pixels));
  if (cut && !o.quiet) Warn(std::to_string(cut) + " frame(s) were not coded losslessly");
  return EndRun(kExitOk);
}

}  // namespace orvo::tool
