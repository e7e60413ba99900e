// SPDX-License-Identifier: BSD-2-Clause
// orvoenc: I420, Y42B or GRAY8 pictures to orvo frames.
#pragma once

#include <gst/video/video.h>

G_BEGIN_DECLS
#define GST_TYPE_ORVO_ENC (gst_orvo_enc_get_type())
G_DECLARE_FINAL_TYPE(GstOrvoEnc, gst_orvo_enc, GST, ORVO_ENC, GstVideoEncoder)
G_END_DECLS
