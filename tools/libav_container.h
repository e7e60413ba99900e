// SPDX-License-Identifier: BSD-2-Clause
// The container reader's libavformat side, which the writer that copies a
// container's other tracks reaches: the demuxer, its streams, and the relay
// the other tracks' packets go through.
#pragma once

extern "C" {
#include <libavcodec/packet.h>
#include <libavformat/avformat.h>
}

#include <deque>
#include <memory>
#include <mutex>
#include <optional>

#include "container_reader.h"
#include "libav_io.h"

namespace orvo::tool {

// The FourCC of orvo video in every container.
inline constexpr uint32_t kOrvoFourCc = MKTAG('O', 'R', 'V', 'O');

// Takes the packets of the tracks that are not orvo video, as they are read.
class PacketRelay {
 public:
  virtual ~PacketRelay() = default;
  // A packet of another track (its stream_index is the input's); the relay
  // takes its reference.
  virtual void Pass(AVPacket* packet) = 0;
};

class LibavReader final : public ContainerReader {
 public:
  // Throws ToolError (bad input) when it cannot be opened or has no orvo track.
  LibavReader(SeekableBytes& in, const AVInputFormat* format, Container kind, const std::string& name);
  ~LibavReader() override;

  bool Read(SourcedPacket& packet) override;
  Container kind() const override { return kind_; }
  std::string formatName() const override { return format_->name; }
  const std::vector<TrackInfo>& tracks() const override { return tracks_; }
  TrackTiming timing() const override;
  double Seconds(const PacketStamp& stamp) const override;
  std::vector<KeyFrame> KeyFrames() override;
  uint64_t SeekTo(uint64_t frame) override;
  uint64_t packetsRead() const override { return packetsRead_; }
  std::string Damage() const override { return damage_; }
  void KeepOtherTracks() override;
  void Relay(PacketRelay* relay) override;
  void RelayBefore(uint64_t place) override;

  const AVFormatContext* context() const { return ctx_; }
  int track() const { return track_; }

 private:
  void OpenDemuxer();
  // Whether the demuxer reads the other tracks' packets.
  void ReadOtherTracks();
  void CloseDemuxer();
  // The next packet of the orvo track from the demuxer; false at its end.
  bool ReadTrack(SourcedPacket& packet);
  void Ended(int code);
  // Reads again from the start, as a fresh reader would.
  void Restart();

  SeekableBytes& in_;
  const AVInputFormat* format_;
  Container kind_;
  std::string name_;
  std::unique_ptr<AvioContext> io_;
  AVFormatContext* ctx_ = nullptr;
  AVPacket* packet_ = nullptr;
  int track_ = -1;
  std::vector<TrackInfo> tracks_;
  bool keepOthers_ = false;
  struct HeldPacket {
    AVPacket* packet;
    uint64_t before;  // the place of the orvo packet read after it
  };
  std::mutex heldLock_;  // the reading thread holds packets, the writing thread relays them
  PacketRelay* relay_ = nullptr;
  std::deque<HeldPacket> heldOthers_;
  std::optional<SourcedPacket> held_;  // read by SeekTo to check the frame it lands on
  uint64_t first_ = 0;                 // number of the first frame read
  uint64_t packetsRead_ = 0, sinceStart_ = 0;
  bool ended_ = false;
  std::string damage_;
};

}  // namespace orvo::tool
