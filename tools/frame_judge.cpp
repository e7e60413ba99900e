// SPDX-License-Identifier: BSD-2-Clause
// A frame's verdict from the frames before it.
#include "frame_judge.h"

#include "frame_source.h"

namespace orvo::tool {

std::string AlsoCut(const std::string& why, const std::string& cut) { return why + " (and it is " + cut + ")"; }

void FrameJudge::Judge(SourcedFrame& f) {
  if (f.skipped) tracker_.Lost();
  if (f.verdict == Verdict::kCut) {
    // The bytes there decode as the frame truncated there only with the
    // picture it needs.
    if (std::string why = tracker_.Check(f.header); !why.empty()) {
      f.verdict = Verdict::kDamaged;
      f.reason = AlsoCut(why, f.reason);
    }
    tracker_.Lost();  // nothing comes after it
    return;
  }
  if (f.verdict == Verdict::kGood) {
    std::string why = tracker_.Check(f.header);
    if (why.empty() && checker_)
      if (Result<uint32_t> r = checker_->Decode(nullptr, f.bytes); !r) why = r.error().message;
    if (why.empty()) {
      tracker_.Kept(f.header, f.index);
      return;
    }
    f.verdict = Verdict::kDamaged;
    f.reason = why;
  }
  // A sound header tells what the frame does to the decoder's slots even
  // when the frame is damaged otherwise.
  if (f.sound)
    tracker_.Dropped(f.header, f.index);
  else
    tracker_.Lost();
}

}  // namespace orvo::tool
