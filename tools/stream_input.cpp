// A stream's frames for a command, and the tool's rule for damage.
#include "stream_input.h"

#include "console.h"
#include "tool_error.h"

namespace orvo::tool {
namespace {

FrameSource OpenSource(ByteSource& bytes, const std::string& name, uint64_t maxPixels, bool checkPayloads) {
  try {
    return FrameSource(bytes, FrameSourceOptions{maxPixels, checkPayloads});
  } catch (const StreamError& e) {
    const bool limit = e.kind() == StreamError::Kind::kTooLarge;
    throw ToolError(kExitBadInput, name + ": " + e.what() + (limit ? " (--max-pixels raises it)" : ""));
  }
}

}  // namespace

StreamInput::StreamInput(const std::string& path, uint64_t maxPixels, bool checkPayloads)
    : file_(path),
      bytes_(file_),
      source_(OpenSource(bytes_, file_.name(), maxPixels, checkPayloads)),
      picture_(StreamPicture::FromHeader(source_.stream())) {}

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
  while (source_.Next(f)) {
    if (f.skipped) {
      Damage(Gap(f), keepGoing);
      passedBytes_ += f.skipped;
    }
    if (f.verdict == Verdict::kGood || (f.verdict == Verdict::kCut && keepGoing && salvageCut)) return true;
    Damage(Where(f) + ": " + f.reason, keepGoing);
    ++damagedFrames_;
  }
  if (source_.trailingBytes()) {
    Damage(Trailing(), keepGoing);
    passedBytes_ += source_.trailingBytes();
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
  if (damagedFrames_ == 0 && passedBytes_ == 0 && !salvaged_) return kExitOk;
  Warn(name() + ": " + std::to_string(damagedFrames_) + " damaged frame(s) and " + std::to_string(passedBytes_) +
       " bytes that hold no frame skipped" + (salvaged_ ? ", the cut last frame decoded unchecked" : ""));
  return kExitDecode;
}

}  // namespace orvo::tool
