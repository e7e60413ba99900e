/*
 * Chooses the kernels and row converters that each level will use for encoding or decoding, and
 * resets its row counter. Each call serves its own level and then recurses into the finer one, so
 * a call on the coarsest covers the chain.
 */
#include "decoder/output_converters.h"
#include "encoder/row_converters.h"
#include "handle/level.h"

namespace orvo {

int32_t TCom3::SetupEncode(const PictureDesc* picture, int32_t unused) {
  rowCounter = -1;
  for (auto& m : categoryMasks) m = 0;
  packKernel = levelIndex == 0 ? &TCom3::PackCoarsestGroup : &TCom3::PackGroup;
  rowConverter = ConvertFromLowRing;
  if (!next) {
    uint32_t format = owner->pixelFormat;
    if (format & 0x20u)
      rowConverter = ConvertGrey;
    else if ((format & 0x70u) == 0x10u)
      rowConverter = ConvertPlanar420;
    else
      rowConverter = ConvertPlanar422;
  }
  if (next) next->SetupEncode(picture, unused);
  return 1;
}

int32_t TCom3::SetupDecode(const PictureDesc* picture) {
  rowCounter = 0;
  unpackKernel = levelIndex == 0 ? &TCom3::UnpackCoarsestGroup : &TCom3::UnpackGroup;
  outputConverter = PassToFinerLevel;
  // The finest level gets a picture converter even when outputDepth names a coarser one. With
  // outputDepth 1, depths 1 and 0 get one and depth 2 keeps PassToFinerLevel.
  if (!next || levelDepth == owner->outputDepth) {
    uint32_t format = owner->pixelFormat;
    if (format & 0x20u)
      outputConverter = OutputGrey;
    else if ((format & 0x70u) == 0x00u)
      outputConverter = OutputPlanar422;
    else
      outputConverter = OutputPlanar420;
  }
  if (next) next->SetupDecode(picture);
  return 1;
}

}  // namespace orvo
