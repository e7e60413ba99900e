// Opening a .orvo stream for the commands that read one: the first frame is
// read and checked, and its header describes the stream.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "file_io.h"
#include "orvo_stream.h"
#include "stream_format.h"

namespace orvo::tool {

class StreamInput {
 public:
  // Throws ToolError (bad input) for a missing, empty or foreign file.
  explicit StreamInput(const std::string& path);
  const StreamPicture& picture() const { return picture_; }
  const std::string& name() const { return file_.name(); }
  // The next frame (the first call returns the first frame).
  OrvoStreamReader::Next Read(std::vector<uint8_t>& frame);
  uint32_t declaredSize() const { return reader_.declaredSize(); }
  uint64_t index() const { return reader_.index(); }
  // Makes a cut frame (its bytes present) a valid truncated frame of that
  // size; false when fewer than 52 bytes are present.
  static bool MendCutFrame(std::vector<uint8_t>& frame);
  // The next frame of a stream being rewritten (truncated or downscaled);
  // false at the end. Trailing bytes that hold no frame header are dropped
  // with a warning. A damaged frame stops the run with a ToolError, since its
  // new checksum would hide the damage. A cut last frame is mended into a
  // truncated one of the bytes present (cutNote is the warning's tail) and
  // `cut` is set. `where` names the frame for messages.
  bool NextToRewrite(std::vector<uint8_t>& frame, std::string& where, bool& cut, const std::string& cutNote);

 private:
  InputFile file_;
  OrvoStreamReader reader_;
  StreamPicture picture_;
  std::vector<uint8_t> first_;
  OrvoStreamReader::Next firstState_;
  bool firstPending_ = true;
};

}  // namespace orvo::tool
