// SPDX-License-Identifier: BSD-2-Clause
// YUV4MPEG2 (Y4M) streams of 8-bit pictures: the stream header with its tags,
// and reading and writing frames (Y plane, then U and V, no padding).
#pragma once

#include <cstdint>
#include <cstdio>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "orvo/orvo.hpp"

namespace orvo::tool {

// A malformed or unsupported Y4M stream.
class Y4mError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The C and I tags, as a stream's host bytes keep them (orvo.hpp).
using orvo::Chroma;
using orvo::Interlace;

struct Y4mHeader {
  uint32_t width = 0, height = 0;
  uint32_t rateNum = 0, rateDen = 0;  // 0:0 when the F tag is missing
  bool hasAspect = false;             // an A tag, A0:0 (unknown) included
  uint32_t aspectNum = 0, aspectDen = 0;
  Chroma chroma = Chroma::kNone;
  Interlace interlace = Interlace::kNone;
  uint8_t colorRange = 0;           // XCOLORRANGE: 0 none, 1 LIMITED, 2 FULL
  bool yscss = false;               // XYSCSS with the value that follows from the C tag
  std::vector<std::string> extras;  // other X tags, kept as written (without the leading space)

  bool IsMono() const { return chroma == Chroma::kMono; }
  bool Is422() const { return chroma == Chroma::k422; }
  bool Is420() const { return !IsMono() && !Is422(); }
  bool Interlaced() const { return interlace == Interlace::kTopFirst || interlace == Interlace::kBottomFirst; }
  uint32_t ChromaWidth() const { return IsMono() ? 0 : (width + 1) / 2; }
  uint32_t ChromaHeight() const { return IsMono() ? 0 : Is422() ? height : (height + 1) / 2; }
  size_t LumaBytes() const { return size_t(width) * height; }
  size_t ChromaBytes() const { return size_t(ChromaWidth()) * ChromaHeight(); }
  size_t FrameBytes() const { return LumaBytes() + 2 * ChromaBytes(); }
};

// The tag text of a C or I value ("420jpeg", "t"...); empty for kNone.
const char* ChromaTag(Chroma c);
// The XYSCSS value that goes with a C tag ("420JPEG"...), empty if none.
const char* YscssValue(Chroma c);
char InterlaceTag(Interlace i);

// Header text as messages quote it: printable ASCII as it is, every other
// byte (CR, NUL, ...) and the backslash escaped (\x0d, \\).
std::string EscapeText(std::string_view text);

// Parses a stream header line (without its newline). Throws Y4mError.
Y4mHeader ParseY4mHeader(std::string_view line);
// Formats a stream header line, newline included.
std::string FormatY4mHeader(const Y4mHeader& h);

class Y4mReader {
 public:
  // name is used in messages only.
  Y4mReader(std::FILE* in, std::string name) : in_(in), name_(std::move(name)) {}
  // Reads and parses the stream header. Throws Y4mError.
  const Y4mHeader& ReadHeader();
  const Y4mHeader& header() const { return header_; }
  // Reads the next frame into frame (resized to FrameBytes()); false at the
  // end of the stream. A stream cut inside a frame throws Y4mError.
  bool ReadFrame(std::vector<uint8_t>& frame);
  // Whether frames can be located without reading their pictures, which
  // ReadPicture then reads from any thread: the input is a regular file.
  bool CanLocate();
  // Reads the next FRAME line and steps over its picture, giving the
  // picture's place in the file; false at the end of the stream. Throws
  // Y4mError as ReadFrame does, a frame that the file cuts short included.
  bool LocateFrame(uint64_t& offset);
  // Reads the picture of frame `index` that LocateFrame found at offset
  // into frame (resized to FrameBytes()); on any thread, beside the reader.
  // Throws Y4mError when the file no longer holds it.
  void ReadPicture(uint64_t offset, uint64_t index, std::vector<uint8_t>& frame) const;
  uint64_t framesRead() const { return frames_; }
  // Whether some FRAME line carried parameters (which are not kept).
  bool sawFrameParameters() const { return frameParameters_; }

 private:
  // Reads a FRAME line; false at the end of the stream.
  bool ReadFrameLine();
  std::string CutShort(uint64_t index, uint64_t got) const;

  std::FILE* in_;
  std::string name_;
  Y4mHeader header_;
  uint64_t frames_ = 0;
  uint64_t fileSize_ = 0;  // of a regular file, as last looked at
  bool frameParameters_ = false;
};

class Y4mWriter {
 public:
  explicit Y4mWriter(std::FILE* out) : out_(out) {}
  // Both throw std::runtime_error when the stream cannot be written.
  void WriteHeader(const Y4mHeader& h);
  void WriteFrame(std::span<const uint8_t> frame);

 private:
  std::FILE* out_;
  size_t frameBytes_ = 0;
};

}  // namespace orvo::tool
