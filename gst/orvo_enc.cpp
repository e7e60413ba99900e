// SPDX-License-Identifier: BSD-2-Clause
// orvoenc: encodes I420, Y42B or GRAY8 pictures, progressive or interlaced,
// into orvo frames as `orvo encode` does: the same opening header (levels,
// host bytes with rate, aspect and tags), one handle for the stream (so the
// frame counter runs as the tool's), intra frames every `gop` frames (and
// where a key unit is asked for), the same parameters and the same cut to
// `bpp`. Intra frames are sync points.
#include "orvo_enc.h"

#include <cmath>
#include <optional>
#include <vector>

#include "orvo/orvo.hpp"
#include "orvo_caps.h"
#include "orvo_picture.h"

// Turns raw video pictures into coded frames inside GStreamer's video encoder base class.
// SetFormat must succeed first: it opens the codec for the negotiated picture format and sizes one
// reusable frame buffer. HandleFrame then maps each input picture, encodes it into that buffer,
// cuts it if asked and copies the result to an output buffer. Property calls and the streaming
// code share the Settings record under the object lock, while the EncoderState is used without
// that lock by the base class callbacks.
GST_DEBUG_CATEGORY_STATIC(orvo_enc_debug);
#define GST_CAT_DEFAULT orvo_enc_debug

namespace {

// The properties, with the orvo tool's defaults.
struct Settings {
  guint levels = 0;  // 0: the tool's choice from the picture size
  guint gop = 1;
  gboolean interKind = FALSE;
  guint changeShift = 5;
  guint rateDivisor = 1;
  gdouble bpp = 0;  // 0: no cut
};

// Holds what lasts from one frame to the next. An empty codec means that no format is accepted,
// and HandleFrame then refuses pictures.
struct EncoderState {
  std::optional<orvo::Encoder> codec;
  std::vector<uint8_t> frame;    // one frame of the opening header's capacity
  GstVideoCodecState* input = nullptr;
  // The intra frame itself counts as 1; 0 makes the next frame intra whatever the gop.
  guint sinceIntra = 0;          // frames since the last intra frame
  bool warnedCut = false;
};

}  // namespace

// GObject allocates this record as plain zeroed memory and runs no C++ constructors, so the C++
// parts hang on pointers, made in gst_orvo_enc_init and deleted in Finalize.
struct _GstOrvoEnc {
  GstVideoEncoder parent;
  Settings* settings;  // under the object lock
  EncoderState* st;
};

G_DEFINE_TYPE(GstOrvoEnc, gst_orvo_enc, GST_TYPE_VIDEO_ENCODER)

namespace {

// GObject property ids start at 1, so PROP_0 only takes up the zero.
enum { PROP_0, PROP_LEVELS, PROP_GOP, PROP_INTER_KIND, PROP_CHANGE_SHIFT, PROP_RATE_DIVISOR, PROP_BPP };

// The upper limit of 65535 is what the 16-bit width and height fields of the frame header can
// hold.
GstStaticPadTemplate kSinkTemplate = GST_STATIC_PAD_TEMPLATE(
    "sink", GST_PAD_SINK, GST_PAD_ALWAYS,
    GST_STATIC_CAPS("video/x-raw, format = (string) { I420, Y42B, GRAY8 }, width = (int) [ 1, 65535 ], "
                    "height = (int) [ 1, 65535 ], framerate = (fraction) [ 0/1, MAX ]"));
GstStaticPadTemplate kSrcTemplate =
    GST_STATIC_PAD_TEMPLATE("src", GST_PAD_SRC, GST_PAD_ALWAYS, GST_STATIC_CAPS("video/x-orvo, parsed = (boolean) true"));

// Copies the whole record, so a caller works with one consistent set of values while the
// application changes properties. The object lock is not recursive: do not call this with it held.
Settings CurrentSettings(GstOrvoEnc* self) {
  GST_OBJECT_LOCK(self);
  Settings s = *self->settings;
  GST_OBJECT_UNLOCK(self);
  return s;
}

// The frame buffer and the counters stay as they are, since SetFormat sets them again before
// another frame can be coded.
gboolean Stop(GstVideoEncoder* enc) {
  EncoderState& st = *GST_ORVO_ENC(enc)->st;
  st.codec.reset();
  g_clear_pointer(&st.input, gst_video_codec_state_unref);
  return TRUE;
}

// The old codec goes first, so after any refusal below HandleFrame finds none and answers "not
// negotiated". Levels are read only here, as they belong to the opening header; the other settings
// are read anew for each frame.
gboolean SetFormat(GstVideoEncoder* enc, GstVideoCodecState* state) {
  GstOrvoEnc* self = GST_ORVO_ENC(enc);
  EncoderState& st = *self->st;
  st.codec.reset();
  g_clear_pointer(&st.input, gst_video_codec_state_unref);
  // Keeps a reference of its own, because HandleFrame maps every picture with this format info.
  st.input = gst_video_codec_state_ref(state);
  const GstVideoInterlaceMode mode = GST_VIDEO_INFO_INTERLACE_MODE(&state->info);
  if (mode != GST_VIDEO_INTERLACE_MODE_PROGRESSIVE && mode != GST_VIDEO_INTERLACE_MODE_INTERLEAVED) {
    GST_DEBUG_OBJECT(self, "interlace mode %s refused: progressive or interleaved pictures are coded",
                     gst_video_interlace_mode_to_string(mode));
    return FALSE;
  }
  orvo::StreamDesc stream = orvo_stream_from_video(&state->info, state->caps, CurrentSettings(self).levels);
  orvo::Result<orvo::Encoder> codec = orvo::Encoder::Open(stream);
  if (!codec) {
    GST_ELEMENT_ERROR(self, STREAM, FORMAT, ("Cannot encode these pictures"), ("%s", codec.error().message.c_str()));
    return FALSE;
  }
  st.codec.emplace(std::move(*codec));
  // The opening header's totalSize is the largest frame the codec may be given room for, so this
  // one allocation serves the whole stream.
  st.frame.assign(st.codec->opening().totalSize, 0);
  st.sinceIntra = 0;
  st.warnedCut = false;
  GstCaps* caps = orvo_caps_from_stream(st.codec->stream());
  GST_DEBUG_OBJECT(self, "stream caps %" GST_PTR_FORMAT, caps);
  // The call takes over the caps, so they are not released here, but it returns a new reference to
  // the output state, which is.
  gst_video_codec_state_unref(gst_video_encoder_set_output_state(enc, caps, state));
  return gst_video_encoder_negotiate(enc);
}

// The size every frame is cut to (0: none), from bpp as the tool takes it:
// bpp times the picture's pixels, in whole bytes.
bool CutBytes(GstOrvoEnc* self, gdouble bpp, guint32* bytes) {
  // Needs an open codec; HandleFrame tests for one before it calls this.
  const orvo::StreamDesc& stream = self->st->codec->stream();
  *bytes = 0;
  if (bpp <= 0) return true;
  // For example, 0.5 bpp at 1920x1080 gives 129600 bytes. At 16x16, 1 bpp gives 32 bytes, less
  // than a header, and is refused. Huge values are held at 0x7FFFFFFF below, since converting a
  // double beyond the range of guint32 is undefined.
  double target = std::floor(bpp * double(stream.width) * double(stream.height) / 8.0);
  if (target < ORVO_HEADER_BYTES) {
    GST_ELEMENT_ERROR(self, LIBRARY, SETTINGS, ("bpp %g is too small for these pictures", bpp),
                      ("%g bytes per frame, below the 52-byte frame header", target));
    return false;
  }
  *bytes = target > 0x7FFFFFFF ? 0x7FFFFFFFu : guint32(target);
  return true;
}

GstFlowReturn HandleFrame(GstVideoEncoder* enc, GstVideoCodecFrame* frame) {
  GstOrvoEnc* self = GST_ORVO_ENC(enc);
  EncoderState& st = *self->st;
  const Settings s = CurrentSettings(self);
  guint32 cutBytes = 0;
  // The codec test comes first because CutBytes dereferences it. Each failure path finishes the
  // frame without an output buffer, which drops it; otherwise the base class would keep it
  // pending.
  if (!st.codec || !CutBytes(self, s.bpp, &cutBytes)) {
    gst_video_encoder_finish_frame(enc, frame);
    return st.codec ? GST_FLOW_ERROR : GST_FLOW_NOT_NEGOTIATED;
  }
  // An intra frame every gop frames, counted from the last one (so a key
  // unit asked for starts a new group).
  const bool intra = GST_VIDEO_CODEC_FRAME_IS_FORCE_KEYFRAME(frame) || st.sinceIntra == 0 || st.sinceIntra >= s.gop;
  // With gop 3 the count before each frame runs 0, 1, 2, 3, giving intra, inter, inter, intra.
  // With gop 1 it is already at the limit after each intra frame, so every frame is intra.
  st.sinceIntra = intra ? 1 : st.sinceIntra + 1;

  GstVideoFrame picture;
  if (!gst_video_frame_map(&picture, &st.input->info, frame->input_buffer, GST_MAP_READ)) {
    gst_video_encoder_finish_frame(enc, frame);
    return GST_FLOW_ERROR;
  }
  orvo::FrameOptions options;
  options.kind = intra ? ORVO_KIND_INTRA : ORVO_KIND_INTER;
  options.interKind = s.interKind;
  EncodeParams params;
  // Fills the whole record, so it has to come before the two settings written over it.
  DLL_OrvoSetEncDefault(&params);
  params.rateDivisor = s.rateDivisor;
  params.changeShift = s.changeShift;
  // The picture only points into the mapped memory, so the unmapping waits until the encoder is
  // done with it.
  orvo::Result<orvo::EncodedFrame> coded = st.codec->Encode(orvo_picture_of(&picture), st.frame, options, &params);
  gst_video_frame_unmap(&picture);
  if (!coded) {
    GST_ELEMENT_ERROR(self, STREAM, ENCODE, ("Cannot encode frame %u", frame->system_frame_number),
                      ("%s", coded.error().message.c_str()));
    gst_video_encoder_finish_frame(enc, frame);
    return GST_FLOW_ERROR;
  }
  guint32 size = coded->size;
  // A rate divisor above 1 or a bpp cut asks for loss, so only without them is reaching the budget
  // worth a report. At 640x480 that budget is 614400 bytes. The application is warned once per
  // format, the debug log for each frame.
  if (coded->cut != orvo::FrameCut::kNone && s.rateDivisor <= 1 && cutBytes == 0) {
    GST_DEBUG_OBJECT(self, "frame %u reached the codec's byte budget", frame->system_frame_number);
    if (!st.warnedCut)
      GST_ELEMENT_WARNING(self, STREAM, ENCODE,
                          ("Frame %u reached the codec's budget of 2 bytes per pixel: it may not decode exactly",
                           frame->system_frame_number),
                          ("later frames that reach it are not reported"));
    st.warnedCut = true;
  }
  // The rate divisor limits the encoder while it codes, whereas this cut shortens the finished
  // frame in place. Frames already small enough stay whole, and only the coded bytes are passed,
  // not the rest of the buffer.
  if (cutBytes && size > cutBytes) {
    orvo::Result<uint32_t> cut = st.codec->Truncate(std::span(st.frame.data(), size), cutBytes);
    if (!cut) {
      GST_ELEMENT_ERROR(self, STREAM, ENCODE, ("Cannot cut frame %u", frame->system_frame_number),
                        ("%s", cut.error().message.c_str()));
      gst_video_encoder_finish_frame(enc, frame);
      return GST_FLOW_ERROR;
    }
    size = *cut;
  }
  // Allocated only now that the final size is known.
  GstFlowReturn ret = gst_video_encoder_allocate_output_frame(enc, frame, size);
  if (ret != GST_FLOW_OK) {
    gst_video_encoder_finish_frame(enc, frame);
    return ret;
  }
  // Copied out, because the next frame overwrites st.frame.
  gst_buffer_fill(frame->output_buffer, 0, st.frame.data(), size);
  if (intra)
    GST_VIDEO_CODEC_FRAME_SET_SYNC_POINT(frame);
  else
    GST_VIDEO_CODEC_FRAME_UNSET_SYNC_POINT(frame);
  return gst_video_encoder_finish_frame(enc, frame);
}

// Pictures of any stride are read through their video meta.
gboolean ProposeAllocation(GstVideoEncoder* enc, GstQuery* query) {
  // Tells upstream that padded lines are welcome, so it need not copy pictures to the default
  // stride first.
  gst_query_add_allocation_meta(query, GST_VIDEO_META_API_TYPE, nullptr);
  return GST_VIDEO_ENCODER_CLASS(gst_orvo_enc_parent_class)->propose_allocation(enc, query);
}

// The codec stays open, so its frame counter runs on across a flush.
gboolean Flush(GstVideoEncoder* enc) {
  GST_ORVO_ENC(enc)->st->sinceIntra = 0;  // downstream starts again at an intra frame
  return TRUE;
}

// GObject has already fitted the value to the range in the property's spec. A change takes effect
// at the next frame, but for levels at the next SetFormat.
void SetProperty(GObject* object, guint id, const GValue* value, GParamSpec* pspec) {
  GstOrvoEnc* self = GST_ORVO_ENC(object);
  GST_OBJECT_LOCK(self);
  Settings& s = *self->settings;
  switch (id) {
    case PROP_LEVELS: s.levels = g_value_get_uint(value); break;
    case PROP_GOP: s.gop = g_value_get_uint(value); break;
    case PROP_INTER_KIND: s.interKind = g_value_get_boolean(value); break;
    case PROP_CHANGE_SHIFT: s.changeShift = g_value_get_uint(value); break;
    case PROP_RATE_DIVISOR: s.rateDivisor = g_value_get_uint(value); break;
    case PROP_BPP: s.bpp = g_value_get_double(value); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
  GST_OBJECT_UNLOCK(self);
}

void GetProperty(GObject* object, guint id, GValue* value, GParamSpec* pspec) {
  GstOrvoEnc* self = GST_ORVO_ENC(object);
  Settings s = CurrentSettings(self);
  switch (id) {
    case PROP_LEVELS: g_value_set_uint(value, s.levels); break;
    case PROP_GOP: g_value_set_uint(value, s.gop); break;
    case PROP_INTER_KIND: g_value_set_boolean(value, s.interKind); break;
    case PROP_CHANGE_SHIFT: g_value_set_uint(value, s.changeShift); break;
    case PROP_RATE_DIVISOR: g_value_set_uint(value, s.rateDivisor); break;
    case PROP_BPP: g_value_set_double(value, s.bpp); break;
    default: G_OBJECT_WARN_INVALID_PROPERTY_ID(object, id, pspec);
  }
}

// Deleting the state closes a codec still open but does not release the input format, a plain
// pointer that Stop clears. The parent's finalize comes last, since it ends the life of the
// instance.
void Finalize(GObject* object) {
  GstOrvoEnc* self = GST_ORVO_ENC(object);
  delete self->st;
  delete self->settings;
  G_OBJECT_CLASS(gst_orvo_enc_parent_class)->finalize(object);
}

}  // namespace

static void gst_orvo_enc_class_init(GstOrvoEncClass* klass) {
  GObjectClass* object = G_OBJECT_CLASS(klass);
  GstElementClass* element = GST_ELEMENT_CLASS(klass);
  GstVideoEncoderClass* base = GST_VIDEO_ENCODER_CLASS(klass);
  GST_DEBUG_CATEGORY_INIT(orvo_enc_debug, "orvoenc", 0, "orvo encoder");
  object->set_property = SetProperty;
  object->get_property = GetProperty;
  object->finalize = Finalize;
  // The specs take their defaults from the same initializers as a new element, so the two cannot
  // drift apart.
  const Settings d;
  // Levels can change only up to the READY state, because an open codec keeps the number it was
  // opened with.
  const auto ready = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_READY);
  const auto playing = GParamFlags(G_PARAM_READWRITE | G_PARAM_STATIC_STRINGS | GST_PARAM_MUTABLE_PLAYING);
  g_object_class_install_property(
      object, PROP_LEVELS,
      g_param_spec_uint("levels", "Levels",
                        "Wavelet levels 1-7; 0: the most, up to 6, that keep the coarsest level at least 16 pixels "
                        "in both directions",
                        0, 7, d.levels, ready));
  g_object_class_install_property(
      object, PROP_GOP,
      g_param_spec_uint("gop", "GOP", "Group of pictures: an intra frame, then gop-1 inter frames against it", 1,
                        1u << 30, d.gop, playing));
  g_object_class_install_property(
      object, PROP_INTER_KIND,
      g_param_spec_boolean("inter-kind", "Inter kind", "Code inter frames in inter mode 2 instead of 1", d.interKind,
                           playing));
  // The codec treats any shift above 6 as 6, hence the limit. The default of 5 means a threshold
  // of 32.
  g_object_class_install_property(
      object, PROP_CHANGE_SHIFT,
      g_param_spec_uint("change-shift", "Change shift",
                        "Inter frames copy the 8x8 blocks whose change stays below 2^change-shift", 0, 6,
                        d.changeShift, playing));
  g_object_class_install_property(
      object, PROP_RATE_DIVISOR,
      g_param_spec_uint("rate-divisor", "Rate divisor",
                        "Divides the codec's byte budget (2 bytes per pixel); 1 is lossless", 1, 1u << 30,
                        d.rateDivisor, playing));
  g_object_class_install_property(
      object, PROP_BPP,
      g_param_spec_double("bpp", "Bits per pixel", "Cut every frame to at most this many bits per pixel (0: no cut)",
                          0, G_MAXDOUBLE, d.bpp, playing));
  gst_element_class_add_static_pad_template(element, &kSinkTemplate);
  gst_element_class_add_static_pad_template(element, &kSrcTemplate);
  gst_element_class_set_static_metadata(element, "orvo encoder", "Codec/Encoder/Video",
                                        "Encodes pictures into orvo frames", "orvo");
  base->stop = Stop;
  base->set_format = SetFormat;
  base->handle_frame = HandleFrame;
  base->flush = Flush;
  base->propose_allocation = ProposeAllocation;
}

static void gst_orvo_enc_init(GstOrvoEnc* self) {
  self->settings = new Settings();
  self->st = new EncoderState();
  // Caps are accepted by comparing them with the template alone; an interlace mode that cannot be
  // coded is turned down later, in SetFormat.
  GST_PAD_SET_ACCEPT_TEMPLATE(GST_VIDEO_ENCODER_SINK_PAD(self));
}
