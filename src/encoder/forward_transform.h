// SPDX-License-Identifier: BSD-2-Clause
// The streaming forward 5/3 transform of one picture through every level,
// and the packing of each finished row group into trit planes.
//
// Each level turns four input rows per call into two rows of each subband:
// the finest level reads the host picture through its input converter (which
// lifts vertically on the way), every coarser level lifts the LL rows of its
// finer neighbour, which keeps them in its eight-row LowRing. Calls run from
// the finest level up: a coarser level makes one call after every second
// call of its finer neighbour, when the LL rows it needs are there.
#pragma once

#include <cstdint>

#include "context/codec_context.h"
#include "format/frame_rules.h"
#include "orvo/orvo.h"

namespace orvo {

class ForwardTransform {
 public:
  // Resets every level for a new picture, read in the layout of
  // c.pixelFormat and packed into c.frame.currentPlane.
  ForwardTransform(CodecContext& c, const PictureDesc& picture);

  // Every call of every level in schedule order. Returns the trit planes in
  // use (bit p: some category of some level uses plane p) and leaves every
  // level's planeCategories set. after(levelIndex) follows every call.
  template <class AfterCall>
  uint32_t Run(AfterCall after) {
    // The coarsest counter runs from 0 to ceil(h / 4): every group is packed
    // once. Each finer level makes twice the calls of its coarser neighbour.
    const uint32_t finest = c_.levels - 1;
    const uint64_t coarsestCalls = 1 + uint64_t(((c_.Coarsest().height + 3) >> 1) & ~1u) / 2;
    for (uint64_t f = 0; f < coarsestCalls << finest; ++f) {
      // Call f of the finest level; after an odd call of a level, its
      // coarser neighbour makes a call of its own, and so on up.
      uint32_t i = finest;
      uint64_t call = f;
      Step(i);
      after(i);
      while (i > 0 && (call & 1) != 0) {
        call >>= 1;
        Step(--i);
        after(i);
      }
    }
    return CollectPlaneMasks();
  }
  uint32_t Run() {
    return Run([](uint32_t) {});
  }

  // One call of level `levelIndex`: the vertical stage (input conversion or
  // lifting of the finer level's LL rows), the horizontal stage, and the
  // packing of the row group the call completes.
  void Step(uint32_t levelIndex);

  // The finest level's input conversion of call a alone: its working rows
  // 1 to 4 receive low(4a-2), high(4a-1), low(4a), high(4a+1).
  void ConvertFinest(int32_t call);

 private:
  uint32_t CollectPlaneMasks();
  void LiftRowGroup(Level& level);
  void PackRowGroup(Level& level, int32_t k);
  void StoreReducedLuma(const Level& level, int32_t k);

  CodecContext& c_;
  const dsp::Kernels& kernels_;
  const uint8_t* planes_[3];
  PictureLayout layout_;
  decltype(dsp::Kernels::convert422) convert_ = nullptr;  // the input converter of layout_
};

// The picture line that position p of the finest level's input sequence
// reads in a picture of h lines: the position reflected symmetrically at the
// top and at the picture height, then taken in field order.
uint32_t InputLineOfPosition(int64_t p, uint32_t h, bool interlaced);

// ForwardTransform(c, picture).Run().
uint32_t TransformPicture(CodecContext& c, const PictureDesc& picture);

}  // namespace orvo
