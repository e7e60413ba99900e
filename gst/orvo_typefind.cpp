// SPDX-License-Identifier: BSD-2-Clause
// An .orvo file is frames back to back, each starting with its 52-byte header:
// marker 0xFFFFFFFF, checkByte of at least 36, version code 0x71 and, at
// byte 36, the magic of a coded frame. A second header right behind the first
// frame makes the guess certain.
#include "orvo_typefind.h"

#include "orvo/orvo.hpp"
#include "orvo_caps.h"

namespace {

void FindOrvo(GstTypeFind* tf, gpointer) {
  const guint8* head = gst_type_find_peek(tf, 0, ORVO_HEADER_BYTES);
  if (!head || !orvo::LooksLikeFrameHeader(std::span(head, ORVO_HEADER_BYTES))) return;
  guint32 total = orvo::detail::Load32(head + 4);
  if (total < ORVO_HEADER_BYTES) return;
  guint probability = GST_TYPE_FIND_LIKELY;
  if (const guint8* next = gst_type_find_peek(tf, total, ORVO_HEADER_BYTES); next && orvo::LooksLikeFrameHeader(std::span(next, ORVO_HEADER_BYTES)))
    probability = GST_TYPE_FIND_MAXIMUM;
  else if (gst_type_find_get_length(tf) == total)  // a stream of one frame
    probability = GST_TYPE_FIND_NEARLY_CERTAIN;
  GstCaps* caps = gst_caps_new_empty_simple(kOrvoMediaType);
  gst_type_find_suggest(tf, probability, caps);
  gst_caps_unref(caps);
}

}  // namespace

gboolean orvo_typefind_register(GstPlugin* plugin) {
  GstCaps* caps = gst_caps_new_empty_simple(kOrvoMediaType);
  gboolean ok = gst_type_find_register(plugin, kOrvoMediaType, GST_RANK_PRIMARY, FindOrvo, "orvo", caps, nullptr,
                                       nullptr);
  gst_caps_unref(caps);
  return ok;
}
