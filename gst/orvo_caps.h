// The caps of an orvo stream, made from a frame header: orvoparse and orvoenc
// describe their output with them, so both say the same of the same stream.
#pragma once

#include <gst/gst.h>

#include "orvo/orvo.h"

inline constexpr const char* kOrvoMediaType = "video/x-orvo";

// TODO(wrapper): the wrapper's stream description.
struct OrvoStream {
  uint32_t width = 0, height = 0, levels = 1, format = 0;
  uint32_t rateNum = 25, rateDen = 1, aspectNum = 1, aspectDen = 1;
  bool interlaced = false, bottomFirst = false;
  uint32_t WidthAt(uint32_t depth) const {
    uint32_t w = width;
    for (uint32_t d = depth < levels ? depth : 0; d > 0; --d) w = (w + 1) / 2;
    return w;
  }
  uint32_t HeightAt(uint32_t depth) const {
    uint32_t h = height;
    for (uint32_t d = depth < levels ? depth : 0; d > 0; --d) h = (h + 1) / 2;
    return h;
  }
};
OrvoStream orvo_stream_of(const FrameHeader& h);

// video/x-orvo with the picture size (the odd-size line or column the coded
// size carries removed), the frame rate and pixel aspect of the host bytes
// (25/1 and 1/1 where they carry none), chroma-format ("4:2:0", "4:2:2" or
// "4:0:0", as decoded), levels, interlace-mode and, for interlaced streams,
// field-order; parsed=true.
GstCaps* orvo_caps_from_header(const FrameHeader& header);

// Whether frames with these headers belong to streams of the same caps.
bool orvo_same_stream(const FrameHeader& a, const FrameHeader& b);
