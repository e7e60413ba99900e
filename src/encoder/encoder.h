// SPDX-License-Identifier: BSD-2-Clause
// The encode driver: one picture into one frame (DLL_OrvoCodecEncode).
#pragma once

#include <cstdint>

#include "context/codec_context.h"
#include "orvo/orvo.h"

namespace orvo {

// Checks the buffer against the capacity given at open, writes the codec's
// header fields, transforms and packs the picture, writes the payload within
// the byte budget and makes the coded plane its slot's reference where the
// frame kind says so. Returns the frame's totalSize, or 0 (null arguments;
// or ORVO_ERROR_CAPACITY in c.error).
uint32_t Encode(CodecContext& c, const PictureDesc* picture, uint8_t* frame, EncodeParams* params);

}  // namespace orvo
