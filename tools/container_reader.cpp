// SPDX-License-Identifier: BSD-2-Clause
// Containers read through libavformat: the orvo track's packets, what the
// container says about it, and seeking through its index.
#include "libav_container.h"

extern "C" {
#include <libavcodec/codec_desc.h>
#include <libavutil/avutil.h>
#include <libavutil/mathematics.h>
#include <libavutil/pixdesc.h>
}

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "libav_messages.h"
#include "tool_error.h"

namespace orvo::tool {
namespace {

// Picks a demuxer from a file's first bytes and reads the first orvo video track through it,
// packet by packet. Packets of other tracks are dropped, or queued under heldLock_ until
// RelayBefore passes them on. A seek takes the index only as a hint: the packet it lands on is
// checked, and a mismatch reopens the file from its start. When reading stops, signs of damage are
// recorded. Stamps are copied from libavformat unchanged, so both sides must share one no-time
// value.
static_assert(PacketStamp::kNoTime == AV_NOPTS_VALUE);

// The containers the tool reads, by the name of libavformat's demuxer.
struct Demuxer {
  const char* name;
  Container kind;
};
constexpr Demuxer kDemuxers[] = {{"matroska,webm", Container::kMatroska},
                                 {"avi", Container::kAvi},
                                 {"mov,mp4,m4a,3gp,3g2,mj2", Container::kMov}};

std::string CodecName(const AVCodecParameters* p) {
  if (p->codec_id != AV_CODEC_ID_NONE) return avcodec_get_name(p->codec_id);
  char tag[AV_FOURCC_MAX_STRING_SIZE] = {};
  av_fourcc_make_string(tag, p->codec_tag);
  return tag;
}

TrackInfo Describe(const AVStream* st, int index) {
  const AVCodecParameters* p = st->codecpar;
  TrackInfo t;
  t.index = index;
  const char* type = av_get_media_type_string(p->codec_type);
  t.type = type ? type : "unknown";
  t.codec = CodecName(p);
  if (p->codec_type == AVMEDIA_TYPE_VIDEO) t.width = uint32_t(std::max(p->width, 0)), t.height = uint32_t(std::max(p->height, 0));
  if (p->codec_type == AVMEDIA_TYPE_AUDIO)
    t.sampleRate = uint32_t(std::max(p->sample_rate, 0)), t.channels = uint32_t(std::max(p->ch_layout.nb_channels, 0));
  if (const AVDictionaryEntry* e = av_dict_get(st->metadata, "language", nullptr, 0)) t.language = e->value;
  return t;
}

std::string TrackList(const std::vector<TrackInfo>& tracks) {
  if (tracks.empty()) return "it has no tracks";
  std::string list = "its tracks:";
  for (const TrackInfo& t : tracks) list += " " + t.codec + " " + t.type + (&t == &tracks.back() ? "" : ",");
  return list;
}

const char* FieldOrderName(AVFieldOrder f) {
  switch (f) {
    case AV_FIELD_PROGRESSIVE: return "progressive";
    case AV_FIELD_TT: return "top first";
    case AV_FIELD_BB: return "bottom first";
    case AV_FIELD_TB: return "top first, bottom coded first";
    case AV_FIELD_BT: return "bottom first, top coded first";
    default: return "";
  }
}

// ReadHeader's result is dereferenced at once, so the header test must come first. A repeat frame
// does not count as intra.
bool IsIntraFrame(std::span<const uint8_t> bytes) {
  if (!LooksLikeFrameHeader(bytes)) return false;
  const FrameHeader h = *ReadHeader(bytes);
  return !IsInterFrame(h) && !(h.flags & ORVO_FLAG_REPEAT);
}

}  // namespace

bool ContainersSupported() { return true; }

std::unique_ptr<ContainerReader> ContainerReader::Open(SeekableBytes& in, std::span<const uint8_t> head,
                                                       const std::string& name) {
  KeepLibavLog();
  // Judged by the first bytes alone, not by the name.
  std::vector<uint8_t> probe(head.begin(), head.end());
  // libavformat requires zeroed padding past the probed bytes; resize supplies it, and buf_size
  // leaves it out.
  probe.resize(head.size() + AVPROBE_PADDING_SIZE);
  AVProbeData data{};
  data.filename = "";
  data.buf = probe.data();
  data.buf_size = int(head.size());
  int score = 0;
  const AVInputFormat* format = av_probe_input_format3(&data, 1, &score);
  // A score this low means libavformat would want more data to be sure, so the file counts as no
  // container.
  if (!format || score <= AVPROBE_SCORE_RETRY) return nullptr;
  for (const Demuxer& d : kDemuxers)
    if (std::strcmp(format->name, d.name) == 0) return std::make_unique<LibavReader>(in, format, d.kind, name);
  return nullptr;
}

LibavReader::LibavReader(SeekableBytes& in, const AVInputFormat* format, Container kind, const std::string& name)
    : in_(in), format_(format), kind_(kind), name_(name) {
  packet_ = av_packet_alloc();
  if (!packet_) throw std::bad_alloc();
  // A constructor that throws gets no destructor call, so the context and the packet are released
  // here.
  try {
    OpenDemuxer();
  } catch (...) {
    CloseDemuxer();
    av_packet_free(&packet_);
    throw;
  }
}

LibavReader::~LibavReader() {
  CloseDemuxer();
  av_packet_free(&packet_);
}

void LibavReader::OpenDemuxer() {
  io_ = std::make_unique<AvioContext>(in_);
  ctx_ = avformat_alloc_context();
  if (!ctx_) throw std::bad_alloc();
  ctx_->pb = io_->get();
  // Leaves pb to io_: libavformat does not close it with the context.
  ctx_->flags |= AVFMT_FLAG_CUSTOM_IO;
  // avformat_open_input nulls ctx_ on failure, so the address is saved to look up the errors
  // logged under it.
  const void* context = ctx_;
  ClearLibavErrors(context);
  const int r = avformat_open_input(&ctx_, "", format_, nullptr);  // frees the context when it fails
  // Comes before r is looked at, so an exception held from reading the input wins over
  // libavformat's own error code.
  io_->Rethrow();
  if (r < 0)
    throw ToolError(kExitBadInput, name_ + ": not a readable " + ContainerName(kind_) + " file: " + LibavErrorText(r, context));
  tracks_.clear();
  track_ = -1;
  for (unsigned i = 0; i < ctx_->nb_streams; ++i) {
    AVStream* st = ctx_->streams[i];
    TrackInfo t = Describe(st, int(i));
    // Only the first match is taken; a second orvo track is handled like any other track.
    t.orvo = track_ < 0 && st->codecpar->codec_type == AVMEDIA_TYPE_VIDEO && st->codecpar->codec_tag == kOrvoFourCc;
    if (t.orvo) track_ = int(i);
    tracks_.push_back(t);
  }
  if (track_ < 0)
    throw ToolError(kExitBadInput, name_ + ": a " + ContainerName(kind_) + " file without an orvo track (" +
                                       TrackList(tracks_) + ")");
  ReadOtherTracks();
  ClearLibavErrors(ctx_);
}

// The discard setting lives in the stream, so a reopened context needs it set again.
void LibavReader::ReadOtherTracks() {
  for (unsigned i = 0; i < ctx_->nb_streams; ++i)
    if (int(i) != track_) ctx_->streams[i]->discard = keepOthers_ ? AVDISCARD_DEFAULT : AVDISCARD_ALL;
}

// Held packets go first, then the context, then io_, which the context may use until it is closed.
// Also runs after a failed open, when ctx_ is null.
void LibavReader::CloseDemuxer() {
  {
    std::lock_guard lock(heldLock_);
    for (HeldPacket& p : heldOthers_) av_packet_free(&p.packet);
    heldOthers_.clear();
  }
  if (ctx_) {
    ClearLibavErrors(ctx_);
    avformat_close_input(&ctx_);
  }
  io_.reset();
}

void LibavReader::KeepOtherTracks() {
  keepOthers_ = true;
  ReadOtherTracks();
}

// A relay needs the other tracks' packets, so keeping them is switched on before it is stored.
// Passing null stops the relaying but not the queueing.
void LibavReader::Relay(PacketRelay* relay) {
  if (relay && !keepOthers_) KeepOtherTracks();
  std::lock_guard lock(heldLock_);
  relay_ = relay;
}

// Passes on, in file order, what was read ahead of the orvo packet numbered place, counting from
// 0. Audio read after three orvo packets has before 3: RelayBefore(2) leaves it queued,
// RelayBefore(3) passes it.
void LibavReader::RelayBefore(uint64_t place) {
  for (;;) {
    AVPacket* p = nullptr;
    PacketRelay* relay = nullptr;
    {
      std::lock_guard lock(heldLock_);
      if (!relay_ || heldOthers_.empty() || heldOthers_.front().before > place) return;
      p = heldOthers_.front().packet;
      relay = relay_;
      // Taken off the queue under the lock but passed on outside it, so a slow Pass does not hold
      // up the reading side.
      heldOthers_.pop_front();
    }
    struct Free {
      AVPacket*& p;
      ~Free() { av_packet_free(&p); }
    } free{p};
    relay->Pass(p);
  }
}

TrackTiming LibavReader::timing() const {
  const AVStream* st = ctx_->streams[track_];
  TrackTiming t;
  AVRational rate = st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0 ? st->avg_frame_rate : st->r_frame_rate;
  if (rate.num > 0 && rate.den > 0) t.rateNum = uint32_t(rate.num), t.rateDen = uint32_t(rate.den);
  AVRational aspect = st->sample_aspect_ratio.num > 0 ? st->sample_aspect_ratio : st->codecpar->sample_aspect_ratio;
  if (aspect.num > 0 && aspect.den > 0) t.aspectNum = uint32_t(aspect.num), t.aspectDen = uint32_t(aspect.den);
  t.fieldOrder = FieldOrderName(st->codecpar->field_order);
  if (st->codecpar->color_range == AVCOL_RANGE_MPEG) t.colorRange = "limited";
  if (st->codecpar->color_range == AVCOL_RANGE_JPEG) t.colorRange = "full";
  if (st->nb_frames > 0) t.frames = st->nb_frames;
  return t;
}

// Falls back to the decode time, then to NaN. With a time base of 1/1000, a stamp of 2500 gives
// 2.5.
double LibavReader::Seconds(const PacketStamp& stamp) const {
  const int64_t ts = stamp.pts != PacketStamp::kNoTime ? stamp.pts : stamp.dts;
  if (ts == PacketStamp::kNoTime) return std::numeric_limits<double>::quiet_NaN();
  return double(ts) * av_q2d(ctx_->streams[track_]->time_base);
}

std::vector<KeyFrame> LibavReader::KeyFrames() {
  AVStream* st = ctx_->streams[track_];
  // Matroska reads its cues when it first seeks.
  if (kind_ == Container::kMatroska && io_->seekable() && avformat_index_get_entries_count(st) == 0) {
    // The result is not looked at: a failed seek that adds no entries ends in an empty list. The
    // read position may move, so SeekTo seeks again or restarts afterwards.
    av_seek_frame(ctx_, track_, 0, AVSEEK_FLAG_BACKWARD);
    io_->Rethrow();
    ClearLibavErrors(ctx_);
  }
  const int count = avformat_index_get_entries_count(st);
  std::vector<KeyFrame> keys;
  if (count <= 0) return keys;
  // An index of every frame numbers them by their place in it; an index of
  // key frames only, by their time at the frame rate.
  const bool everyFrame = st->nb_frames == count;
  const AVRational rate = st->avg_frame_rate;
  if (!everyFrame && (rate.num <= 0 || rate.den <= 0)) return keys;
  const int64_t start = avformat_index_get_entry(st, 0)->timestamp;
  for (int i = 0; i < count; ++i) {
    const AVIndexEntry* e = avformat_index_get_entry(st, i);
    if (!(e->flags & AVINDEX_KEYFRAME)) continue;
    KeyFrame k;
    if (everyFrame) {
      k.frame = uint64_t(i);
    } else {
      // (ts - start) * tb * rate frames, rounded.
      const AVRational perFrame = av_mul_q(st->time_base, rate);
      int64_t since = 0;
      if (__builtin_sub_overflow(e->timestamp, start, &since) || since < 0) continue;
      // With a time base of 1/1000 and 25 frames a second, perFrame is 1/40, so an entry 2001 ms
      // after the first becomes frame 50.
      const int64_t n = av_rescale_rnd(since, perFrame.num, perFrame.den, AV_ROUND_NEAR_INF);
      // Keeps frame numbers strictly rising: of two entries that round to the same frame, the
      // first stays.
      if (n < 0 || (!keys.empty() && uint64_t(n) <= keys.back().frame)) continue;
      k.frame = uint64_t(n);
    }
    k.timestamp = e->timestamp;
    k.seconds = double(e->timestamp) * av_q2d(st->time_base);
    k.position = e->pos;
    keys.push_back(k);
  }
  return keys;
}

// Returns the number of the frame the next Read gives, which may be before the one asked for. With
// key frames 0, 50 and 100, asking for 70 lands on 50.
uint64_t LibavReader::SeekTo(uint64_t frame) {
  // Neither case moves the demuxer, so the answer 0 holds only while nothing has been read.
  if (frame == 0 || !io_->seekable()) return 0;
  const std::vector<KeyFrame> keys = KeyFrames();
  const KeyFrame* at = nullptr;
  for (const KeyFrame& k : keys)
    if (k.frame <= frame) at = &k;
  if (at && at->frame > 0) {
    const int64_t ts = at->timestamp;
    const int r = av_seek_frame(ctx_, track_, ts, AVSEEK_FLAG_BACKWARD);
    io_->Rethrow();
    ended_ = false;
    SourcedPacket landed;
    // It must be the key frame asked for, and an intra frame; else the
    // index is not to be trusted.
    if (r >= 0 && ReadTrack(landed) && IsIntraFrame(landed.bytes) &&
        (landed.stamp.pts == ts || (landed.stamp.pts == PacketStamp::kNoTime && landed.stamp.dts == ts))) {
      // The check used the packet up, so it is held for the next Read.
      held_ = std::move(landed);
      first_ = at->frame;
      sinceStart_ = 0;
      ClearLibavErrors(ctx_);
      return first_;
    }
  }
  Restart();
  return 0;
}

// Reopens the file instead of seeking in it. in_ must be rewound before OpenDemuxer reads the
// headers, and an end or damage noted during a failed seek is cleared.
void LibavReader::Restart() {
  CloseDemuxer();
  if (!in_.Seek(0)) throw ToolError(kExitBadInput, "cannot read " + name_ + " again from its start");
  held_.reset();
  first_ = sinceStart_ = 0;
  ended_ = false;
  damage_.clear();
  OpenDemuxer();
}

// Packets are counted here, not in ReadTrack, so the one SeekTo tests counts once, when it is
// handed out.
bool LibavReader::Read(SourcedPacket& packet) {
  if (held_) {
    packet = std::move(*held_);
    held_.reset();
    ++sinceStart_;
    return true;
  }
  if (!ReadTrack(packet)) return false;
  ++sinceStart_;
  return true;
}

bool LibavReader::ReadTrack(SourcedPacket& packet) {
  if (ended_) return false;
  for (;;) {
    const int r = av_read_frame(ctx_, packet_);
    io_->Rethrow();
    if (r == AVERROR(EAGAIN)) continue;
    if (r < 0) {
      Ended(r);
      return false;
    }
    if (packet_->stream_index != track_) {
      if (keepOthers_) {
        AVPacket* p = av_packet_alloc();
        if (!p) throw std::bad_alloc();
        // Moves the payload without a copy and leaves packet_ blank, so the unref below has
        // nothing to release.
        av_packet_move_ref(p, packet_);
        std::lock_guard lock(heldLock_);
        heldOthers_.push_back({p, packetsRead_});
      }
      av_packet_unref(packet_);
      continue;
    }
    packet.bytes.assign(packet_->data, packet_->data + packet_->size);
    packet.offset = packet_->pos > 0 ? uint64_t(packet_->pos) : 0;
    packet.stamp = PacketStamp{packet_->pts, packet_->dts, packet_->duration, (packet_->flags & AV_PKT_FLAG_KEY) != 0,
                               packetsRead_++};
    av_packet_unref(packet_);
    return true;
  }
}

// A read error counts first, then an error logged before a normal end, then a short count. With
// 100 frames listed, a seek to 50 and 30 packets read, the track ended after 80. A container that
// lists no count skips the last test.
void LibavReader::Ended(int code) {
  ended_ = true;
  const int64_t listed = ctx_->streams[track_]->nb_frames;
  if (code != AVERROR_EOF) {
    damage_ = "the container cannot be read further: " + LibavErrorText(code, ctx_);
  } else if (std::string logged = LoggedLibavError(ctx_); !logged.empty()) {
    damage_ = "the container is damaged: " + logged;
  } else if (listed > 0 && first_ + sinceStart_ < uint64_t(listed)) {
    damage_ = "the container lists " + std::to_string(listed) + " frames, but its orvo track ends after " +
              std::to_string(first_ + sinceStart_) + " (the file is cut or damaged)";
  }
}

}  // namespace orvo::tool
