// SPDX-License-Identifier: BSD-2-Clause
// Containers written through libavformat: the frames as the orvo track of a
// new file, or of a copy of the container they were read from, whose other
// tracks pass through unchanged.
#include <cstring>
#include <new>

extern "C" {
#include <libavutil/mathematics.h>
#include <libavutil/mem.h>
}

#include "frame_sink.h"
#include "libav_container.h"
#include "libav_messages.h"
#include "tool_error.h"

namespace orvo::tool {
namespace {

// av_packet_free drops the packet's reference to its data as well as the packet itself. It nulls
// the pointer it is given, which here is only the local copy.
struct PacketFree {
  void operator()(AVPacket* p) const { av_packet_free(&p); }
};
using PacketPtr = std::unique_ptr<AVPacket, PacketFree>;

PacketPtr NewPacket() {
  PacketPtr p(av_packet_alloc());
  if (!p) throw std::bad_alloc();
  return p;
}

// Every kind other than Matroska and AVI falls to the mov muxer, so a new Container value needs
// its own case here.
const char* MuxerOf(Container kind) {
  switch (kind) {
    case Container::kMatroska: return "matroska";
    case Container::kAvi: return "avi";
    default: return "mov";
  }
}

// The frame rate of a stream's tags; 25/1 where they give none (as decode does).
AVRational RateOf(const StreamTags& t) {
  // Either part being zero counts as no rate, which also keeps av_inv_q from making a time base
  // with a zero in it.
  if (t.rateNum == 0 || t.rateDen == 0) return AVRational{25, 1};
  return AVRational{int(t.rateNum), int(t.rateDen)};
}

// A tag that names the field order wins over the stream's interlaced flag. Only kNone leaves the
// switch, and then an interlaced stream is taken as top field first.
AVFieldOrder FieldOrderOf(const StreamDesc& s) {
  switch (s.tags.interlace) {
    case Interlace::kTopFirst: return AV_FIELD_TT;
    case Interlace::kBottomFirst: return AV_FIELD_BB;
    case Interlace::kProgressive:
    case Interlace::kMixed: return AV_FIELD_PROGRESSIVE;  // Im is coded as progressive
    case Interlace::kUnknown: return AV_FIELD_UNKNOWN;
    case Interlace::kNone: break;
  }
  return s.interlaced ? AV_FIELD_TT : AV_FIELD_PROGRESSIVE;
}

AVChromaLocation ChromaLocationOf(Chroma c) {
  switch (c) {
    case Chroma::k420jpeg: return AVCHROMA_LOC_CENTER;
    case Chroma::k420mpeg2: return AVCHROMA_LOC_LEFT;
    case Chroma::k420paldv: return AVCHROMA_LOC_TOPLEFT;
    default: return AVCHROMA_LOC_UNSPECIFIED;
  }
}

// The orvo track of a new file: the picture's size, and the host bytes'
// tags as the container expresses them.
void DescribeOrvoTrack(AVStream* st, const StreamDesc& s) {
  // libavcodec has no id for this codec, so the id stays NONE and the FourCC alone identifies the
  // track to a reader.
  AVCodecParameters* p = st->codecpar;
  p->codec_type = AVMEDIA_TYPE_VIDEO;
  p->codec_id = AV_CODEC_ID_NONE;
  p->codec_tag = kOrvoFourCc;
  p->width = int(s.width);
  p->height = int(s.height);
  // Average bits per pixel at 8 bits a sample: grey has luma only (8), 4:2:0 adds two quarter-size
  // chroma planes (8 + 2 + 2 = 12), and the rest count as 4:2:2 (8 + 4 + 4 = 16).
  p->bits_per_coded_sample = IsGrey(s.format) ? 8 : (s.format & 0x70u) == ORVO_FORMAT_420 ? 12 : 16;
  p->field_order = FieldOrderOf(s);
  p->color_range = s.tags.colorRange == 1 ? AVCOL_RANGE_MPEG : s.tags.colorRange == 2 ? AVCOL_RANGE_JPEG
                                                                                         : AVCOL_RANGE_UNSPECIFIED;
  p->chroma_location = ChromaLocationOf(s.tags.chroma);
  // The aspect goes to both the codec parameters and the stream, because avformat_write_header
  // refuses a stream whose two ratios clearly differ.
  if (s.tags.aspectNum && s.tags.aspectDen) {
    p->sample_aspect_ratio = AVRational{int(s.tags.aspectNum), int(s.tags.aspectDen)};
    st->sample_aspect_ratio = p->sample_aspect_ratio;
  }
  const AVRational rate = RateOf(s.tags);
  st->avg_frame_rate = st->r_frame_rate = rate;
  // One tick is one frame: 30000/1001 frames a second gives a time base of 1001/30000. The muxer
  // may replace it when the header is written.
  st->time_base = av_inv_q(rate);
}

// Whether a track's codec tag may stay in the output's container (ffmpeg's
// rule for a stream copy): no table, the tag the table gives that codec, or
// a codec the table does not know.
bool TagFits(const AVOutputFormat* format, const AVCodecParameters* p) {
  if (!p->codec_tag || !format->codec_tag) return true;
  unsigned int tag = 0;
  return av_codec_get_id(format->codec_tag, p->codec_tag) == p->codec_id ||
         !av_codec_get_tag2(format->codec_tag, p->codec_id, &tag);
}

// A frame whose header cannot be read, an inter frame and a repeat all give false, since none of
// them is a point where decoding can start.
bool IsIntraFrame(std::span<const uint8_t> frame) {
  Result<FrameHeader> h = ReadHeader(frame);
  return h && !IsInterFrame(*h) && !(h->flags & ORVO_FLAG_REPEAT);
}

// Write takes the orvo frames and, when copying, first asks the reader for the other tracks'
// packets that precede each one; the reader hands those back through Pass. Both end in Put. The
// reader holds a plain pointer to this object between the constructor and Finish or the
// destructor, so the reader must outlive the writer.
class LibavWriter final : public FrameSink, public PacketRelay {
 public:
  LibavWriter(OutputFile& out, Container kind, const StreamDesc& stream, LibavReader* from);
  ~LibavWriter() override;
  void Write(std::span<const uint8_t> frame, const PacketStamp& stamp) override;
  void Finish() override;
  void Pass(AVPacket* packet) override;

 private:
  void CopyTracks(const StreamDesc& stream);
  [[noreturn]] void Fail(int code);
  void Put(PacketPtr packet);

  OutputFile& out_;
  Container kind_;
  AvioContext io_;
  AVFormatContext* ctx_ = nullptr;
  LibavReader* from_;
  int track_ = 0;                  // the orvo track
  // Indexed by the input's stream index; it stays empty when nothing is copied.
  std::vector<int> map_;           // output track of each input track
  AVRational rate_{25, 1};         // frames per second of frames without a stamp
  int64_t frames_ = 0;
};

LibavWriter::LibavWriter(OutputFile& out, Container kind, const StreamDesc& stream, LibavReader* from)
    : out_(out), kind_(kind), io_(out), from_(from) {
  KeepLibavLog();
  // Their headers and indexes are completed at the end.
  if (kind != Container::kMatroska && !io_.seekable())
    throw ToolError(kExitOutput, "cannot write " + out.name() + " as " + ContainerName(kind) +
                                     ": AVI and MOV files are completed at their start when they end, which needs a "
                                     "file, not a pipe (Matroska can be piped)");
  if (avformat_alloc_output_context2(&ctx_, nullptr, MuxerOf(kind), nullptr) < 0 || !ctx_) throw std::bad_alloc();
  ctx_->pb = io_.get();
  ctx_->flags |= AVFMT_FLAG_BITEXACT;  // the same frames give the same file
  rate_ = RateOf(stream.tags);
  if (from_) {
    CopyTracks(stream);
  } else {
    AVStream* st = avformat_new_stream(ctx_, nullptr);
    if (!st) throw std::bad_alloc();
    DescribeOrvoTrack(st, stream);
  }
  ClearLibavErrors(ctx_);
  const int r = avformat_write_header(ctx_, nullptr);
  // Rethrow comes before the test of r, so an exception it throws takes precedence over the text
  // made from libav's code.
  io_.Rethrow();
  if (r < 0) Fail(r);
  // The relay is attached only after the header is written: Pass needs the output time bases the
  // muxer settled on, and no packet may be written before the header.
  if (from_) from_->Relay(this);
}

LibavWriter::~LibavWriter() {
  // The reader must not keep a pointer to a destroyed writer. After a completed Finish this merely
  // repeats the detaching; it matters when a run ends early.
  if (from_) from_->Relay(nullptr);
  ClearLibavErrors(ctx_);
  avformat_free_context(ctx_);
}

// Runs before the header is written, since streams cannot be added afterwards. It makes one output
// stream for each input stream in the input's order, so map_ can be filled by appending.
void LibavWriter::CopyTracks(const StreamDesc& stream) {
  const AVFormatContext* in = from_->context();
  av_dict_copy(&ctx_->metadata, in->metadata, 0);
  for (unsigned i = 0; i < in->nb_streams; ++i) {
    const AVStream* is = in->streams[i];
    AVStream* os = avformat_new_stream(ctx_, nullptr);
    if (!os || avcodec_parameters_copy(os->codecpar, is->codecpar) < 0) throw std::bad_alloc();
    map_.push_back(os->index);
    os->time_base = is->time_base;
    os->avg_frame_rate = is->avg_frame_rate;
    os->r_frame_rate = is->r_frame_rate;
    os->sample_aspect_ratio = is->sample_aspect_ratio;
    os->disposition = is->disposition;
    av_dict_copy(&os->metadata, is->metadata, 0);
#if LIBAVFORMAT_VERSION_MAJOR < 61
    // Before libavformat 61, side data such as a rotation matrix hangs on the stream, where
    // avcodec_parameters_copy does not reach. From 61 on it is part of the codec parameters and
    // comes with that copy.
    for (int k = 0; k < is->nb_side_data; ++k) {
      const AVPacketSideData& sd = is->side_data[k];
      uint8_t* copy = av_stream_new_side_data(os, sd.type, sd.size);
      if (!copy) throw std::bad_alloc();
      std::memcpy(copy, sd.data, sd.size);
    }
#endif
    if (int(i) == from_->track()) {
      track_ = os->index;
      os->codecpar->width = int(stream.width);  // downscaled frames show a smaller picture
      os->codecpar->height = int(stream.height);
      // The input's own average rate replaces the one from the tags when it is usable, so frames
      // without a stamp are spaced like the rest of the track.
      if (os->avg_frame_rate.num > 0 && os->avg_frame_rate.den > 0) rate_ = os->avg_frame_rate;
      if (kind_ == Container::kAvi) os->time_base = av_inv_q(rate_);  // AVI counts frames
    } else if (!TagFits(ctx_->oformat, os->codecpar)) {
      // A zero tag lets the muxer pick its own for the codec. The orvo track never gets here, so
      // it keeps the FourCC it had.
      os->codecpar->codec_tag = 0;
    }
  }
  for (unsigned c = 0; c < in->nb_chapters; ++c) {
    const AVChapter* from = in->chapters[c];
    // Allocated with libav's allocator because the context frees its chapters itself once they are
    // in its array.
    auto* to = static_cast<AVChapter*>(av_mallocz(sizeof(AVChapter)));
    if (!to) throw std::bad_alloc();
    to->id = from->id, to->time_base = from->time_base, to->start = from->start, to->end = from->end;
    // Until the chapter is in the array nothing else owns it, so a failure of either call frees it
    // and its metadata here.
    if (av_dict_copy(&to->metadata, from->metadata, 0) < 0 ||
        av_dynarray_add_nofree(&ctx_->chapters, reinterpret_cast<int*>(&ctx_->nb_chapters), to) < 0) {
      av_dict_free(&to->metadata);
      av_free(to);
      throw std::bad_alloc();
    }
  }
}

void LibavWriter::Fail(int code) {
  throw ToolError(kExitOutput, "cannot write " + out_.name() + ": " + LibavErrorText(code, ctx_));
}

// av_interleaved_write_frame takes over the packet's data even when it fails, and may queue it
// until the other tracks catch up. The PacketPtr then frees just the emptied packet.
void LibavWriter::Put(PacketPtr packet) {
  const int r = av_interleaved_write_frame(ctx_, packet.get());
  io_.Rethrow();
  if (r < 0) Fail(r);
}

void LibavWriter::Write(std::span<const uint8_t> frame, const PacketStamp& stamp) {
  if (from_) from_->RelayBefore(stamp.place);  // the other tracks' packets before it in the input
  PacketPtr p = NewPacket();
  if (av_new_packet(p.get(), int(frame.size())) < 0) throw std::bad_alloc();
  // The bytes are copied because the muxer may still hold the packet after the caller's frame
  // buffer is gone.
  std::memcpy(p->data, frame.data(), frame.size());
  p->stream_index = track_;
  const AVStream* st = ctx_->streams[track_];
  if (from_ && stamp.Timed()) {
    p->pts = stamp.pts, p->dts = stamp.dts, p->duration = stamp.duration;
    av_packet_rescale_ts(p.get(), from_->context()->streams[from_->track()]->time_base, st->time_base);
  } else {
    const AVRational perFrame = av_inv_q(rate_);
    p->pts = p->dts = av_rescale_q(frames_, perFrame, st->time_base);
    // The duration is the distance to the next frame's rounded time, so rounding never adds up. At
    // 30000/1001 in milliseconds the frames start at 0, 33, 67 and 100 and last 33, 34 and 33.
    p->duration = av_rescale_q(frames_ + 1, perFrame, st->time_base) - p->pts;
  }
  // Stamped frames are counted too, so a later frame without a stamp is timed by its true place.
  ++frames_;
  if (IsIntraFrame(frame)) p->flags |= AV_PKT_FLAG_KEY;
  Put(std::move(p));
}

void LibavWriter::Pass(AVPacket* packet) {
  const int from = packet->stream_index;
  // Streams the demuxer found only after the header was written have no output track, so their
  // packets are dropped.
  if (from < 0 || size_t(from) >= map_.size()) return;
  PacketPtr p = NewPacket();
  // This takes a new reference to the data; the caller's packet stays unchanged and remains the
  // caller's.
  if (av_packet_ref(p.get(), packet) < 0) throw std::bad_alloc();
  p->stream_index = map_[size_t(from)];
  // The position was a byte offset in the input and means nothing in the output.
  p->pos = -1;
  av_packet_rescale_ts(p.get(), from_->context()->streams[from]->time_base, ctx_->streams[p->stream_index]->time_base);
  Put(std::move(p));
}

// The packets still held go out first, then the relay is detached, then the trailer flushes the
// muxer's queue and completes headers and indexes. Committing the OutputFile is left to the
// caller.
void LibavWriter::Finish() {
  if (from_) {
    from_->RelayBefore(UINT64_MAX);
    from_->Relay(nullptr);
  }
  const int r = av_write_trailer(ctx_);
  io_.Rethrow();
  if (r < 0) Fail(r);
}

}  // namespace

// The cast gives null both for a null copyFrom and for a reader of another class; either way the
// output is a new file with the orvo track alone.
std::unique_ptr<FrameSink> OpenContainerSink(OutputFile& out, Container kind, const StreamDesc& stream,
                                             ContainerReader* copyFrom) {
  return std::make_unique<LibavWriter>(out, kind, stream, dynamic_cast<LibavReader*>(copyFrom));
}

}  // namespace orvo::tool
