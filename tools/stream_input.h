// SPDX-License-Identifier: BSD-2-Clause
// A stream opened for a command: the input file, bare (.orvo) or a container
// (Matroska, AVI, MOV) whose orvo track holds the frames, its frames with the
// verdicts they earn alone (frame_source.h; the rest of the verdict is the
// pipeline's, stream_pipeline.h), and the picture its header describes; and
// the tool's rule for damage, applied to the judged frames in stream order:
// without --keep-going the first damaged or cut frame, the first bytes that
// hold no frame, or a container that ends damaged, end the run with exit
// code 4 and a message naming them; with --keep-going each is reported and
// passed over, every good frame is kept, and the run still ends with exit 4.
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
  // What the frames are read through; the thread that reads them shares it.
  struct Reading {
    Reading(const std::string& path, uint64_t maxPixels, const ReadOptions& read);
    InputFile file;
    FileBytes bytes;
    std::unique_ptr<ContainerReader> container;
    ReadOptions read;
    FrameSource source;  // verdicts from each frame alone

   private:
    FrameSource OpenFrames(uint64_t maxPixels);
  };

  // Throws ToolError (bad input) for a missing, empty or foreign file and for
  // pictures above maxPixels (0: no limit).
  StreamInput(const std::string& path, uint64_t maxPixels, const ReadOptions& read = {});
  const StreamPicture& picture() const { return picture_; }
  const std::string& name() const { return reading_->file.name(); }
  const std::shared_ptr<Reading>& reading() const { return reading_; }
  // The container the frames come from; null for a bare stream.
  ContainerReader* container() const { return reading_->container.get(); }
  Container kind() const { return container() ? container()->kind() : Container::kBare; }
  // "NAME: frame N" for messages.
  std::string Where(const SourcedFrame& f) const;

  // The rule for damage on the judged frame f (and the bytes before it that
  // hold no frame): true when the command keeps it, false when it is passed
  // over (keepGoing); throws ToolError (exit 4) when it ends the run.
  // salvageCut: a cut frame the command decoded is kept (with keepGoing).
  bool Keep(const SourcedFrame& f, bool keepGoing, bool salvageCut = false);
  // The cut frame f was decoded as the frame truncated there.
  void Salvaged(const SourcedFrame& f);
  // The rule for damage on what follows the last frame (bytes that hold no
  // frame, a container that ends damaged), once the frames are read to the
  // end of the input; nothing when the reading stopped at the end wanted.
  void End(bool keepGoing);
  // Frames there are up to the end of the reading (damaged ones included),
  // of those given to Keep.
  uint64_t framesSeen() const { return framesSeen_; }
  // The exit code of a run that got to the end: 4 (after a summary warning)
  // when damage was passed over or a cut frame decoded, else 0.
  int Finish() const;

 private:
  void Damage(const std::string& what, bool keepGoing);

  std::shared_ptr<Reading> reading_;
  StreamPicture picture_;
  uint64_t damagedFrames_ = 0, passedBytes_ = 0, framesSeen_ = 0;
  bool salvaged_ = false, containerDamaged_ = false;
};

}  // namespace orvo::tool
