// SPDX-License-Identifier: BSD-2-Clause
// How a Y4M stream maps onto a codec stream and back: the pixel format, the
// stream description (with the tags carried in the host bytes), the planes
// of a Y4M frame and the Y4M header of a decoded stream.
#pragma once

#include <cstdint>
#include <vector>

#include "orvo/orvo.hpp"
#include "y4m.h"

namespace orvo::tool {

// The codec's pixel format of a Y4M stream: 0x00, 0x10 or 0x20.
uint32_t CodecFormatOf(const Y4mHeader& y);

// The opening header for encoding y with levels (0: the default); throws
// ToolError when the picture is too large for the codec.
FrameHeader OpeningHeaderFor(const Y4mHeader& y, uint32_t levels);

// The planes of a Y4M frame of y (Y, then U and V, no padding).
Picture Y4mPicture(std::vector<uint8_t>& frame, const Y4mHeader& y);

// The picture a stream holds, from its first frame's header.
struct StreamPicture {
  FrameHeader header;
  StreamDesc stream;  // the picture's own size and the host bytes' tags
  Geometry geometry;  // coded
  static StreamPicture FromHeader(const FrameHeader& h);
  double Pixels() const { return double(stream.width) * stream.height; }
};

// The Y4M header of a decode of s at depth into an output pixel format.
Y4mHeader Y4mHeaderFor(const StreamPicture& s, uint32_t outputFormat, uint32_t depth);

const char* FormatName(uint32_t codecFormat);

}  // namespace orvo::tool
