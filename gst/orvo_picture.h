// SPDX-License-Identifier: BSD-2-Clause
// A mapped GStreamer picture as the planes of an orvo::Picture: each plane
// from its first byte to the last pixel of its last line, at its stride.
#pragma once

#include <gst/video/video.h>

#include <span>

#include "orvo/orvo.hpp"

inline orvo::Picture orvo_picture_of(GstVideoFrame* frame) {
  auto plane = [frame](guint p) {
    gsize bytes = gsize(GST_VIDEO_FRAME_PLANE_STRIDE(frame, p)) * gsize(GST_VIDEO_FRAME_COMP_HEIGHT(frame, p) - 1) +
                  gsize(GST_VIDEO_FRAME_COMP_WIDTH(frame, p));
    return std::span<uint8_t>(static_cast<uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(frame, p)), bytes);
  };
  orvo::Picture picture;
  picture.y = plane(0);
  picture.lumaPitch = size_t(GST_VIDEO_FRAME_PLANE_STRIDE(frame, 0));
  if (GST_VIDEO_FRAME_N_PLANES(frame) == 3) {
    // One pitch serves both chroma planes, as in every layout of I420 and Y42B.
    g_assert(GST_VIDEO_FRAME_PLANE_STRIDE(frame, 1) == GST_VIDEO_FRAME_PLANE_STRIDE(frame, 2));
    picture.u = plane(1);
    picture.v = plane(2);
    picture.chromaPitch = size_t(GST_VIDEO_FRAME_PLANE_STRIDE(frame, 1));
  }
  return picture;
}
