// Frame-by-frame reading of .orvo streams.
#include "orvo_stream.h"

#include <cerrno>
#include <cstring>

#include "tool_error.h"

namespace orvo::tool {

// Splits a byte stream into frames by the size each header carries. Read chains ReadHead and
// ReadBody over one buffer; a caller that takes the two steps itself must hand ReadBody that same
// buffer, straight after ReadHead returned kFrame.
OrvoStreamReader::Next OrvoStreamReader::Read(std::vector<uint8_t>& frame) {
  Next head = ReadHead(frame);
  return head == Next::kFrame ? ReadBody(frame) : head;
}

OrvoStreamReader::Next OrvoStreamReader::ReadHead(std::vector<uint8_t>& frame) {
  frame.resize(52);
  size_t got = std::fread(frame.data(), 1, 52, in_);
  if (std::ferror(in_)) throw ToolError(kExitBadInput, "cannot read " + name_ + ": " + std::strerror(errno));
  // Counts the reads that find the end or trailing bytes too, so index() is 0 after the first call
  // whatever it returned.
  ++index_;
  if (got == 0) return Next::kEnd;
  if (got < 52) {
    frame.resize(got);
    return Next::kTrailing;
  }
  return Next::kFrame;
}

OrvoStreamReader::Next OrvoStreamReader::ReadBody(std::vector<uint8_t>& frame) {
  // The size is little-endian and includes the header: bytes 00 01 00 00 give 256, leaving 204 to
  // read.
  declared_ = uint32_t(frame[4]) | uint32_t(frame[5]) << 8 | uint32_t(frame[6]) << 16 | uint32_t(frame[7]) << 24;
  if (declared_ < 52 || declared_ > limit_)
    throw ToolError(kExitBadInput, name_ + ": frame " + std::to_string(index_ - 1) + " has an implausible size of " +
                                       std::to_string(declared_) + " bytes; the stream is damaged");
  // Read in steps, so a damaged size on a short file costs no more memory
  // than the bytes that are there.
  constexpr size_t kStep = size_t(1) << 24;
  // The header is already in the buffer, so a declared size of 52 skips the loop.
  size_t have = 52;
  while (have < declared_) {
    size_t want = declared_ - have < kStep ? declared_ - have : kStep;
    frame.resize(have + want);
    size_t got = std::fread(frame.data() + have, 1, want, in_);
    if (std::ferror(in_)) throw ToolError(kExitBadInput, "cannot read " + name_ + ": " + std::strerror(errno));
    have += got;
    if (got < want) {
      frame.resize(have);
      return Next::kCut;
    }
  }
  return Next::kFrame;
}

}  // namespace orvo::tool
