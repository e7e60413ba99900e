// SPDX-License-Identifier: BSD-2-Clause
// A stream's frames for a command, and the tool's rule for damage.
#include "stream_input.h"

#include "console.h"
#include "frame_check.h"
#include "header_walk.h"
#include "tool_error.h"

namespace orvo::tool {
namespace {

// Bytes a container is recognised by: its first headers.
constexpr size_t kProbeBytes = 16384;

// Null stands for a bare stream; OpenFrames() then reads the frames from bytes directly.
std::unique_ptr<ContainerReader> OpenContainer(FileBytes& bytes, const std::string& name) {
  // A bare stream starts with a frame header: a pipe is not waited on for more.
  if (LooksLikeStream(bytes.Peek(ORVO_HEADER_BYTES))) return nullptr;
  return ContainerReader::Open(bytes, bytes.Peek(kProbeBytes), name);
}

}  // namespace

// Members are initialised in their declared order, which matters here: bytes reads from file, and
// OpenFrames() uses bytes, container and read, so source has to come last.
StreamInput::Reading::Reading(const std::string& path, uint64_t maxPixels, const ReadOptions& r)
    : file(path), bytes(file), container(OpenContainer(bytes, file.name())), read(r), source(OpenFrames(maxPixels)) {}

FrameSource StreamInput::Reading::OpenFrames(uint64_t maxPixels) {
  FrameSourceOptions options;
  options.maxPixels = maxPixels;
  options.judge = false;
  try {
    if (container) {
      if (read.otherTracks) container->KeepOtherTracks();
      // Reading may begin before the frame asked for, so numbering starts from the frame reached:
      // with a start of 100 and the last intra frame at 96, the first index is 96.
      options.firstIndex = container->SeekTo(read.start);
      return FrameSource(*container, options);
    }
    const StartPoint start = WalkToFrame(bytes, read.start);
    options.firstIndex = start.index, options.firstOffset = start.offset;
    return FrameSource(bytes, options);
  } catch (const StreamError& e) {
    // Only the size limit can be lifted by an option, so other stream errors get no hint.
    const bool limit = e.kind() == StreamError::Kind::kTooLarge;
    throw ToolError(kExitBadInput, file.name() + ": " + e.what() + (limit ? " (--max-pixels raises it)" : ""));
  }
}

StreamInput::StreamInput(const std::string& path, uint64_t maxPixels, const ReadOptions& read)
    : reading_(std::make_shared<Reading>(path, maxPixels, read)),
      picture_(StreamPicture::FromHeader(reading_->source.stream())) {}

std::string StreamInput::Where(const SourcedFrame& f) const { return name() + ": frame " + std::to_string(f.index); }

// Returns only with keepGoing, so the counters callers raise afterwards cover just the damage
// passed over.
void StreamInput::Damage(const std::string& what, bool keepGoing) {
  if (!keepGoing) throw ToolError(kExitDecode, what);
  Warn(what + "; skipped");
}

bool StreamInput::Keep(const SourcedFrame& f, bool keepGoing, bool salvageCut) {
  // Damaged frames count too, and the count is set before Damage() can throw: index 9 makes it 10.
  framesSeen_ = f.index + 1;
  // The gap is judged apart from the frame, so without keepGoing it ends the run even before a
  // good frame. A frame at byte 500 with 20 skipped is reported from byte 480.
  if (f.skipped) {
    Damage(name() + ": " + std::to_string(f.skipped) + " bytes before frame " + std::to_string(f.index) +
               " (from byte " + std::to_string(f.offset - f.skipped) + ") hold no frame",
           keepGoing);
    passedBytes_ += f.skipped;
  }
  // A cut frame kept here raises no counter; the caller has to report it through Salvaged(), or
  // Finish() would not see it.
  if (f.verdict == Verdict::kGood || (f.verdict == Verdict::kCut && keepGoing && salvageCut)) return true;
  Damage(Where(f) + ": " + f.reason, keepGoing);
  ++damagedFrames_;
  return false;
}

void StreamInput::Salvaged(const SourcedFrame& f) {
  Warn(Where(f) + ": " + f.reason + ", which cannot be checked; decoded as the frame truncated there");
  salvaged_ = true;
}

void StreamInput::End(bool keepGoing) {
  // With an end of 50, 50 frames seen means the reading stopped on request, so what follows is not
  // judged.
  if (framesSeen_ >= reading_->read.end) return;
  if (const uint64_t trailing = reading_->source.trailingBytes()) {
    Damage(name() + ": the last " + std::to_string(trailing) + " bytes hold no frame", keepGoing);
    passedBytes_ += trailing;
  }
  const ContainerReader* c = container();
  if (c && !c->Damage().empty()) {
    // Container damage has no frame or byte count, so this flag alone carries it to Finish().
    containerDamaged_ = true;
    Damage(name() + ": " + c->Damage(), keepGoing);
  }
}

// Call it after End(), which can still add trailing bytes or container damage.
int StreamInput::Finish() const {
  // Container damage alone was already reported by End() and leaves nothing to total, so it sets
  // the exit code without a summary.
  if (damagedFrames_ == 0 && passedBytes_ == 0 && !salvaged_) return containerDamaged_ ? kExitDecode : kExitOk;
  Warn(name() + ": " + std::to_string(damagedFrames_) + " damaged frame(s) and " + std::to_string(passedBytes_) +
       " bytes that hold no frame skipped" + (salvaged_ ? ", the cut last frame decoded unchecked" : ""));
  return kExitDecode;
}

}  // namespace orvo::tool
