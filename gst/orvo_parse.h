// SPDX-License-Identifier: BSD-2-Clause
// orvoparse: frames of a .orvo byte stream, each of its header's totalSize.
#pragma once

#include <gst/base/gstbaseparse.h>

G_BEGIN_DECLS
#define GST_TYPE_ORVO_PARSE (gst_orvo_parse_get_type())
G_DECLARE_FINAL_TYPE(GstOrvoParse, gst_orvo_parse, GST, ORVO_PARSE, GstBaseParse)
G_END_DECLS
