// SPDX-License-Identifier: BSD-2-Clause
// The half of a frame's verdict that depends on the frames before it. A
// frame source gives each frame the verdict the frame earns alone (its
// header, size, checksum, agreement with the stream); the judge then makes a
// good or cut frame damaged when the picture it is coded against, or
// repeats, is not the one a clean decode has (reference_tracker.h), and,
// with a checker, when the codec does not read its payload. It follows what
// a decoder fed the kept frames in order holds, so it judges the frames of a
// stream in order; that state is a value (references()), so a consumer that
// judges the frames of a stream on several threads, a run of frames on
// each, can start each run from the state before its first frame (Resume).
// Needs orvo.hpp and the standard library only.
#pragma once

#include <string>

#include "orvo/orvo.hpp"
#include "reference_tracker.h"

namespace orvo::tool {

struct SourcedFrame;

class FrameJudge {
 public:
  // checker: decodes every frame found good otherwise (without a picture) in
  // stream order; null for a consumer that decodes the frames itself and
  // reports the codec's refusals through Refused().
  explicit FrameJudge(Decoder* checker = nullptr) : checker_(checker) {}
  // f, with the verdict and reason it earns alone, gets its verdict in the
  // stream (a reason is set where the verdict changes).
  void Judge(SourcedFrame& f);
  // The codec refused the good frame judged last: later frames that need its
  // picture are damaged. Call before the next Judge.
  void Refused() { tracker_.Refused(); }
  // What the decoder holds, clean and as decoded, after the frames judged.
  const ReferenceTracker& references() const { return tracker_; }
  void Resume(const ReferenceTracker& references) { tracker_ = references; }

 private:
  Decoder* checker_;
  ReferenceTracker tracker_;
};

// The reason of a cut frame that is also damaged: why, then how it is cut.
std::string AlsoCut(const std::string& why, const std::string& cut);

}  // namespace orvo::tool
