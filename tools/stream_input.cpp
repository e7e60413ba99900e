// The first frame of a .orvo stream and the frames after it.
#include "stream_input.h"

#include "commands.h"
#include "orvo/orvo.hpp"
#include "tool_error.h"

namespace orvo::tool {

StreamInput::StreamInput(const std::string& path) : file_(path), reader_(file_.get(), file_.name()) {
  // The header is checked before its totalSize is trusted.
  firstState_ = reader_.ReadHead(first_);
  if (firstState_ == OrvoStreamReader::Next::kEnd) throw ToolError(kExitBadInput, name() + ": empty stream (no frames)");
  if (firstState_ != OrvoStreamReader::Next::kFrame || DLL_OrvoCheckFrameHead(first_.data()) == 0)
    throw ToolError(kExitBadInput, name() + ": not an orvo stream (no frame header at its start)");
  Result<FrameHeader> h = ReadHeader(first_);
  picture_ = StreamPicture::FromHeader(*h);
  const Geometry& g = picture_.geometry;
  if (g.width == 0 || g.height == 0) throw ToolError(kExitBadInput, name() + ": frame header with a zero picture size");
  reader_.SetSizeLimit(FrameSizeLimit(*h));
  firstState_ = reader_.ReadBody(first_);
}

OrvoStreamReader::Next StreamInput::Read(std::vector<uint8_t>& frame) {
  if (firstPending_) {
    firstPending_ = false;
    frame.swap(first_);
    return firstState_;
  }
  return reader_.Read(frame);
}

bool StreamInput::MendCutFrame(std::vector<uint8_t>& frame) {
  Result<Decoder> any = Decoder::Open(std::span<const uint8_t>(frame));
  std::vector<uint8_t> mended;
  if (!any || !any->MendCut(frame, mended)) return false;
  frame.swap(mended);
  return true;
}

bool StreamInput::NextToRewrite(std::vector<uint8_t>& frame, std::string& where, bool& cut,
                                const std::string& cutNote) {
  const OrvoStreamReader::Next next = Read(frame);
  cut = next == OrvoStreamReader::Next::kCut;
  if (next == OrvoStreamReader::Next::kEnd) return false;
  where = name() + ": frame " + std::to_string(index());
  if (next == OrvoStreamReader::Next::kTrailing) {
    Warn(name() + ": " + std::to_string(frame.size()) + " bytes at the end are not a whole frame header; dropped");
    return false;
  }
  if (next == OrvoStreamReader::Next::kFrame) {
    Result<int32_t> c = TestCheckSum(frame);
    if (!c || *c == ORVO_CHECKSUM_MISMATCH || DLL_OrvoCheckFrameHead(frame.data()) == 0)
      throw ToolError(kExitDecode, where + ": " + (c && *c == ORVO_CHECKSUM_MISMATCH
                                                       ? "checksum mismatch (the frame is damaged)"
                                                       : "not a coded frame"));
  }
  if (cut) {
    Warn(where + " is cut short; " + cutNote);
    if (!MendCutFrame(frame)) return false;
  }
  return true;
}

}  // namespace orvo::tool
