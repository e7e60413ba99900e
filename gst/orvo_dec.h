// SPDX-License-Identifier: BSD-2-Clause
// orvodec: orvo frames to I420, Y42B or GRAY8 pictures, at full or reduced size.
#pragma once

#include <gst/video/video.h>

G_BEGIN_DECLS
#define GST_TYPE_ORVO_DEC (gst_orvo_dec_get_type())
G_DECLARE_FINAL_TYPE(GstOrvoDec, gst_orvo_dec, GST, ORVO_DEC, GstVideoDecoder)
G_END_DECLS
