// SPDX-License-Identifier: BSD-2-Clause
// The streaming inverse 5/3 transform: the coefficient plane unpacked and
// the picture rebuilt level by level, from the coarsest to the output level.
//
// Each call of a level unpacks a row group when it begins one, lifts four
// subband rows back horizontally and then vertically, and hands the four
// rebuilt rows to its finer neighbour's LowRing, or, at the output level,
// writes them to the host picture. Calls are pulled from the output level:
// before its call g each coarser level has made the call that supplies it
// (call c of a level feeds calls 2c-1 and 2c of its finer neighbour).
#pragma once

#include <cstdint>

#include "context/codec_context.h"
#include "format/frame_rules.h"
#include "orvo/orvo.h"

namespace orvo {

class InverseTransform {
 public:
  // Rebuilds c.frame.currentPlane into `picture` at the size of the level
  // outputDepth halvings from the finest (the full size when outputDepth is
  // levels or more), written in the layout of c.pixelFormat. finestShifted:
  // the finest level of a chain is stored one trit plane higher.
  InverseTransform(CodecContext& c, const PictureDesc& picture, uint32_t outputDepth, bool finestShifted);

  void Run();

  // Row group k of a level's areas into its staging (and, on the coarsest
  // level, the LL areas into its LowRing rows 4k .. 4k+3); a group past the
  // level's height gives zeros.
  void UnpackGroup(uint32_t levelIndex, int32_t k);

 private:
  void Step(uint32_t levelIndex);
  void RebuildRows(Level& level);
  void WriteHost(const Level& level, int16_t* const* rows);
  void PassToFiner(const Level& level, int16_t* const* rows);

  CodecContext& c_;
  const dsp::Kernels& kernels_;
  uint8_t* planes_[3];
  uint32_t outputLevel_;
  PictureLayout layout_;  // how the output level's rows are written
  bool finestShifted_;
};

void ReconstructPicture(CodecContext& c, const PictureDesc& picture, uint32_t outputDepth, bool finestShifted);

}  // namespace orvo
