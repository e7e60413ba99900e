// SPDX-License-Identifier: BSD-2-Clause
// orvodec: decodes orvo frames into I420, Y42B or GRAY8 pictures as coded,
// at full size or halved `depth` times (the codec stops at a coarser level,
// so a reduced size costs less than a full one). depth -1 ("auto") takes the
// largest size that downstream accepts. Every frame is decoded as `orvo
// decode --keep-going` decodes it: a frame cut short is decoded as the
// truncated frame it is; a damaged frame is dropped with a warning, and when
// it would have replaced a reference, decoding goes on with the next intra
// frame.
#include "orvo_dec.h"

#include <algorithm>
#include <atomic>
#include <optional>
#include <string>
#include <vector>

#include "orvo/orvo.hpp"
#include "orvo_caps.h"
#include "orvo_picture.h"

GST_DEBUG_CATEGORY_STATIC(orvo_dec_debug);
#define GST_CAT_DEFAULT orvo_dec_debug

namespace {

constexpr gint kDepthAuto = -1;
constexpr gint kMaxDepth = 6;  // seven levels at most

// What the element keeps between frames (built in instance init, so that
// C++ members get their constructors).
struct DecoderState {
  std::optional<orvo::Decoder> codec;
  FrameHeader opening{};         // the header the handle was opened with
  std::vector<uint8_t> mended;   // a cut frame made whole
  uint32_t depth = 0;     // depth of the output state
  bool negotiated = false;
  bool needIntra = true;
  GstVideoCodecState* input = nullptr;
};

}  // namespace

struct _GstOrvoDec {
  GstVideoDecoder parent;
  std::atomic<gint> requestedDepth;  // the property
  DecoderState* st;
};

G_DEFINE_TYPE(GstOrvoDec, gst_orvo_dec, GST_TYPE_VIDEO_DECODER)

namespace {

enum { PROP_0, PROP_DEPTH };

GstStaticPadTemplate kSinkTemplate =
    GST_STATIC_PAD_TEMPLATE("sink", GST_PAD_SINK, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-orvo, parsed = (boolean) true"));
GstStaticPadTemplate kSrcTemplate = GST_STATIC_PAD_TEMPLATE(
    "src", GST_PAD_SRC, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format = (string) { I420, Y42B, GRAY8 }, width = (int) [ 1, 65535 ], "
                    "height = (int) [ 1, 65535 ], framerate = (fraction) [ 0/1, MAX ]"));

// The depth to decode at: the property clamped to the stream's levels, or
// for "auto" the smallest depth (largest picture) whose size downstream takes.
uint32_t ChooseDepth(GstOrvoDec* self) {
  const orvo::StreamDesc& stream = self->st->codec->stream();
  const uint32_t levels = stream.Levels();
  gint requested = self->requestedDepth.load();
  if (requested != kDepthAuto) return std::min(uint32_t(requested), levels - 1);
  GstPad* src = GST_VIDEO_DECODER_SRC_PAD(self);
  GstCaps* peer = gst_pad_peer_query_caps(src, nullptr);
  uint32_t chosen = 0;
  for (uint32_t d = 0; d < levels; ++d) {
    GstCaps* candidate =
        gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING,
                            gst_video_format_to_string(orvo_output_format(stream)), "width", G_TYPE_INT,
                            gint(stream.WidthAt(d)), "height", G_TYPE_INT, gint(stream.HeightAt(d)), nullptr);
    bool accepted = gst_caps_can_intersect(peer, candidate);
    gst_caps_unref(candidate);
    if (accepted) {
      chosen = d;
      break;
    }
  }
  gst_caps_unref(peer);
  return chosen;
}

// Sets the output state for the depth chosen now.
gboolean Negotiate(GstVideoDecoder* dec) {
  GstOrvoDec* self = GST_ORVO_DEC(dec);
  DecoderState& st = *self->st;
  if (st.codec) {
    uint32_t depth = ChooseDepth(self);
    if (!st.negotiated || depth != st.depth) {
      GstVideoCodecState* out = gst_video_decoder_set_output_state(dec, GST_VIDEO_FORMAT_I420, 1, 1, st.input);
      orvo_output_info(st.codec->stream(), depth, &out->info);
      gst_video_codec_state_unref(out);
      GST_DEBUG_OBJECT(self, "output at depth %u: %ux%u", depth, st.codec->stream().WidthAt(depth),
                       st.codec->stream().HeightAt(depth));
      st.depth = depth;
      st.negotiated = true;
    }
  }
  return GST_VIDEO_DECODER_CLASS(gst_orvo_dec_parent_class)->negotiate(dec);
}

// Upstream may send any size: the output size is chosen here, so downstream's
// size must not be proxied to the parser.
GstCaps* GetCaps(GstVideoDecoder* dec, GstCaps* filter) {
  GstCaps* caps = gst_pad_get_pad_template_caps(GST_VIDEO_DECODER_SINK_PAD(dec));
  if (filter) {
    GstCaps* both = gst_caps_intersect_full(filter, caps, GST_CAPS_INTERSECT_FIRST);
    gst_caps_unref(caps);
    caps = both;
  }
  return caps;
}

void CloseCodec(DecoderState& st) {
  st.codec.reset();
  st.negotiated = false;
  st.needIntra = true;
}

// Opens the handle for the stream of header h.
bool OpenCodec(GstOrvoDec* self, const FrameHeader& h) {
  DecoderState& st = *self->st;
  CloseCodec(st);
  orvo::Result<orvo::Decoder> codec = orvo::Decoder::Open(h);
  if (!codec) {
    GST_ELEMENT_ERROR(self, STREAM, DECODE, ("Cannot decode this orvo stream"), ("%s", codec.error().message.c_str()));
    return false;
  }
  st.codec.emplace(std::move(*codec));
  st.opening = h;
  return true;
}

gboolean Start(GstVideoDecoder* dec) {
  CloseCodec(*GST_ORVO_DEC(dec)->st);
  return TRUE;
}

gboolean Stop(GstVideoDecoder* dec) {
  DecoderState& st = *GST_ORVO_DEC(dec)->st;
  CloseCodec(st);
  g_clear_pointer(&st.input, gst_video_codec_state_unref);
  return TRUE;
}

gboolean SetFormat(GstVideoDecoder* dec, GstVideoCodecState* state) {
  DecoderState& st = *GST_ORVO_DEC(dec)->st;
  g_clear_pointer(&st.input, gst_video_codec_state_unref);
  st.input = gst_video_codec_state_ref(state);
  st.negotiated = false;
  return TRUE;
}

gboolean Flush(GstVideoDecoder* dec) {
  GST_ORVO_DEC(dec)->st->needIntra = true;
  return TRUE;
}

// A damaged frame: dropped with a warning; counted against max-errors, past
// which it is an error.
GstFlowReturn DropDamaged(GstOrvoDec* self, GstVideoCodecFrame* frame, const std::string& why) {
  GST_ELEMENT_WARNING(self, STREAM, DECODE, ("Damaged frame %u dropped", frame->system_frame_number),
                      ("%s", why.c_str()));
  GstFlowReturn ret = GST_FLOW_OK;
  GST_VIDEO_DECODER_ERROR(self, 1, STREAM, DECODE, ("Damaged frame %u", frame->system_frame_number),
                          ("%s", why.c_str()), ret);
  gst_video_decoder_drop_frame(GST_VIDEO_DECODER(self), frame);
  return ret;
}

GstFlowReturn HandleFrame(GstVideoDecoder* dec, GstVideoCodecFrame* frame) {
  GstOrvoDec* self = GST_ORVO_DEC(dec);
  DecoderState& st = *self->st;
  GstMapInfo map;
  if (!gst_buffer_map(frame->input_buffer, &map, GST_MAP_READ)) {
    gst_video_decoder_drop_frame(dec, frame);
    return GST_FLOW_ERROR;
  }
  std::span<const uint8_t> bytes(map.data, map.size);
  orvo::Result<FrameHeader> header = orvo::ReadHeader(bytes);
  if (!header || !orvo::LooksLikeFrameHeader(bytes) || header->totalSize < ORVO_HEADER_BYTES) {
    gst_buffer_unmap(frame->input_buffer, &map);
    return DropDamaged(self, frame, header ? "not an orvo frame" : header.error().message);
  }
  const FrameHeader h = *header;
  if ((!st.codec || !orvo_same_stream(st.opening, h)) && !OpenCodec(self, h)) {
    gst_buffer_unmap(frame->input_buffer, &map);
    gst_video_decoder_drop_frame(dec, frame);
    return GST_FLOW_ERROR;
  }
  const bool intra = !orvo::IsInterFrame(h);
  if (st.needIntra && !intra) {
    GST_DEBUG_OBJECT(self, "inter frame %u before an intra frame: dropped", frame->system_frame_number);
    gst_buffer_unmap(frame->input_buffer, &map);
    return gst_video_decoder_drop_frame(dec, frame);
  }
  if (map.size < h.totalSize) {  // a last frame cut short: decoded as the frame truncated there
    GST_ELEMENT_WARNING(self, STREAM, DECODE, ("Frame %u is cut short: decoded as a truncated frame",
                                               frame->system_frame_number),
                        ("%" G_GSIZE_FORMAT " of %u bytes", map.size, h.totalSize));
    orvo::Result<uint32_t> cut = st.codec->MendCut(bytes, st.mended);
    if (!cut) {
      gst_buffer_unmap(frame->input_buffer, &map);
      return DropDamaged(self, frame, cut.error().message);
    }
    bytes = st.mended;
  }

  if (!st.negotiated && !gst_video_decoder_negotiate(dec)) {
    gst_buffer_unmap(frame->input_buffer, &map);
    gst_video_decoder_drop_frame(dec, frame);
    return GST_FLOW_NOT_NEGOTIATED;
  }
  // Allocation may renegotiate (a new depth), so decode after it.
  GstFlowReturn ret = gst_video_decoder_allocate_output_frame(dec, frame);
  if (ret != GST_FLOW_OK) {
    gst_buffer_unmap(frame->input_buffer, &map);
    gst_video_decoder_drop_frame(dec, frame);
    return ret;
  }
  GstVideoCodecState* out = gst_video_decoder_get_output_state(dec);
  GstVideoFrame picture;
  gboolean mapped = gst_video_frame_map(&picture, &out->info, frame->output_buffer, GST_MAP_WRITE);
  gst_video_codec_state_unref(out);
  if (!mapped) {
    gst_buffer_unmap(frame->input_buffer, &map);
    gst_video_decoder_drop_frame(dec, frame);
    return GST_FLOW_ERROR;
  }
  orvo::Picture view = orvo_picture_of(&picture);
  orvo::DecodeOptions options;
  options.depth = st.depth;
  orvo::Result<uint32_t> decoded = st.codec->Decode(&view, bytes, options);
  gst_video_frame_unmap(&picture);
  gst_buffer_unmap(frame->input_buffer, &map);
  if (!decoded) {
    if (orvo::ReplacesReference(h)) st.needIntra = true;
    return DropDamaged(self, frame, decoded.error().message);
  }
  if (intra) st.needIntra = false;
  const orvo::StreamDesc& stream = st.codec->stream();
  if (stream.interlaced) {
    GST_BUFFER_FLAG_SET(frame->output_buffer, GST_VIDEO_BUFFER_FLAG_INTERLACED);
    if (!orvo_stream_bottom_first(stream)) GST_BUFFER_FLAG_SET(frame->output_buffer, GST_VIDEO_BUFFER_FLAG_TFF);
  }
  return gst_video_decoder_finish_frame(dec, frame);
}

void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  GstOrvoDec* self = GST_ORVO_DEC(object);
  switch (id) {
    case PROP_DEPTH:
      self->requestedDepth.store(g_value_get_int(value));
      // Renegotiated (and decoded at the new size) from the next frame on.
      gst_pad_mark_reconfigure(GST_VIDEO_DECODER_SRC_PAD(self));
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  GstOrvoDec* self = GST_ORVO_DEC(object);
  switch (id) {
    case PROP_DEPTH:
      g_value_set_int(value, self->requestedDepth.load());
      break;
    default:
      G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

void Finalize(GObject* object) {
  GstOrvoDec* self = GST_ORVO_DEC(object);
  delete self->st;
  self->requestedDepth.~atomic();
  G_OBJECT_CLASS(gst_orvo_dec_parent_class)->finalize(object);
}

}  // namespace

static void gst_orvo_dec_class_init(GstOrvoDecClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  GstVideoDecoderClass* base = GST_VIDEO_DECODER_CLASS(klass);
  GST_DEBUG_CATEGORY_INIT(orvo_dec_debug, "orvodec", 0, "orvo decoder");
  object->set_property = SetProperty;
  object->get_property = GetProperty;
  object->finalize = Finalize;
  g_object_class_install_property(
      object, PROP_DEPTH,
      g_param_spec_int("depth", "Depth",
                       "Output size: the picture halved this many times (0 full size, 1 half, ... up to the stream's "
                       "levels minus one; more is taken as that); -1 (auto) takes the largest size downstream accepts",
                       kDepthAuto, kMaxDepth, kDepthAuto,
                       GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING)));
  gst_element_class_add_static_pad_template(element, &kSinkTemplate);
  gst_element_class_add_static_pad_template(element, &kSrcTemplate);
  gst_element_class_set_static_metadata(element, "orvo decoder", "Codec/Decoder/Video",
                                        "Decodes orvo frames at full or reduced size", "orvo");
  base->start = Start;
  base->stop = Stop;
  base->set_format = SetFormat;
  base->flush = Flush;
  base->handle_frame = HandleFrame;
  base->negotiate = Negotiate;
  base->getcaps = GetCaps;
}

static void gst_orvo_dec_init(GstOrvoDec* self) {
  new (&self->requestedDepth) std::atomic<gint>(kDepthAuto);
  self->st = new DecoderState();
  GstVideoDecoder* dec = GST_VIDEO_DECODER(self);
  gst_video_decoder_set_packetized(dec, TRUE);
  gst_video_decoder_set_use_default_pad_acceptcaps(dec, TRUE);
  GST_PAD_SET_ACCEPT_TEMPLATE(GST_VIDEO_DECODER_SINK_PAD(self));
}
