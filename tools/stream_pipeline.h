// SPDX-License-Identifier: BSD-2-Clause
// The frames of an orvo stream, bare or a container's track, for a command
// that works on every good frame (decode, truncate, downscale; mux and demux
// on one thread) or checks every frame (info), on several threads through
// the frame pipeline (frame_pipeline.h), handed on in stream order and
// exactly as one thread gives them.
//
// Units. A new unit starts at a frame that decodes alone (an intra frame)
// and is good so far, when no frame after it can need a picture from before
// it: while every good frame so far used one reference slot, the one it
// replaces (from the first frame of a stream that uses several, the rest of
// the stream is one unit), and when the frame after it repeats no picture (a
// repeat right after an intra frame shows the picture the intra frame
// replaced). A worker decodes its units, and every unit starts on its
// decoder where a decoder fed the whole stream would be.
//
// Verdicts. The reader gives each frame the verdict it earns alone and a
// guess of the decoder's references before it: a judge of its own, which
// checks no payload and sees no refusal. Each worker judges its units from
// that guess, checks payloads and reports the codec's refusals on its own
// handles. The writer checks every unit's guess against the references the
// frames before it left; where a refusal or a payload check proved it wrong
// (rare), the writer judges and works that unit itself, on handles of its
// own, so every verdict is the one a single thread reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "frame_judge.h"
#include "frame_pipeline.h"
#include "frame_sink.h"
#include "frame_source.h"
#include "progress.h"
#include "stream_input.h"

namespace orvo::tool {

// What a command does with a frame it keeps, on the handles of one thread.
class FrameWork {
 public:
  virtual ~FrameWork() = default;
  // Works on f (good, or cut where the command decodes cut frames) into out;
  // returns an empty text, or why the codec refused the frame.
  virtual std::string Do(const SourcedFrame& f, std::vector<uint8_t>& out) = 0;
};

// One frame of a stream on its way from the reader to the writer.
struct StreamSlot {
  SourcedFrame frame;  // judged
  Verdict readVerdict = Verdict::kGood;  // the verdict it earns alone, and why
  std::string readReason;
  bool startsUnit = false;
  ReferenceTracker before, after;  // the references before it (the reader's guess) and after it (judged)
  std::vector<uint8_t> out;        // the command's work on it
  std::exception_ptr failure;      // what the work threw
};

struct StreamWork {
  size_t threads = 1;
  bool checkPayloads = false;  // decode every frame found good otherwise (without a picture)
  bool salvageCut = false;     // work on a cut last frame too
  // The command's handles for one more thread, called on that thread; none:
  // nothing to do but judge (info).
  std::function<std::unique_ptr<FrameWork>()> make;
};

class StreamPipeline {
 public:
  // Opens the writer's handles (throws ToolError where they cannot be had),
  // then starts the threads.
  StreamPipeline(StreamInput& in, const StreamWork& work);
  ~StreamPipeline();
  // The next frame in stream order, judged and worked on; null at the end
  // of the input. Rethrows what a worker's work threw on it.
  StreamSlot* Next();

 private:
  class Worker;
  class Reader;

  std::unique_ptr<Worker> own_;  // the writer's, for units it works itself
  std::vector<std::unique_ptr<Worker>> workers_;  // each made on its thread, at its first frame
  ReferenceTracker references_;  // after the frames handed on
  bool redo_ = false;            // the unit being handed on is the writer's to work
  std::optional<FramePipeline<StreamSlot>> pipeline_;  // last: stopped first
};

// Frames in flight per thread.
inline constexpr size_t kFramesPerThread = 4;

// The work on every frame the rule for damage keeps (StreamInput::Keep), to
// sink in stream order with the stamp of its packet, then the rule on what
// follows the last frame; returns the bytes written. The sink is finished by
// the caller.
uint64_t WriteKeptFrames(StreamInput& in, StreamPipeline& frames, FrameSink& sink, Progress& progress, bool keepGoing);

}  // namespace orvo::tool
