// SPDX-License-Identifier: BSD-2-Clause
// How an orvo stream is described in GStreamer: video/x-orvo caps made from a
// stream's description (orvoparse from its frames' headers, orvoenc from the
// stream it opens, so both say the same of the same stream), the raw video
// caps orvodec writes, and the stream orvoenc makes of raw video caps, with
// the host bytes `orvo encode` writes for the same pictures.
#pragma once

#include <gst/video/video.h>

#include "orvo/orvo.hpp"

inline constexpr const char* kOrvoMediaType = "video/x-orvo";

// The frame rate and pixel aspect the host bytes carry; 25/1 and 1/1 where
// they carry none, as `orvo decode` writes them.
void orvo_stream_frame_rate(const orvo::StreamDesc& s, gint* num, gint* den);
void orvo_stream_pixel_aspect(const orvo::StreamDesc& s, gint* num, gint* den);
// Field order of an interlaced stream: bottom first only where the host bytes
// say so (`It` is the tool's default).
bool orvo_stream_bottom_first(const orvo::StreamDesc& s);

// Whether frames with these headers are of one stream: one decoding handle
// takes both (size, levels, format, interlace and bit 3 of the flags) and
// one set of caps describes both (the host bytes).
bool orvo_same_stream(const FrameHeader& a, const FrameHeader& b);

// video/x-orvo with the picture's own size (the coded size less the line or
// column the host bytes say was added), frame rate, pixel-aspect-ratio,
// chroma-format ("4:2:0", "4:2:2" or "4:0:0", as decoded), levels,
// interlace-mode and, for interlaced streams, field-order; parsed=true.
GstCaps* orvo_caps_from_stream(const orvo::StreamDesc& s);

// The raw video orvodec writes of stream s at an output depth: I420, Y42B or
// GRAY8 as decoded, rate, aspect, interlace, field order, chroma siting and
// colour range as the host bytes say.
void orvo_output_info(const orvo::StreamDesc& s, uint32_t depth, GstVideoInfo* info);
GstVideoFormat orvo_output_format(const orvo::StreamDesc& s);

// The stream orvoenc codes for raw video of info (its caps in caps): the
// host bytes those `orvo encode` writes for the Y4M stream of the same
// pictures: F from the frame rate (none for 0/1), A from pixel-aspect-ratio,
// C from the format and, for I420, chroma-site (420jpeg, 420mpeg2, 420paldv;
// plain 420 without one), I from the interlace mode and field order
// (p, t or b), XCOLORRANGE from the colorimetry's range where the caps give
// colorimetry. levels 0 takes the tool's default.
orvo::StreamDesc orvo_stream_from_video(const GstVideoInfo* info, const GstCaps* caps, guint levels);
