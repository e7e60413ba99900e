// A stream opened for a command: the input file, bare (.orvo) or a container
// (Matroska, AVI, MOV) whose orvo track holds the frames, its frames with
// their verdicts (frame_source.h), and the picture its header describes. For
// the commands that keep the good frames (decode, truncate, downscale, mux,
// demux) it also applies the tool's rule for damage: without --keep-going
// the first damaged or cut frame, the first bytes that hold no frame, or a
// container that ends damaged, end the run with exit code 4 and a message
// naming them; with --keep-going each is reported and passed over, every
// good frame is kept, and the run still ends with exit 4.
// A decode with --keep-going also decodes a last frame cut short, as the
// frame truncated where the input ends (with a warning: its bytes cannot be
// checked); the run still ends with exit 4.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "container_reader.h"
#include "frame_source.h"
#include "input_file.h"
#include "stream_format.h"

namespace orvo::tool {

// How a command reads a stream, beyond its frames' verdicts.
struct ReadOptions {
  // The frames it wants: start to end - 1, by their number in the stream.
  // Frames before the start are not read where the input can skip them (the
  // reading starts at the last intra frame at or before it; its frames
  // before the start are there for their pictures), and the reading ends
  // before the end.
  uint64_t start = 0, end = UINT64_MAX;
  // A container's other tracks are kept for the writer that copies them.
  bool otherTracks = false;
};

class StreamInput {
 public:
  // Throws ToolError (bad input) for a missing, empty or foreign file and for
  // pictures above maxPixels (0: no limit). checkPayloads: every frame is
  // decoded (without a picture) before it counts as good, for commands that
  // do not decode the frames themselves.
  StreamInput(const std::string& path, uint64_t maxPixels, bool checkPayloads, const ReadOptions& read = {});
  const StreamPicture& picture() const { return picture_; }
  const std::string& name() const { return file_.name(); }
  // The container the frames come from; null for a bare stream.
  ContainerReader* container() const { return container_.get(); }
  Container kind() const { return container_ ? container_->kind() : Container::kBare; }
  // Every frame, good or not (for info).
  FrameSource& frames() { return source_; }
  // "NAME: frame N" for messages.
  std::string Where(const SourcedFrame& f) const;

  // The next good frame of those wanted; false after the last. Damage on
  // the way ends the run (ToolError, exit 4) or, with keepGoing, is reported
  // and passed over. salvageCut (with keepGoing): a cut frame is given too,
  // for the caller to decode as the frame truncated there (Decoder::MendCut).
  bool NextGood(SourcedFrame& f, bool keepGoing, bool salvageCut = false);
  // The codec refused the good (or salvaged) frame f: it is damaged like any
  // other.
  void Refused(const SourcedFrame& f, const std::string& why, bool keepGoing);
  // The cut frame f was decoded as the frame truncated there.
  void Salvaged(const SourcedFrame& f);
  // Frames there are up to the end of the reading (damaged ones included).
  uint64_t framesSeen() const { return framesSeen_; }
  // The exit code of a run that got to the end: 4 (after a summary warning)
  // when damage was passed over, else 0.
  int Finish() const;

 private:
  FrameSource OpenFrames(uint64_t maxPixels, bool checkPayloads);
  void Damage(const std::string& what, bool keepGoing);
  // What the bytes that hold no frame before f, or at the end, are.
  std::string Gap(const SourcedFrame& f) const;
  std::string Trailing() const;

  InputFile file_;
  FileBytes bytes_;
  std::unique_ptr<ContainerReader> container_;
  ReadOptions read_;
  FrameSource source_;
  StreamPicture picture_;
  uint64_t damagedFrames_ = 0, passedBytes_ = 0, framesSeen_ = 0;
  bool salvaged_ = false, containerDamaged_ = false;
};

}  // namespace orvo::tool
