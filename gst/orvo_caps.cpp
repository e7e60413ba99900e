// Caps of orvo streams.
#include "orvo_caps.h"

#include <cstring>

#include "orvo/orvo.hpp"

namespace {

using Description = OrvoStream;
}  // namespace

OrvoStream orvo_stream_of(const FrameHeader& h) {
  Description d;
  orvo::Geometry g = orvo::Geometry::FromHeader(h);
  d.width = g.width, d.height = g.height, d.levels = g.levels, d.format = g.format, d.interlaced = g.interlaced;
  const uint8_t* b = h.hostBytes;
  if ((b[9] & 15u) == 1) {
    uint32_t rn = b[0] | b[1] << 8, rd = b[2] | b[3] << 8, an = b[4] | b[5] << 8, ad = b[6] | b[7] << 8;
    if (rn && rd) d.rateNum = rn, d.rateDen = rd;
    if (an && ad) d.aspectNum = an, d.aspectDen = ad;
    if ((b[8] & 0x40) && d.height > 1) d.height -= 1;
    if ((b[8] & 0x80) && d.width > 1) d.width -= 1;
    d.bottomFirst = ((b[8] >> 3) & 7u) == 3;
  }
  return d;
}

namespace {

const char* ChromaFormat(uint32_t format) {
  if (orvo::IsGrey(format)) return "4:0:0";
  return orvo::Is420Output(format) ? "4:2:0" : "4:2:2";
}

}  // namespace

GstCaps* orvo_caps_from_header(const FrameHeader& header) {
  Description d = orvo_stream_of(header);
  GstCaps* caps = gst_caps_new_simple(
      kOrvoMediaType, "width", G_TYPE_INT, gint(d.width), "height", G_TYPE_INT, gint(d.height), "framerate",
      GST_TYPE_FRACTION, gint(d.rateNum), gint(d.rateDen), "pixel-aspect-ratio", GST_TYPE_FRACTION, gint(d.aspectNum),
      gint(d.aspectDen), "chroma-format", G_TYPE_STRING, ChromaFormat(d.format), "levels", G_TYPE_INT, gint(d.levels),
      "interlace-mode", G_TYPE_STRING, d.interlaced ? "interleaved" : "progressive", "parsed", G_TYPE_BOOLEAN, TRUE,
      nullptr);
  if (d.interlaced)
    gst_caps_set_simple(caps, "field-order", G_TYPE_STRING, d.bottomFirst ? "bottom-field-first" : "top-field-first",
                        nullptr);
  return caps;
}

bool orvo_same_stream(const FrameHeader& a, const FrameHeader& b) {
  constexpr uint32_t kStreamFlags = ORVO_FLAG_LEVELS_MASK | ORVO_FLAG_FORMAT_MASK | ORVO_FLAG_INTERLACED | 0x8u;
  return a.width == b.width && a.height == b.height && (a.flags & kStreamFlags) == (b.flags & kStreamFlags) &&
         std::memcmp(a.hostBytes, b.hostBytes, sizeof a.hostBytes) == 0;
}
