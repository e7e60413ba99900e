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

std::unique_ptr<ContainerReader> OpenContainer(FileBytes& bytes, const std::string& name) {
  // A bare stream starts with a frame header: a pipe is not waited on for more.
  if (LooksLikeStream(bytes.Peek(ORVO_HEADER_BYTES))) return nullptr;
  return ContainerReader::Open(bytes, bytes.Peek(kProbeBytes), name);
}

}  // namespace

StreamInput::StreamInput(const std::string& path, uint64_t maxPixels, bool checkPayloads, const ReadOptions& read)
    : file_(path),
      bytes_(file_),
      container_(OpenContainer(bytes_, file_.name())),
      read_(read),
      source_(OpenFrames(maxPixels, checkPayloads)),
      picture_(StreamPicture::FromHeader(source_.stream())) {}

FrameSource StreamInput::OpenFrames(uint64_t maxPixels, bool checkPayloads) {
  FrameSourceOptions options{maxPixels, checkPayloads};
  try {
    if (container_) {
      if (read_.otherTracks) container_->KeepOtherTracks();
      options.firstIndex = container_->SeekTo(read_.start);
      return FrameSource(*container_, options);
    }
    const StartPoint start = WalkToFrame(bytes_, read_.start);
    options.firstIndex = start.index, options.firstOffset = start.offset;
    return FrameSource(bytes_, options);
  } catch (const StreamError& e) {
    const bool limit = e.kind() == StreamError::Kind::kTooLarge;
    throw ToolError(kExitBadInput, name() + ": " + e.what() + (limit ? " (--max-pixels raises it)" : ""));
  }
}

std::string StreamInput::Where(const SourcedFrame& f) const { return name() + ": frame " + std::to_string(f.index); }

std::string StreamInput::Gap(const SourcedFrame& f) const {
  return name() + ": " + std::to_string(f.skipped) + " bytes before frame " + std::to_string(f.index) +
         " (from byte " + std::to_string(f.offset - f.skipped) + ") hold no frame";
}

std::string StreamInput::Trailing() const {
  return name() + ": the last " + std::to_string(source_.trailingBytes()) + " bytes hold no frame";
}

void StreamInput::Damage(const std::string& what, bool keepGoing) {
  if (!keepGoing) throw ToolError(kExitDecode, what);
  Warn(what + "; skipped");
}

bool StreamInput::NextGood(SourcedFrame& f, bool keepGoing, bool salvageCut) {
  // Nothing after the last frame wanted is read.
  while (framesSeen_ < read_.end && source_.Next(f)) {
    framesSeen_ = f.index + 1;
    if (f.index >= read_.end) return false;
    if (f.skipped) {
      Damage(Gap(f), keepGoing);
      passedBytes_ += f.skipped;
    }
    if (f.verdict == Verdict::kGood || (f.verdict == Verdict::kCut && keepGoing && salvageCut)) return true;
    Damage(Where(f) + ": " + f.reason, keepGoing);
    ++damagedFrames_;
  }
  if (framesSeen_ >= read_.end) return false;
  if (source_.trailingBytes()) {
    Damage(Trailing(), keepGoing);
    passedBytes_ += source_.trailingBytes();
  }
  if (container_ && !container_->Damage().empty() && !containerDamaged_) {
    containerDamaged_ = true;
    Damage(name() + ": " + container_->Damage(), keepGoing);
  }
  return false;
}

void StreamInput::Refused(const SourcedFrame& f, const std::string& why, bool keepGoing) {
  if (f.verdict == Verdict::kGood) source_.Refused();  // a cut frame is the last: nothing needs its picture
  Damage(Where(f) + ": " + why, keepGoing);
  ++damagedFrames_;
}

void StreamInput::Salvaged(const SourcedFrame& f) {
  Warn(Where(f) + ": " + f.reason + ", which cannot be checked; decoded as the frame truncated there");
  salvaged_ = true;
}

int StreamInput::Finish() const {
  if (damagedFrames_ == 0 && passedBytes_ == 0 && !salvaged_) return containerDamaged_ ? kExitDecode : kExitOk;
  Warn(name() + ": " + std::to_string(damagedFrames_) + " damaged frame(s) and " + std::to_string(passedBytes_) +
       " bytes that hold no frame skipped" + (salvaged_ ? ", the cut last frame decoded unchecked" : ""));
  return kExitDecode;
}

}  // namespace orvo::tool
