// How a Y4M stream maps onto a codec stream and back: pixel format, coded
// size (a 4:2:0 picture of odd height is coded one line higher, the last
// luma line repeated, because the codec's 4:2:0 layout has h / 2 chroma
// lines and Y4M's has (h + 1) / 2), the opening header and the tags carried
// in the host bytes.
#pragma once

#include <cstdint>

#include "orvo/orvo.hpp"
#include "stream_tags.h"
#include "y4m.h"

namespace orvo::tool {

// Default wavelet levels: the most (up to 6) that keep the coarsest level at
// least 16 pixels in both directions; 1 for smaller pictures. 640x480 gets 5,
// 1280x720 and 1920x1080 get 6.
uint32_t DefaultLevels(uint32_t width, uint32_t height);

// The codec's pixel format of a Y4M stream: 0x00, 0x10 or 0x20.
uint32_t CodecFormatOf(const Y4mHeader& y);

// The byte budget the encoder gives a frame of width x height.
uint64_t FrameBudget(uint32_t width, uint32_t height);

// The opening header for encoding y with levels (throws ToolError when the
// picture is too large for the codec); tags are packed into the host bytes.
FrameHeader OpeningHeaderFor(const Y4mHeader& y, uint32_t levels);

// The picture a stream holds, from its first frame's header.
struct StreamPicture {
  FrameHeader header;
  StreamTags tags;
  Geometry geometry;               // coded
  uint32_t width = 0, height = 0;  // true picture size
  static StreamPicture FromHeader(const FrameHeader& h);
  // True size at an output depth.
  uint32_t WidthAt(uint32_t depth) const;
  uint32_t HeightAt(uint32_t depth) const;
  double Pixels() const { return double(width) * height; }
};

// The Y4M header of a decode of s at depth into an output pixel format.
Y4mHeader Y4mHeaderFor(const StreamPicture& s, uint32_t outputFormat, uint32_t depth);

// Chroma plane size of a Y4M header as the pair (columns, lines).
inline uint32_t Y4mChromaWidth(const Y4mHeader& y) { return y.ChromaWidth(); }

const char* FormatName(uint32_t codecFormat);

}  // namespace orvo::tool
