// SPDX-License-Identifier: BSD-2-Clause
// The frames of a .orvo stream (frames back to back, each totalSize bytes),
// one at a time and each with the verdict every command acts on:
//  - good: a sound header that agrees with the stream, a plausible size, a
//    checksum that holds, the picture it needs from an earlier frame (inter
//    and repeated frames) decoded as in a clean stream, and, when the source
//    checks payloads, a payload the codec decodes (its own checksum of the
//    words it reads holds: a header field the checksum cannot see, such as
//    a lowered trit-plane count, makes it read fewer);
//  - damaged, with the reason;
//  - cut: the input ends inside it (only the last frame), and its header
//    is sound, agrees with the stream and needs a picture a clean decode
//    has, so the bytes there can be decoded as the frame truncated there
//    (a cut frame that fails one of these is damaged).
// Bytes that hold no frame (between frames or at the end) are passed over:
// after a damaged frame the source takes the next frame start at its
// declared end, or else searches from its second byte for one (a frame
// header with a plausible size and a checksum that holds). Every byte of
// the input is accounted for: the sum of every frame's `skipped` and
// `length`, plus trailingBytes(), is the input's size.
//
// The stream's header (what every frame must agree with) is the first
// sound frame's, unless the second sound frame differs from it and a third
// agrees with the second: then the first is the damaged one.
//
// A container's track gives its frames one to a packet (PacketSource): each
// packet is judged as one frame by the same checks, and a packet that is not
// exactly one frame is damaged (cut when it is the track's last); there is no
// search, since the next packet starts the next frame.
//
// The verdict has two halves: what the frame earns alone (its header, size
// and checksum, agreement with the stream's header), and what depends on the
// frames before it (frame_judge.h: the pictures it needs, and the codec's
// reading of its payload). The source gives both, or, for a consumer that
// judges the frames of a stream on several threads, the first alone.
//
// Memory: the frame being read, up to eight frames read ahead at the start,
// and what a search needs; never the whole input. Needs orvo.hpp and the
// standard library only; a consumer supplies the bytes through ByteSource or
// the packets through PacketSource.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

#include "frame_judge.h"
#include "orvo/orvo.hpp"

namespace orvo::tool {

// Bytes of the input, front to back.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  // Up to `bytes` bytes into data; fewer only at the end of the input, 0
  // there. Read errors are the source's own to report (by throwing).
  virtual size_t Read(uint8_t* data, size_t bytes) = 0;
};

// When a container's packet is presented, in the time base of its track, as
// the container gave it (kept when the frame is written back).
struct PacketStamp {
  static constexpr int64_t kNoTime = INT64_MIN;
  int64_t pts = kNoTime, dts = kNoTime;
  int64_t duration = 0;
  bool key = false;  // the container marks it as a key frame
  // Its place among the packets of its track the reader gave (0 for the
  // first): where the other tracks' packets read before it come.
  uint64_t place = 0;
  bool Timed() const { return pts != kNoTime || dts != kNoTime; }
};

// One packet of a container's track.
struct SourcedPacket {
  std::vector<uint8_t> bytes;
  uint64_t offset = 0;  // of its first byte in the file
  PacketStamp stamp;
};

// The packets of the track that holds the frames, in order.
class PacketSource {
 public:
  virtual ~PacketSource() = default;
  // The next packet; false at the end of the track. Errors are the source's
  // own to report (by throwing, or after the end).
  virtual bool Read(SourcedPacket& packet) = 0;
};

enum class Verdict : uint8_t { kGood, kDamaged, kCut };

struct SourcedFrame {
  uint64_t index = 0;    // frames (good or not) before it in the stream
  uint64_t offset = 0;   // of its first byte in the input
  uint64_t skipped = 0;  // bytes before it, after the frame before, that hold no frame
  uint64_t length = 0;   // bytes of the input it takes (up to the next frame's start)
  Verdict verdict = Verdict::kGood;
  std::string reason;    // why it is damaged or cut; empty when good
  bool sound = false;    // its header is sound (it fails at most its checksum, the agreement with the stream or later checks)
  FrameHeader header{};  // its header as read (zero for a packet that holds none)
  std::vector<uint8_t> bytes;  // its bytes: totalSize of them when good, fewer when cut or damaged
  PacketStamp stamp;     // a container's timing of it; none in a bare stream
};

// An input that is not an orvo stream at all, whose pictures are above the
// pixel limit, or for which no decoder can be opened.
class StreamError : public std::runtime_error {
 public:
  enum class Kind { kEmpty, kNotAStream, kTooLarge, kNoDecoder };
  StreamError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

struct FrameSourceOptions {
  uint64_t maxPixels = 0;  // frames of larger pictures are refused; 0: no limit
  // Decode every frame found good (without a picture) on a decoder of the
  // source's own, in stream order. A consumer that decodes the frames itself
  // leaves this off and reports the codec's refusals through Refused().
  bool checkPayloads = false;
  // Where the reading starts (at an intra frame, for a decode that seeks): the
  // index of the first frame and the input offset of the first byte.
  uint64_t firstIndex = 0, firstOffset = 0;
  // Off: every frame comes with the verdict it earns alone, for a
  // FrameJudge of the consumer's (checkPayloads is then ignored).
  bool judge = true;
};

class FrameSource {
 public:
  // Reads the first frames to settle the stream's header. Throws
  // StreamError for an empty input, one that does not start like an orvo
  // stream or holds no frame header, one whose first frame's picture is
  // above the pixel limit, and (checkPayloads) one no decoder opens for.
  explicit FrameSource(ByteSource& in, const FrameSourceOptions& options = {});
  // The same for a container's track, one frame to a packet.
  explicit FrameSource(PacketSource& in, const FrameSourceOptions& options = {});
  FrameSource(const FrameSource&) = delete;  // its judge points at its checker
  FrameSource& operator=(const FrameSource&) = delete;
  // The header every frame agrees with.
  const FrameHeader& stream() const { return stream_; }
  // The next frame; false at the end of the input.
  bool Next(SourcedFrame& frame);
  // The codec refused the good frame Next gave last: later frames that need
  // its picture are damaged. Call before the next Next. (A consumer that
  // decodes frames on several threads turns the judgment off and judges
  // each run of frames with a FrameJudge of its own.)
  void Refused() { judge_.Refused(); }
  // After the end: bytes after the last frame that hold no frame.
  uint64_t trailingBytes() const { return trailing_; }

 private:
  class Window {
   public:
    Window(ByteSource& in, uint64_t offset) : in_(in), offset_(offset) {}
    // At least n bytes from data(), fewer only at the end; returns size().
    size_t Fill(uint64_t n);
    const uint8_t* data() const { return buffer_.data() + begin_; }
    size_t size() const { return end_ - begin_; }
    uint64_t offset() const { return offset_; }  // input offset of data()[0]
    void Drop(size_t n);
    // Drops the first n bytes into out (its buffer and the window's trade
    // places, where the window holds those bytes alone; else a copy).
    void Take(size_t n, std::vector<uint8_t>& out);

   private:
    ByteSource& in_;
    std::vector<uint8_t> buffer_;
    size_t begin_ = 0, end_ = 0;
    uint64_t offset_ = 0;
    bool ended_ = false;
  };
  // The stream's header from the first frames, then the payload checker.
  void Settle();
  bool ReadRaw(SourcedFrame& f) { return packets_ ? ReadPacket(f) : ReadBytes(f); }
  bool ReadBytes(SourcedFrame& f);
  bool ReadPacket(SourcedFrame& f);
  const SourcedFrame* FirstWithHeader() const;
  // A frame start at window position p: a header with a plausible size and a
  // checksum that holds.
  bool StartsFrame(size_t p);
  // Drops the window up to `from`, then up to the next frame start; false
  // when the input holds none (it is then consumed).
  bool Resync(uint64_t from);
  // The verdict the frame earns alone, then (judge on) the judge's.
  void Judge(SourcedFrame& f);

  std::optional<Window> window_;  // bytes
  PacketSource* packets_ = nullptr;
  std::optional<SourcedPacket> nextPacket_;  // read ahead to tell the track's last packet
  FrameSourceOptions options_;
  FrameHeader stream_{};
  std::optional<Decoder> checker_;  // checkPayloads
  FrameJudge judge_;
  std::deque<SourcedFrame> ahead_;
  uint64_t next_ = 0, pendingSkip_ = 0, trailing_ = 0;
  bool ended_ = false;
};

}  // namespace orvo::tool
