// SPDX-License-Identifier: BSD-2-Clause
// Which pictures a decoder holds in its reference slots when the damaged
// frames of a stream are left out, against what it would hold had the
// stream been whole. An intra frame needs nothing; an inter frame needs the
// picture of its reference slot (one that a frame before it filled), a
// repeated frame the picture the decoder holds free; a frame whose needed
// picture differs between the two decodes would come out other than in a
// clean decode, so it counts as damaged too.
// Mirrors the decoder's slot bookkeeping: a frame is decoded into the free
// plane, and an intra frame (or an inter frame of a kind other than 0) then
// trades it with its slot's plane. Needs orvo.hpp and the standard library
// only.
#pragma once

#include <cstdint>
#include <string>

#include "orvo/orvo.hpp"

namespace orvo::tool {

class ReferenceTracker {
 public:
  // Why frame h would not decode as in a clean decode; empty when it would.
  std::string Check(const FrameHeader& h) const;
  // Frame `index` was decoded (kept).
  void Kept(const FrameHeader& h, uint64_t index);
  // Frame `index` was left out, its header sound: a clean decode would have
  // decoded it.
  void Dropped(const FrameHeader& h, uint64_t index);
  // Bytes of unknown frames were lost: what a clean decode holds is unknown.
  void Lost();
  // Takes back the last Kept: the codec refused that frame after all, so it
  // was dropped (a clean decode still decodes it).
  void Refused() { kept_ = beforeKept_; }
  bool operator==(const ReferenceTracker&) const = default;

 private:
  static constexpr int64_t kBlank = -1;    // a plane no frame has been decoded into
  static constexpr int64_t kUnknown = -2;  // lost with damaged bytes
  struct Planes {
    int64_t slot[4] = {kBlank, kBlank, kBlank, kBlank};
    int64_t free = kBlank;
    bool decoded = false;  // a payload was decoded (a repeat has a picture)
    void Apply(const FrameHeader& h, int64_t id);
    bool operator==(const Planes&) const = default;
  };

  Planes kept_, clean_, beforeKept_;
};

}  // namespace orvo::tool
