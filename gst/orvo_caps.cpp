// SPDX-License-Identifier: BSD-2-Clause
// orvo streams in GStreamer caps.
#include "orvo_caps.h"

#include <cstring>

namespace {

// Maps between orvo::StreamDesc and GStreamer's caps and video info, in both directions. The
// helpers for rate, aspect and field order hold the defaults, and both the compressed caps and the
// raw output info take their values from them, so the two agree about a stream. The way back, from
// raw video to a StreamDesc, fills the same tags those helpers read. No state is kept between
// calls.
const char* ChromaFormat(uint32_t format) {
  if (orvo::IsGrey(format)) return "4:0:0";
  return orvo::Is420Output(format) ? "4:2:0" : "4:2:2";
}

}  // namespace

void orvo_stream_frame_rate(const orvo::StreamDesc& s, gint* num, gint* den) {
  // Both halves must be non-zero, or the pair is replaced as a whole: 30/0 gives 25/1, not 30/1.
  bool given = s.tags.rateNum && s.tags.rateDen;
  *num = given ? gint(s.tags.rateNum) : 25;
  *den = given ? gint(s.tags.rateDen) : 1;
}

void orvo_stream_pixel_aspect(const orvo::StreamDesc& s, gint* num, gint* den) {
  bool given = s.tags.aspectNum && s.tags.aspectDen;
  *num = given ? gint(s.tags.aspectNum) : 1;
  *den = given ? gint(s.tags.aspectDen) : 1;
}

// False for progressive streams too, so callers test s.interlaced first.
bool orvo_stream_bottom_first(const orvo::StreamDesc& s) { return s.tags.interlace == orvo::Interlace::kBottomFirst; }

bool orvo_same_stream(const FrameHeader& a, const FrameHeader& b) {
  // The picture kind is left out, so the intra and inter frames of a stream compare equal.
  // HandleFrame in orvodec reopens its codec on a mismatch, and would then wait for an intra
  // frame.
  constexpr uint32_t kStreamFlags = ORVO_FLAG_LEVELS_MASK | 0x8u | ORVO_FLAG_FORMAT_MASK | ORVO_FLAG_INTERLACED;
  return a.width == b.width && a.height == b.height && (a.flags & kStreamFlags) == (b.flags & kStreamFlags) &&
         std::memcmp(a.hostBytes, b.hostBytes, sizeof a.hostBytes) == 0;
}

GstCaps* orvo_caps_from_stream(const orvo::StreamDesc& s) {
  gint rateNum, rateDen, aspectNum, aspectDen;
  orvo_stream_frame_rate(s, &rateNum, &rateDen);
  orvo_stream_pixel_aspect(s, &aspectNum, &aspectDen);
  // The arguments are variadic: each value must have exactly the type named before it, hence the
  // gint casts, and a fraction takes two. orvodec's sink template accepts only parsed=true. The
  // caller owns the returned caps.
  GstCaps* caps = gst_caps_new_simple(
      kOrvoMediaType, "width", G_TYPE_INT, gint(s.width), "height", G_TYPE_INT, gint(s.height), "framerate",
      GST_TYPE_FRACTION, rateNum, rateDen, "pixel-aspect-ratio", GST_TYPE_FRACTION, aspectNum, aspectDen,
      "chroma-format", G_TYPE_STRING, ChromaFormat(s.format), "levels", G_TYPE_INT, gint(s.Levels()),
      "interlace-mode", G_TYPE_STRING, s.interlaced ? "interleaved" : "progressive", "parsed", G_TYPE_BOOLEAN, TRUE,
      nullptr);
  if (s.interlaced)
    gst_caps_set_simple(caps, "field-order", G_TYPE_STRING,
                        orvo_stream_bottom_first(s) ? "bottom-field-first" : "top-field-first", nullptr);
  return caps;
}

GstVideoFormat orvo_output_format(const orvo::StreamDesc& s) {
  if (orvo::IsGrey(s.format)) return GST_VIDEO_FORMAT_GRAY8;
  return orvo::Is420Output(s.format) ? GST_VIDEO_FORMAT_I420 : GST_VIDEO_FORMAT_Y42B;
}

void orvo_output_info(const orvo::StreamDesc& s, uint32_t depth, GstVideoInfo* info) {
  // This resets the whole info, so every field set below must come after it.
  gst_video_info_set_interlaced_format(
      info, orvo_output_format(s),
      s.interlaced ? GST_VIDEO_INTERLACE_MODE_INTERLEAVED : GST_VIDEO_INTERLACE_MODE_PROGRESSIVE, s.WidthAt(depth),
      s.HeightAt(depth));
  orvo_stream_frame_rate(s, &GST_VIDEO_INFO_FPS_N(info), &GST_VIDEO_INFO_FPS_D(info));
  orvo_stream_pixel_aspect(s, &GST_VIDEO_INFO_PAR_N(info), &GST_VIDEO_INFO_PAR_D(info));
  if (s.interlaced)
    GST_VIDEO_INFO_FIELD_ORDER(info) =
        orvo_stream_bottom_first(s) ? GST_VIDEO_FIELD_ORDER_BOTTOM_FIELD_FIRST : GST_VIDEO_FIELD_ORDER_TOP_FIELD_FIRST;
  switch (s.tags.chroma) {
    case orvo::Chroma::k420jpeg: GST_VIDEO_INFO_CHROMA_SITE(info) = GST_VIDEO_CHROMA_SITE_JPEG; break;
    case orvo::Chroma::k420mpeg2: GST_VIDEO_INFO_CHROMA_SITE(info) = GST_VIDEO_CHROMA_SITE_MPEG2; break;
    case orvo::Chroma::k420paldv: GST_VIDEO_INFO_CHROMA_SITE(info) = GST_VIDEO_CHROMA_SITE_DV; break;
    default: break;
  }
  // Only the range is replaced; matrix, transfer and primaries keep the defaults chosen by the
  // call above. Any other tag value leaves the range alone as well.
  if (s.tags.colorRange == 1) GST_VIDEO_INFO_COLORIMETRY(info).range = GST_VIDEO_COLOR_RANGE_16_235;
  if (s.tags.colorRange == 2) GST_VIDEO_INFO_COLORIMETRY(info).range = GST_VIDEO_COLOR_RANGE_0_255;
}

orvo::StreamDesc orvo_stream_from_video(const GstVideoInfo* info, const GstCaps* caps, guint levels) {
  const GstStructure* st = gst_caps_get_structure(caps, 0);
  orvo::StreamDesc s;
  s.width = guint(GST_VIDEO_INFO_WIDTH(info));
  s.height = guint(GST_VIDEO_INFO_HEIGHT(info));
  s.levels = levels;
  // Only interleaved counts as interlaced; any other interlace mode is described as progressive.
  s.interlaced = GST_VIDEO_INFO_INTERLACE_MODE(info) == GST_VIDEO_INTERLACE_MODE_INTERLEAVED;
  orvo::StreamTags& t = s.tags;
  if (GST_VIDEO_INFO_FPS_N(info) > 0 && GST_VIDEO_INFO_FPS_D(info) > 0)
    t.rateNum = guint(GST_VIDEO_INFO_FPS_N(info)), t.rateDen = guint(GST_VIDEO_INFO_FPS_D(info));
  // The info reads 1/1 when the caps give no aspect, so only the caps can tell a stated 1/1 from a
  // missing one.
  if (gst_structure_has_field(st, "pixel-aspect-ratio"))
    t.aspectNum = guint(GST_VIDEO_INFO_PAR_N(info)), t.aspectDen = guint(GST_VIDEO_INFO_PAR_D(info));
  switch (GST_VIDEO_INFO_FORMAT(info)) {
    case GST_VIDEO_FORMAT_Y42B:
      s.format = ORVO_FORMAT_422, t.chroma = orvo::Chroma::k422;
      break;
    case GST_VIDEO_FORMAT_GRAY8:
      s.format = ORVO_FORMAT_GREY, t.chroma = orvo::Chroma::kMono;
      break;
    // Any format other than Y42B and GRAY8 lands here and is described as 4:2:0.
    default: {
      s.format = ORVO_FORMAT_420, t.chroma = orvo::Chroma::k420;
      // From the caps' own text: the video info of I420 keeps its default siting.
      if (const gchar* text = gst_structure_get_string(st, "chroma-site")) {
        GstVideoChromaSite site = gst_video_chroma_site_from_string(text);
        if (site == GST_VIDEO_CHROMA_SITE_JPEG) t.chroma = orvo::Chroma::k420jpeg;
        if (site == GST_VIDEO_CHROMA_SITE_MPEG2) t.chroma = orvo::Chroma::k420mpeg2;
        if (site == GST_VIDEO_CHROMA_SITE_DV) t.chroma = orvo::Chroma::k420paldv;
      }
    }
  }
  // An unknown field order becomes top first, as orvo_stream_bottom_first would read it.
  if (!s.interlaced)
    t.interlace = orvo::Interlace::kProgressive;
  else
    t.interlace = GST_VIDEO_INFO_FIELD_ORDER(info) == GST_VIDEO_FIELD_ORDER_BOTTOM_FIELD_FIRST
                      ? orvo::Interlace::kBottomFirst
                      : orvo::Interlace::kTopFirst;
  // The info holds a default colorimetry even when the caps have none, so the field's presence is
  // tested first. The codes mirror orvo_output_info: 16-235 is stored as 1 and read back as
  // 16-235.
  if (gst_structure_has_field(st, "colorimetry")) {
    GstVideoColorRange range = GST_VIDEO_INFO_COLORIMETRY(info).range;
    t.colorRange = range == GST_VIDEO_COLOR_RANGE_16_235 ? 1 : range == GST_VIDEO_COLOR_RANGE_0_255 ? 2 : 0;
  }
  return s;
}
