// SPDX-License-Identifier: BSD-2-Clause
// orvoparse: cuts a .orvo byte stream into frames by their headers' totalSize,
// describes the stream in caps (new caps when a header describes another
// stream), flags inter frames as delta units and, at the end of the stream,
// hands on a last frame that is cut short with the bytes that are there (the
// decoder decodes it as the truncated frame it is). Bytes that are not frames
// are skipped up to the next frame header, with a warning. When upstream can
// be read at any offset, the headers of the whole stream are read once at the
// start, for the exact duration and an index of its intra frames.
#include "orvo_parse.h"

#include "orvo/orvo.hpp"
#include "orvo_caps.h"

GST_DEBUG_CATEGORY_STATIC(orvo_parse_debug);
#define GST_CAT_DEFAULT orvo_parse_debug

struct _GstOrvoParse {
  GstBaseParse parent;
  gboolean haveStream;   // stream is the header of the caps last set
  FrameHeader stream;
  guint64 skipped;       // bytes skipped since the last frame
  gboolean scanned;      // the stream's headers were read for duration and index
};

G_DEFINE_TYPE(GstOrvoParse, gst_orvo_parse, GST_TYPE_BASE_PARSE)

namespace {

GstStaticPadTemplate kSinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-orvo"));
GstStaticPadTemplate kSrcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-orvo, parsed = (boolean) true"));

// Where in data (size bytes) the next frame header may start: the first
// offset from 1 that holds one, or, among the last 51 bytes, that starts
// like the marker (the rest of its header is still to come).
gsize NextHeader(const guint8* data, gsize size) {
  for (gsize i = 1; i < size; ++i) {
    if (data[i] != 0xFF) continue;
    if (size - i < ORVO_HEADER_BYTES) {
      gsize n = size - i < 4 ? size - i : 4;
      bool marker = true;
      for (gsize k = 0; k < n; ++k) marker = marker && data[i + k] == 0xFF;
      if (marker) return i;
    } else if (orvo::LooksLikeFrameHeader(std::span(data + i, ORVO_HEADER_BYTES))) {
      return i;
    }
  }
  return size;
}

// The duration of frame count frames at the stream's rate.
GstClockTime FramesToTime(guint64 frames, gint rateNum, gint rateDen) {
  return gst_util_uint64_scale(frames, GST_SECOND * guint64(rateDen), guint64(rateNum));
}

// Reads the header of every frame through upstream's random access: the
// duration of the whole stream, and an index entry for every intra frame.
void ScanStream(GstOrvoParse* self, gint rateNum, gint rateDen) {
  GstBaseParse* parse = GST_BASE_PARSE(self);
  GstPad* sink = GST_BASE_PARSE_SINK_PAD(parse);
  gint64 upstreamBytes = 0;
  if (GST_PAD_MODE(sink) != GST_PAD_MODE_PULL || !gst_pad_peer_query_duration(sink, GST_FORMAT_BYTES, &upstreamBytes))
    return;
  guint64 offset = 0, frames = 0;
  while (offset + ORVO_HEADER_BYTES <= guint64(upstreamBytes)) {
    GstBuffer* buffer = nullptr;
    if (gst_pad_pull_range(sink, offset, ORVO_HEADER_BYTES, &buffer) != GST_FLOW_OK) break;
    guint8 bytes[ORVO_HEADER_BYTES];
    gsize got = gst_buffer_extract(buffer, 0, bytes, sizeof bytes);
    gst_buffer_unref(buffer);
    if (got < ORVO_HEADER_BYTES || !orvo::LooksLikeFrameHeader(bytes)) break;
    FrameHeader h = *orvo::ReadHeader(bytes);
    if (h.totalSize < ORVO_HEADER_BYTES || h.totalSize > orvo::FrameSizeLimit(h)) break;
    if (!orvo::IsInterFrame(h)) gst_base_parse_add_index_entry(parse, offset, FramesToTime(frames, rateNum, rateDen), TRUE, FALSE);
    ++frames;
    offset += h.totalSize;
  }
  GST_DEBUG_OBJECT(self, "%" G_GUINT64_FORMAT " frames in %" G_GUINT64_FORMAT " bytes", frames, offset);
  if (frames) gst_base_parse_set_duration(parse, GST_FORMAT_TIME, gint64(FramesToTime(frames, rateNum, rateDen)), 0);
}

gboolean Start(GstBaseParse* parse) {
  GstOrvoParse* self = GST_ORVO_PARSE(parse);
  self->haveStream = FALSE;
  self->skipped = 0;
  self->scanned = FALSE;
  gst_base_parse_set_min_frame_size(parse, ORVO_HEADER_BYTES);
  return TRUE;
}

// New caps for the stream of header h; the frame rate times the frames.
void SetStream(GstOrvoParse* self, const FrameHeader& h) {
  GstBaseParse* parse = GST_BASE_PARSE(self);
  const orvo::StreamDesc stream = orvo::StreamDesc::FromHeader(h);
  GstCaps* caps = orvo_caps_from_stream(stream);
  GST_DEBUG_OBJECT(self, "stream caps %" GST_PTR_FORMAT, caps);
  gint rateNum, rateDen;
  orvo_stream_frame_rate(stream, &rateNum, &rateDen);
  gst_pad_set_caps(GST_BASE_PARSE_SRC_PAD(parse), caps);
  gst_caps_unref(caps);
  gst_base_parse_set_frame_rate(parse, guint(rateNum), guint(rateDen), 0, 0);
  if (!self->scanned) {
    self->scanned = TRUE;
    ScanStream(self, rateNum, rateDen);
  }
  self->stream = h;
  self->haveStream = TRUE;
}

GstFlowReturn HandleFrame(GstBaseParse* parse, GstBaseParseFrame* frame, gint* skipsize) {
  GstOrvoParse* self = GST_ORVO_PARSE(parse);
  GstMapInfo map;
  if (!gst_buffer_map(frame->buffer, &map, GST_MAP_READ)) return GST_FLOW_ERROR;
  const gsize size = map.size;
  const bool draining = GST_BASE_PARSE_DRAINING(parse);
  gsize frameBytes = 0;
  FrameHeader h{};
  if (size < ORVO_HEADER_BYTES) {
    // Only when draining: the end of the stream holds no whole header.
    GST_ELEMENT_WARNING(self, STREAM, DECODE, ("Bytes at the end of the stream ignored"),
                        ("%" G_GSIZE_FORMAT " bytes at the end are not a whole frame header", size));
    *skipsize = gint(size);
  } else if (!orvo::LooksLikeFrameHeader(std::span(map.data, size))) {
    *skipsize = gint(NextHeader(map.data, size));
  } else {
    h = *orvo::ReadHeader(std::span<const uint8_t>(map.data, ORVO_HEADER_BYTES));
    if (h.totalSize < ORVO_HEADER_BYTES || h.totalSize > orvo::FrameSizeLimit(h) || h.width == 0 || h.height == 0) {
      GST_DEBUG_OBJECT(self, "implausible frame header (size %u, %ux%u): skipped", h.totalSize, h.width, h.height);
      *skipsize = gint(NextHeader(map.data, size));
    } else if (size >= h.totalSize) {
      frameBytes = h.totalSize;
    } else if (draining) {
      GST_DEBUG_OBJECT(self, "last frame cut short: %" G_GSIZE_FORMAT " of %u bytes", size, h.totalSize);
      frameBytes = size;
    } else {
      gst_base_parse_set_min_frame_size(parse, h.totalSize);  // wait for the whole frame
    }
  }
  gst_buffer_unmap(frame->buffer, &map);
  if (*skipsize > 0) {
    self->skipped += guint64(*skipsize);
    return GST_FLOW_OK;
  }
  if (frameBytes == 0) return GST_FLOW_OK;

  gst_base_parse_set_min_frame_size(parse, ORVO_HEADER_BYTES);
  if (self->skipped) {
    GST_ELEMENT_WARNING(self, STREAM, DECODE, ("Bytes that are not orvo frames skipped"),
                        ("%" G_GUINT64_FORMAT " bytes before this frame", self->skipped));
    self->skipped = 0;
  }
  if (!self->haveStream || !orvo_same_stream(self->stream, h)) SetStream(self, h);
  if (orvo::IsInterFrame(h))
    GST_BUFFER_FLAG_SET(frame->buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  else
    GST_BUFFER_FLAG_UNSET(frame->buffer, GST_BUFFER_FLAG_DELTA_UNIT);
  return gst_base_parse_finish_frame(parse, frame, gint(frameBytes));
}

}  // namespace

static void gst_orvo_parse_class_init(GstOrvoParseClass* klass) {
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  GstBaseParseClass* base = GST_BASE_PARSE_CLASS(klass);
  GST_DEBUG_CATEGORY_INIT(orvo_parse_debug, "orvoparse", 0, "orvo stream parser");
  gst_element_class_add_static_pad_template(element, &kSinkTemplate);
  gst_element_class_add_static_pad_template(element, &kSrcTemplate);
  gst_element_class_set_static_metadata(element, "orvo stream parser", "Codec/Parser/Video",
                                        "Cuts a .orvo stream into frames and describes it in caps", "orvo");
  base->start = Start;
  base->handle_frame = HandleFrame;
}

static void gst_orvo_parse_init(GstOrvoParse* self) {
  GST_PAD_SET_ACCEPT_INTERSECT(GST_BASE_PARSE_SINK_PAD(self));
  GST_PAD_SET_ACCEPT_TEMPLATE(GST_BASE_PARSE_SINK_PAD(self));
}
