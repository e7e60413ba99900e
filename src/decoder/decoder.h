// SPDX-License-Identifier: BSD-2-Clause
// The decode driver: one frame into one picture (DLL_OrvoCodecDecode and
// DecodeEx).
#pragma once

#include <cstdint>

#include "context/codec_context.h"
#include "orvo/orvo.h"

namespace orvo {

// The output pixel format of DLL_OrvoCodecDecodeEx: a grey code is stored as
// it is, a code with chroma as format AND 0x70; any other is refused (0).
// The setting stays for every later call on the handle.
int32_t SetOutputFormat(CodecContext& c, uint32_t format);

// Checks that the frame belongs to the stream, reads its payload into the
// current plane, verifies the checksum and writes the picture (unless
// picture->planes[0] is null) at the requested output depth; the decoded
// plane becomes its slot's reference where the frame kind says so. Returns
// the payload bytes loaded (the reader's look-ahead word included), or 0
// (null arguments, a frame of no stream of this codec; ORVO_ERROR_WRONG_STREAM
// or ORVO_ERROR_CHECKSUM in c.error).
uint32_t Decode(CodecContext& c, const PictureDesc* picture, const uint8_t* frame, DecodeParams* params);

}  // namespace orvo
