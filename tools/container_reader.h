// SPDX-License-Identifier: BSD-2-Clause
// A container (Matroska, AVI or MOV) read for its orvo track: the track that
// holds frames with the FourCC ORVO, one frame to a packet, given to the
// frame source as a PacketSource. It also tells what the container says: its
// tracks, the track's timing, aspect, field order and colour range, and its
// index of key frames, through which a decode that starts late seeks.
//
// Frames are numbered by their place in the track (frame 0 is its first
// packet). A container whose index lists every frame (AVI, MOV) gives a key
// frame's number by its place there; Matroska's cues list key frames only,
// and their number follows from their time at the track's frame rate.
//
// The packets of the other tracks are held for a PacketRelay (a writer that
// copies them) when asked for, else dropped; the writer takes those that
// come before each frame it writes, so they reach it in the file's order
// however far the reading runs ahead (on a thread of its own). Needs no libavformat
// header: a build without container support has no reader (Open gives none).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "container_format.h"
#include "frame_source.h"
#include "seekable_bytes.h"

namespace orvo::tool {

// One track as the container describes it.
struct TrackInfo {
  int index = 0;
  std::string type;   // "video", "audio", "subtitle", "data", "attachment"
  std::string codec;  // libavcodec's name, or the FourCC of a codec it does not know ("ORVO")
  bool orvo = false;  // the track the frames are read from
  uint32_t width = 0, height = 0;  // video
  uint32_t sampleRate = 0, channels = 0;  // audio
  std::string language;
};

// What the container says about the orvo track (0 and empty where it says nothing).
struct TrackTiming {
  uint32_t rateNum = 0, rateDen = 0;      // frames per second
  uint32_t aspectNum = 0, aspectDen = 0;  // pixel aspect
  std::string fieldOrder;                 // "progressive", "top first", "bottom first"...
  std::string colorRange;                 // "limited", "full"
  int64_t frames = -1;                    // frames the container lists; -1 when it lists none
};

struct KeyFrame {
  uint64_t frame = 0;     // its number in the track
  int64_t timestamp = 0;  // its time in the track's time base
  double seconds = 0;     // and in seconds
  int64_t position = -1;  // byte offset the index gives (-1: none)
};

// Where the packets of the other tracks go (container_writer.h).
class PacketRelay;

class ContainerReader : public PacketSource {
 public:
  // A reader when the bytes (whose first bytes are `head`) are a container
  // the tool reads, else none (no error: they may be a bare stream or
  // nothing the tool knows). Throws ToolError (bad input) for such a
  // container that cannot be opened or holds no orvo track.
  static std::unique_ptr<ContainerReader> Open(SeekableBytes& in, std::span<const uint8_t> head,
                                               const std::string& name);

  virtual Container kind() const = 0;
  virtual std::string formatName() const = 0;  // libavformat's, as "matroska,webm"
  virtual const std::vector<TrackInfo>& tracks() const = 0;
  virtual TrackTiming timing() const = 0;
  // Seconds of a stamp of the orvo track; NaN for none.
  virtual double Seconds(const PacketStamp& stamp) const = 0;
  // The key frames of the container's index, in order; empty when it has
  // none. It may move the reading: call it before the first Read (or
  // SeekTo) or after the last.
  virtual std::vector<KeyFrame> KeyFrames() = 0;
  // Positions the reading for a decode from `frame` on: at the last key frame
  // at or before it that the index gives, when the input can seek and the
  // frame there is an intra frame; else at the start. Returns the number of
  // the first frame Read then gives. Before the first Read.
  virtual uint64_t SeekTo(uint64_t frame) = 0;
  // Packets the orvo track gave so far (whatever became of them).
  virtual uint64_t packetsRead() const = 0;
  // After the last Read: why the track ended before its end (the file is
  // cut, the demuxer met damage); empty when it ended whole.
  virtual std::string Damage() const = 0;
  // The packets of the other tracks read from now on are held for a relay
  // (else they are dropped); before the first Read.
  virtual void KeepOtherTracks() = 0;
  // Where the held packets go (none: they stay held); the other tracks are
  // kept from now on. Not while another thread reads.
  virtual void Relay(PacketRelay* relay) = 0;
  // Hands the relay the held packets that were read before the orvo
  // packet at `place` (PacketStamp::place; UINT64_MAX: every one held),
  // on the caller's thread, which may be another than the one that reads.
  virtual void RelayBefore(uint64_t place) = 0;
};

}  // namespace orvo::tool
