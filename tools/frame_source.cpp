// SPDX-License-Identifier: BSD-2-Clause
// Frames of a .orvo stream with their verdicts, resynchronising after damage.
#include "frame_source.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "frame_check.h"

namespace orvo::tool {
namespace {

constexpr size_t kHeader = ORVO_HEADER_BYTES;
constexpr size_t kReadStep = size_t(1) << 24;  // a damaged size costs no more memory than the bytes there
constexpr size_t kScanStep = size_t(1) << 16;
constexpr size_t kLookahead = 8;

FrameHeader HeaderAt(const uint8_t* p) { return *ReadHeader(std::span<const uint8_t>(p, kHeader)); }

bool AbovePixelLimit(const FrameHeader& h, uint64_t maxPixels) {
  return maxPixels && uint64_t(h.width) * h.height > maxPixels;
}

std::string PixelLimitText(const FrameHeader& h, uint64_t maxPixels) {
  return "frames of " + std::to_string(h.width) + "x" + std::to_string(h.height) + " (" +
         std::to_string(uint64_t(h.width) * h.height) + " pixels) are above the limit of " +
         std::to_string(maxPixels) + " pixels";
}

}  // namespace

size_t FrameSource::Window::Fill(uint64_t wanted) {
  // More than memory can hold is read up to the end of the input at most.
  const size_t n = size_t(std::min<uint64_t>(wanted, SIZE_MAX / 2));
  while (size() < n && !ended_) {
    if (begin_ > 0 && buffer_.size() - begin_ < n) {  // move the bytes to the front first
      std::memmove(buffer_.data(), buffer_.data() + begin_, size());
      end_ -= begin_;
      begin_ = 0;
    }
    // Only the bytes asked for, so that a pipe is never waited on for more.
    const size_t want = std::min(n - size(), kReadStep);
    if (buffer_.size() < end_ + want) buffer_.resize(end_ + want);
    const size_t got = in_.Read(buffer_.data() + end_, want);
    end_ += got;
    if (got == 0) ended_ = true;
  }
  return size();
}

void FrameSource::Window::Drop(size_t n) {
  n = std::min(n, size());
  begin_ += n;
  offset_ += n;
  if (begin_ == end_) begin_ = end_ = 0;
}

void FrameSource::Window::Take(size_t n, std::vector<uint8_t>& out) {
  n = std::min(n, size());
  if (begin_ == 0 && end_ == n) {
    buffer_.resize(n);
    out.swap(buffer_);
    begin_ = end_ = 0;
    offset_ += n;
    return;
  }
  out.assign(data(), data() + n);
  Drop(n);
}

FrameSource::FrameSource(ByteSource& in, const FrameSourceOptions& options)
    : window_(std::in_place, in, options.firstOffset), options_(options) {
  const size_t have = window_->Fill(kHeader);
  if (have == 0) throw StreamError(StreamError::Kind::kEmpty, "empty stream (no frames)");
  const std::span<const uint8_t> head(window_->data(), have);
  if (!LooksLikeStream(head))
    throw StreamError(StreamError::Kind::kNotAStream, "not an orvo stream (no frame header at its start)");
  // Pictures above the limit are refused before a frame is read.
  if (LooksLikeFrameHeader(head))
    if (const FrameHeader h = HeaderAt(window_->data()); AbovePixelLimit(h, options_.maxPixels))
      throw StreamError(StreamError::Kind::kTooLarge, PixelLimitText(h, options_.maxPixels));
  Settle();
}

FrameSource::FrameSource(PacketSource& in, const FrameSourceOptions& options) : packets_(&in), options_(options) {
  Settle();
}

void FrameSource::Settle() {
  next_ = options_.firstIndex;
  // The stream's header: the first sound frame's, unless the next two sound
  // frames agree with each other and not with it.
  std::vector<const SourcedFrame*> sound;
  while (ahead_.size() < kLookahead) {
    SourcedFrame f;
    if (!ReadRaw(f)) break;
    ahead_.push_back(std::move(f));
    if (ahead_.back().verdict != Verdict::kGood) continue;
    sound.push_back(&ahead_.back());
    if (sound.size() == 3 || (sound.size() == 2 && Disagreement(sound[0]->header, sound[1]->header).empty())) break;
  }
  if (!sound.empty()) {
    const bool secondWins = sound.size() == 3 && !Disagreement(sound[0]->header, sound[1]->header).empty() &&
                            Disagreement(sound[1]->header, sound[2]->header).empty();
    stream_ = sound[secondWins ? 1 : 0]->header;
  } else if (const SourcedFrame* first = FirstWithHeader()) {
    stream_ = first->header;  // nothing sound: every frame is damaged
  } else if (packets_ && ahead_.empty()) {
    throw StreamError(StreamError::Kind::kEmpty, "empty track (no frames)");
  } else {
    throw StreamError(StreamError::Kind::kNotAStream,
                      packets_ ? "its orvo track holds no frame header" : "not an orvo stream (it holds no frame header)");
  }
  if (stream_.width == 0 || stream_.height == 0)
    throw StreamError(StreamError::Kind::kNotAStream, "frame header with a zero picture size");
  if (AbovePixelLimit(stream_, options_.maxPixels))
    throw StreamError(StreamError::Kind::kTooLarge, PixelLimitText(stream_, options_.maxPixels));
  if (options_.judge && options_.checkPayloads) {
    Result<Decoder> dec = Decoder::Open(stream_);
    if (!dec) throw StreamError(StreamError::Kind::kNoDecoder, dec.error().message);
    checker_.emplace(std::move(*dec));
    judge_ = FrameJudge(&*checker_);
  }
}

const SourcedFrame* FrameSource::FirstWithHeader() const {
  for (const SourcedFrame& f : ahead_)
    if (f.header.marker == ORVO_MARKER) return &f;  // a packet without one has a zeroed header
  return nullptr;
}

bool FrameSource::StartsFrame(size_t p) {
  if (window_->Fill(uint64_t(p) + kHeader) < p + kHeader || !LooksLikeFrameHeader({window_->data() + p, kHeader})) return false;
  const FrameHeader h = HeaderAt(window_->data() + p);
  if (!SizeFault(h, options_.maxPixels).empty()) return false;
  if (window_->Fill(uint64_t(p) + h.totalSize) - p < h.totalSize) return false;
  return ChecksumHolds({window_->data() + p, h.totalSize});
}

bool FrameSource::Resync(uint64_t from) {
  window_->Drop(size_t(from - window_->offset()));
  for (;;) {
    const size_t have = window_->Fill(kScanStep);
    if (have < kHeader) {
      window_->Drop(have);
      return false;
    }
    // A frame starts with its marker, 0xFFFFFFFF.
    const size_t last = have - kHeader;
    size_t p = 0;
    while (p <= last) {
      const void* ff = std::memchr(window_->data() + p, 0xFF, last + 1 - p);
      if (!ff) {
        p = last + 1;
        break;
      }
      p = size_t(static_cast<const uint8_t*>(ff) - window_->data());
      if (StartsFrame(p)) {
        window_->Drop(p);
        return true;
      }
      ++p;
    }
    window_->Drop(p);
  }
}

bool FrameSource::ReadBytes(SourcedFrame& f) {
  if (ended_) return false;
  f.skipped = pendingSkip_;
  pendingSkip_ = 0;
  // Bytes that do not start a frame are passed over up to the next frame.
  for (;;) {
    const size_t have = window_->Fill(kHeader);
    if (have >= kHeader && LooksLikeFrameHeader({window_->data(), have})) break;
    const uint64_t from = window_->offset();
    if (have < kHeader || !Resync(from + 1)) {
      window_->Drop(window_->size());
      trailing_ = f.skipped + (window_->offset() - from);
      ended_ = true;
      return false;
    }
    f.skipped += window_->offset() - from;
  }
  f.offset = window_->offset();
  f.header = HeaderAt(window_->data());
  const uint32_t total = f.header.totalSize;
  f.verdict = Verdict::kDamaged;
  f.sound = false;
  // A damaged frame reaches up to the next frame start (at most to its
  // declared end; what lies beyond holds no frame), which is searched for from
  // its second byte when its declared end holds none.
  auto resyncFrom = [&](uint64_t declared) {
    const bool found = Resync(f.offset + 1);
    const uint64_t reach = window_->offset() - f.offset;
    f.length = std::min(reach, declared);
    (found ? pendingSkip_ : trailing_) = reach - f.length;
    ended_ = !found;
    if (f.bytes.size() > f.length) f.bytes.resize(size_t(f.length));
  };

  if (std::string fault = SizeFault(f.header, options_.maxPixels); !fault.empty()) {
    f.reason = fault;
    f.bytes.assign(window_->data(), window_->data() + kHeader);
    resyncFrom(UINT64_MAX);  // its size means nothing
    return true;
  }
  const size_t have = window_->Fill(total);
  if (have >= total) {
    // A good frame takes its bytes from the window without a copy.
    f.reason = FrameFault({window_->data(), total});
    if (f.reason.empty()) {
      f.verdict = Verdict::kGood;
      f.sound = true;
      f.length = total;
      window_->Take(total, f.bytes);
      return true;
    }
  }
  f.bytes.assign(window_->data(), window_->data() + std::min<size_t>(have, total));
  if (have < total) {
    // The input ends inside it: cut, unless a frame starts after its
    // header, in which case its size is wrong.
    f.reason = "cut short: " + std::to_string(have) + " of its " + std::to_string(total) + " bytes are there";
    resyncFrom(total);
    if (!ended_) f.reason = "its size of " + std::to_string(total) + " bytes runs into the next frame";
    else f.verdict = Verdict::kCut;
    return true;
  }
  f.sound = HeaderFault(f.header).empty();  // only the checksum failed
  if (window_->Fill(uint64_t(total) + 1) == total || StartsFrame(total)) {
    f.length = total;
    window_->Drop(total);
  } else {
    resyncFrom(total);
  }
  return true;
}

bool FrameSource::ReadPacket(SourcedFrame& f) {
  SourcedPacket packet;
  if (nextPacket_) {
    packet = std::move(*nextPacket_);
    nextPacket_.reset();
  } else if (!packets_->Read(packet)) {
    return false;
  }
  f.offset = packet.offset;
  f.skipped = 0;
  f.length = packet.bytes.size();
  f.stamp = packet.stamp;
  f.bytes = std::move(packet.bytes);
  f.verdict = Verdict::kDamaged;
  f.sound = false;
  f.header = FrameHeader{};
  if (!LooksLikeFrameHeader(f.bytes)) {
    f.reason = f.bytes.size() < kHeader ? "its packet of " + std::to_string(f.bytes.size()) + " bytes is shorter than a frame header"
                                        : "its packet does not start with a frame header";
    return true;
  }
  f.header = HeaderAt(f.bytes.data());
  const uint32_t total = f.header.totalSize;
  if (std::string fault = SizeFault(f.header, options_.maxPixels); !fault.empty()) {
    f.reason = fault;
    return true;
  }
  if (f.bytes.size() != total) {
    f.reason = "its packet holds " + std::to_string(f.bytes.size()) + " bytes, its frame header says " + std::to_string(total);
    if (f.bytes.size() < total) {
      // Cut when the track ends with it.
      nextPacket_.emplace();
      if (!packets_->Read(*nextPacket_)) {
        nextPacket_.reset();
        f.verdict = Verdict::kCut;
        f.reason = "cut short: " + std::to_string(f.bytes.size()) + " of its " + std::to_string(total) + " bytes are there";
      }
    }
    return true;  // what it did to the decoder's pictures is unknown
  }
  f.reason = FrameFault(f.bytes);
  f.sound = f.reason.empty() || HeaderFault(f.header).empty();
  if (f.reason.empty()) f.verdict = Verdict::kGood;
  return true;
}

void FrameSource::Judge(SourcedFrame& f) {
  f.index = next_++;
  // Agreement with the stream's header, which is settled only now.
  if (f.verdict == Verdict::kGood) {
    if (std::string why = Disagreement(f.header, stream_); !why.empty()) f.verdict = Verdict::kDamaged, f.reason = why;
  } else if (f.verdict == Verdict::kCut) {
    // The bytes there may be decoded as the frame truncated there, if what
    // its header says holds.
    std::string why = HeaderFault(f.header);
    if (why.empty()) why = Disagreement(f.header, stream_);
    if (!why.empty()) f.verdict = Verdict::kDamaged, f.reason = AlsoCut(why, f.reason);
  }
  if (options_.judge) judge_.Judge(f);
}

bool FrameSource::Next(SourcedFrame& frame) {
  if (!ahead_.empty()) {
    frame = std::move(ahead_.front());
    ahead_.pop_front();
  } else if (!ReadRaw(frame)) {
    return false;
  }
  Judge(frame);
  return true;
}

}  // namespace orvo::tool
