// Reading a .orvo stream: frames back to back, each totalSize bytes long.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace orvo::tool {

class OrvoStreamReader {
 public:
  enum class Next {
    kFrame,     // a whole frame
    kEnd,       // end of the stream
    kCut,       // the last frame, shorter than its totalSize (frame holds the bytes present)
    kTrailing,  // fewer than 52 bytes at the end (frame holds them)
  };
  OrvoStreamReader(std::FILE* in, std::string name) : in_(in), name_(std::move(name)) {}
  // Frame sizes above this are taken as damage (set from the first frame).
  void SetSizeLimit(uint64_t bytes) { limit_ = bytes; }
  // Reads the next frame. Throws ToolError (bad input) on read errors and on a
  // totalSize below 52 or above the limit.
  Next Read(std::vector<uint8_t>& frame);
  // Read in two steps: the 52-byte header (kFrame when it is whole), then the
  // rest of the frame (kFrame or kCut).
  Next ReadHead(std::vector<uint8_t>& frame);
  Next ReadBody(std::vector<uint8_t>& frame);
  // The totalSize of the frame last read and its index (0 for the first).
  uint32_t declaredSize() const { return declared_; }
  uint64_t index() const { return index_ - 1; }

 private:
  std::FILE* in_;
  std::string name_;
  uint64_t limit_ = uint64_t(1) << 31;
  uint32_t declared_ = 0;
  uint64_t index_ = 0;
};

}  // namespace orvo::tool
