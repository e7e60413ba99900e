// SPDX-License-Identifier: BSD-2-Clause
// The decoder's reference slots in a decode that leaves damaged frames out
// and in a clean one.
#include "reference_tracker.h"

namespace orvo::tool {
namespace {

// Plays frame headers onto two models of the decoder's planes: kept_ takes only the decoded
// frames, clean_ the dropped ones too. Check() compares the plane a frame needs in both, so it has
// to run before Kept() or Dropped() records that frame.
bool Repeats(const FrameHeader& h) { return (h.flags & ORVO_FLAG_REPEAT) != 0; }

}  // namespace

void ReferenceTracker::Planes::Apply(const FrameHeader& h, int64_t id) {
  if (Repeats(h)) return;
  decoded = true;
  free = id;
  // If slot 1 held frame 3, frame 7 leaves slot[1] = 7 and free = 3, the picture a repeat would
  // show next.
  if (ReplacesReference(h)) std::swap(free, slot[h.refSlotIndex & 3u]);
}

std::string ReferenceTracker::Check(const FrameHeader& h) const {
  if (Repeats(h)) {
    if (!kept_.decoded) return "it repeats a picture, but no frame before it was decoded";
    if (kept_.free != clean_.free || clean_.free == kUnknown)
      return "it repeats a picture that the damaged frames before it change";
    return "";
  }
  if (!IsInterFrame(h)) return "";
  const uint32_t slot = h.refSlotIndex & 3u;
  const int64_t needed = clean_.slot[slot];
  // Both markers are ruled out first, so the message further down prints only real frame numbers.
  if (needed == kUnknown) return "it is coded against a picture lost with the damage before it";
  if (needed == kBlank) return "it is coded against reference slot " + std::to_string(slot) + ", which no frame filled";
  if (kept_.slot[slot] != needed)
    return "it is coded against the picture of frame " + std::to_string(needed) + ", which is damaged";
  return "";
}

void ReferenceTracker::Kept(const FrameHeader& h, uint64_t index) {
  beforeKept_ = kept_;
  kept_.Apply(h, int64_t(index));
  clean_.Apply(h, int64_t(index));
}

void ReferenceTracker::Dropped(const FrameHeader& h, uint64_t index) { clean_.Apply(h, int64_t(index)); }

void ReferenceTracker::Lost() {
  // kept_ stays as it is; a slot in clean_ is known again once a later frame fills it.
  for (int64_t& s : clean_.slot) s = kUnknown;
  clean_.free = kUnknown;
}

}  // namespace orvo::tool
