// SPDX-License-Identifier: BSD-2-Clause
// A stream's frames judged and worked on several threads, in stream order.
#include "stream_pipeline.h"

#include <utility>

#include "tool_error.h"

namespace orvo::tool {

class StreamPipeline::Worker {
 public:
  Worker(const StreamInput& in, const StreamWork& w) : salvageCut_(w.salvageCut) {
    if (w.checkPayloads) {
      Result<Decoder> d = Decoder::Open(in.picture().header);
      if (!d) throw ToolError(kExitBadInput, in.name() + ": " + d.error().message);
      checker_.emplace(std::move(*d));
      judge_ = FrameJudge(&*checker_);
    }
    if (w.make) work_ = w.make();
  }

  // resume: the references before s, at the start of a unit.
  void Process(StreamSlot& s, const ReferenceTracker* resume) {
    if (resume) judge_.Resume(*resume);
    SourcedFrame& f = s.frame;
    f.verdict = s.readVerdict;
    f.reason = s.readReason;
    s.failure = nullptr;
    judge_.Judge(f);
    const bool cut = f.verdict == Verdict::kCut;
    if (work_ && (f.verdict == Verdict::kGood || (cut && salvageCut_))) {
      try {
        if (std::string why = work_->Do(f, s.out); !why.empty()) {
          if (!cut) judge_.Refused();
          f.verdict = Verdict::kDamaged;
          f.reason = std::move(why);
        }
      } catch (...) {
        s.failure = std::current_exception();
      }
    }
    s.after = judge_.references();
  }

 private:
  bool salvageCut_;
  std::optional<Decoder> checker_;
  FrameJudge judge_;
  std::unique_ptr<FrameWork> work_;
};

// The reader's side: frames with their own verdicts, the references guessed
// before each, and where units start (see the header).
class StreamPipeline::Reader {
 public:
  explicit Reader(std::shared_ptr<StreamInput::Reading> reading) : reading_(std::move(reading)) {}

  bool Read(StreamSlot& s, bool& startsUnit) {
    if (first_) ReadNext();
    if (!haveNext_) {
      if (nextError_) std::rethrow_exception(nextError_);
      return false;
    }
    std::swap(s.frame, next_);  // the buffers go round
    // Nothing after the last frame wanted is read.
    if (s.frame.index + 1 < reading_->read.end)
      ReadNext();
    else
      haveNext_ = false;
    SourcedFrame& f = s.frame;
    s.readVerdict = f.verdict;
    s.readReason = f.reason;
    s.before = guess_.references();
    guess_.Judge(f);
    const bool good = s.readVerdict == Verdict::kGood, repeats = Repeats(f.header);
    if (good && !repeats) {
      const int slot = int(f.header.refSlotIndex & 3u);
      if (slot_ < 0) slot_ = slot;
      oneSlot_ = oneSlot_ && slot == slot_;
    }
    startsUnit = s.startsUnit =
        first_ || (oneSlot_ && good && !repeats && !IsInterFrame(f.header) && !(haveNext_ && Repeats(next_.header)));
    first_ = false;
    return true;
  }

 private:
  static bool Repeats(const FrameHeader& h) { return (h.flags & ORVO_FLAG_REPEAT) != 0; }
  // The frame after the one handed on; what reading it throws comes after
  // that one, as on one thread.
  void ReadNext() {
    try {
      haveNext_ = reading_->source.Next(next_);
    } catch (...) {
      haveNext_ = false;
      nextError_ = std::current_exception();
    }
  }

  std::shared_ptr<StreamInput::Reading> reading_;
  FrameJudge guess_;
  SourcedFrame next_;
  std::exception_ptr nextError_;
  bool first_ = true, haveNext_ = false, oneSlot_ = true;
  int slot_ = -1;  // the reference slot every good frame so far used
};

StreamPipeline::StreamPipeline(StreamInput& in, const StreamWork& work)
    : own_(std::make_unique<Worker>(in, work)), workers_(work.threads) {
  auto reader = std::make_shared<Reader>(in.reading());
  pipeline_.emplace(
      work.threads, kFramesPerThread * work.threads,
      [reader](StreamSlot& s, bool& startsUnit) { return reader->Read(s, startsUnit); },
      [this, &in, work](size_t w, StreamSlot& s, bool first) {
        if (!workers_[w]) workers_[w] = std::make_unique<Worker>(in, work);
        workers_[w]->Process(s, first ? &s.before : nullptr);
      });
}

StreamPipeline::~StreamPipeline() = default;

uint64_t WriteKeptFrames(StreamInput& in, StreamPipeline& frames, FrameSink& sink, Progress& progress, bool keepGoing) {
  uint64_t bytes = 0;
  while (StreamSlot* slot = frames.Next()) {
    if (!in.Keep(slot->frame, keepGoing)) continue;
    sink.Write(slot->out, slot->frame.stamp);
    bytes += slot->out.size();
    progress.Frame();
  }
  in.End(keepGoing);
  return bytes;
}

StreamSlot* StreamPipeline::Next() {
  StreamSlot* s = pipeline_->Next();
  if (!s) return nullptr;
  if (s->startsUnit) redo_ = !(s->before == references_);
  if (redo_) own_->Process(*s, s->startsUnit ? &references_ : nullptr);
  references_ = s->after;
  if (s->failure) std::rethrow_exception(s->failure);
  return s;
}

}  // namespace orvo::tool
