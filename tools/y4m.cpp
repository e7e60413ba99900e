// SPDX-License-Identifier: BSD-2-Clause
// YUV4MPEG2 stream header parsing and formatting, frame reading and writing.
#include "y4m.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstdio>
#include <cstring>

namespace orvo::tool {
namespace {

// Turns a stream's header line into a Y4mHeader and back, and moves frames between a FILE and byte
// buffers. ReadHeader has to come first, since its header gives the frame size for the reads that
// follow. Frames then go one of two ways: ReadFrame copies each picture in sequence, or, once
// CanLocate has returned true, LocateFrame skips the pictures and hands out offsets for
// ReadPicture. Both ways share ReadFrameLine, the stream position and the frame count. On writing,
// WriteHeader fixes the size that WriteFrame then insists on.
constexpr std::string_view kMagic = "YUV4MPEG2";
constexpr size_t kMaxHeaderBytes = 65536;

// The whole text has to be decimal digits: from_chars takes no sign or leading space, a value over
// 32 bits sets ec, and the end check refuses leftovers such as the x in 30x.
uint32_t ParseNumber(std::string_view text, std::string_view tag) {
  uint32_t v = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), v);
  if (ec != std::errc() || end != text.data() + text.size() || text.empty())
    throw Y4mError("bad " + std::string(tag) + " tag value '" + EscapeText(text) + "'");
  return v;
}

// N:D; a denominator of 0 only in 0:0 (unknown).
void ParseRatio(std::string_view text, std::string_view tag, uint32_t& num, uint32_t& den) {
  size_t colon = text.find(':');
  if (colon == std::string_view::npos)
    throw Y4mError("bad " + std::string(tag) + " tag value '" + EscapeText(text) + "' (expected N:D)");
  num = ParseNumber(text.substr(0, colon), tag);
  den = ParseNumber(text.substr(colon + 1), tag);
  // A zero numerator passes with any denominator, so F0:1 parses; FormatY4mHeader writes it as
  // 25:1.
  if (num && !den) throw Y4mError("bad " + std::string(tag) + " tag value '" + EscapeText(text) + "' (denominator 0)");
}

// The exact names have to be tried before the search for a p, since 420jpeg, 420mpeg2 and 420paldv
// contain one too.
Chroma ParseChroma(std::string_view c) {
  if (c == "420jpeg") return Chroma::k420jpeg;
  if (c == "420mpeg2") return Chroma::k420mpeg2;
  if (c == "420paldv") return Chroma::k420paldv;
  if (c == "420") return Chroma::k420;
  if (c == "422") return Chroma::k422;
  if (c == "mono") return Chroma::kMono;
  // Deeper samples: C420p10, C422p12, Cmono16 and the like.
  if (c.find('p') != std::string_view::npos || c.rfind("mono", 0) == 0)
    throw Y4mError("C" + EscapeText(c) + ": samples of more than 8 bits are not supported (orvo codes 8-bit pictures)");
  throw Y4mError("chroma C" + EscapeText(c) + " is not supported (C422, C420 and its variants, and Cmono are)");
}

Interlace ParseInterlace(std::string_view i) {
  if (i == "p") return Interlace::kProgressive;
  if (i == "t") return Interlace::kTopFirst;
  if (i == "b") return Interlace::kBottomFirst;
  if (i == "m") return Interlace::kMixed;
  if (i == "?") return Interlace::kUnknown;
  throw Y4mError("bad I tag value '" + EscapeText(i) + "'");
}

}  // namespace

std::string EscapeText(std::string_view text) {
  std::string out;
  for (char ch : text) {
    // Where char is signed, a byte such as 0xE9 would be negative without the cast and print as
    // more than two hex digits.
    const auto c = static_cast<unsigned char>(ch);
    if (c == '\\') {
      out += "\\\\";
    } else if (c >= 0x20 && c < 0x7F) {
      out += ch;
    } else {
      char hex[8];
      std::snprintf(hex, sizeof hex, "\\x%02x", unsigned(c));
      out += hex;
    }
  }
  return out;
}

const char* ChromaTag(Chroma c) {
  switch (c) {
    case Chroma::k420jpeg: return "420jpeg";
    case Chroma::k420mpeg2: return "420mpeg2";
    case Chroma::k420paldv: return "420paldv";
    case Chroma::k420: return "420";
    case Chroma::k422: return "422";
    case Chroma::kMono: return "mono";
    case Chroma::kNone: break;
  }
  return "";
}

const char* YscssValue(Chroma c) {
  switch (c) {
    // Without a C tag the value is that of 420jpeg, so XYSCSS=420JPEG in such a header still
    // becomes the yscss flag.
    case Chroma::kNone:
    case Chroma::k420jpeg: return "420JPEG";
    case Chroma::k420mpeg2: return "420MPEG2";
    case Chroma::k420paldv: return "420PALDV";
    case Chroma::k420: return "420";
    case Chroma::k422: return "422";
    case Chroma::kMono: break;
  }
  return "";
}

char InterlaceTag(Interlace i) {
  switch (i) {
    case Interlace::kProgressive: return 'p';
    case Interlace::kTopFirst: return 't';
    case Interlace::kBottomFirst: return 'b';
    case Interlace::kMixed: return 'm';
    case Interlace::kUnknown: return '?';
    case Interlace::kNone: break;
  }
  return 0;
}

Y4mHeader ParseY4mHeader(std::string_view line) {
  if (line.substr(0, kMagic.size()) != kMagic || (line.size() > kMagic.size() && line[kMagic.size()] != ' '))
    throw Y4mError("not a Y4M stream (it does not start with YUV4MPEG2)");
  Y4mHeader h;
  bool haveW = false, haveH = false;
  size_t pos = kMagic.size();
  while (pos < line.size()) {
    if (line[pos] == ' ') {
      ++pos;
      continue;
    }
    size_t end = line.find(' ', pos);
    if (end == std::string_view::npos) end = line.size();
    std::string_view token = line.substr(pos, end - pos);
    // pos is on a non-space, so the token has at least one character and token[0] exists. A bare W
    // gives an empty value, which ParseNumber refuses.
    std::string_view value = token.substr(1);
    switch (token[0]) {
      // A repeated tag overwrites the earlier value, while repeated X tags that are kept pile up
      // in extras.
      case 'W': h.width = ParseNumber(value, "W"), haveW = true; break;
      case 'H': h.height = ParseNumber(value, "H"), haveH = true; break;
      case 'F': ParseRatio(value, "F", h.rateNum, h.rateDen); break;
      case 'A': ParseRatio(value, "A", h.aspectNum, h.aspectDen), h.hasAspect = true; break;
      case 'I': h.interlace = ParseInterlace(value); break;
      case 'C': h.chroma = ParseChroma(value); break;
      case 'X':
        if (token == "XCOLORRANGE=LIMITED")
          h.colorRange = 1;
        else if (token == "XCOLORRANGE=FULL")
          h.colorRange = 2;
        else
          h.extras.emplace_back(token);
        break;
      default: throw Y4mError("unknown Y4M header tag '" + EscapeText(token) + "'");
    }
    pos = end;
  }
  if (!haveW || !haveH) throw Y4mError("Y4M header without W or H tag");
  if (h.width == 0 || h.height == 0) throw Y4mError("Y4M picture size is zero");
  // XYSCSS repeats the C tag (and names deeper samples, which C then also does).
  for (size_t i = 0; i < h.extras.size(); ++i) {
    if (h.extras[i].rfind("XYSCSS=", 0) != 0) continue;
    // This waits until the whole line is parsed because the C tag may follow the X tag. A value
    // that does not match the C tag stays in extras and is written back unchanged.
    if (*YscssValue(h.chroma) && h.extras[i].substr(7) == YscssValue(h.chroma)) {
      h.yscss = true;
      h.extras.erase(h.extras.begin() + std::ptrdiff_t(i));
    }
    // Only the first XYSCSS tag is examined, and leaving here means the index is not used again
    // after the erase.
    break;
  }
  return h;
}

std::string FormatY4mHeader(const Y4mHeader& h) {
  std::string s(kMagic);
  s += " W" + std::to_string(h.width) + " H" + std::to_string(h.height);
  uint32_t num = h.rateNum, den = h.rateDen;
  // A rate with a zero term, as when the F tag is missing, becomes 25:1, so the line always has an
  // F tag.
  if (num == 0 || den == 0) num = 25, den = 1;
  s += " F" + std::to_string(num) + ":" + std::to_string(den);
  if (char i = InterlaceTag(h.interlace)) s += std::string(" I") + i;
  if (h.hasAspect) s += " A" + std::to_string(h.aspectNum) + ":" + std::to_string(h.aspectDen);
  if (h.chroma != Chroma::kNone) s += std::string(" C") + ChromaTag(h.chroma);
  if (h.yscss && *YscssValue(h.chroma)) s += std::string(" XYSCSS=") + YscssValue(h.chroma);
  if (h.colorRange == 1) s += " XCOLORRANGE=LIMITED";
  if (h.colorRange == 2) s += " XCOLORRANGE=FULL";
  // The kept tags come last, so a parsed line can come back with its tags in another order.
  for (const std::string& x : h.extras) s += " " + x;
  s += '\n';
  return s;
}

const Y4mHeader& Y4mReader::ReadHeader() {
  std::string line;
  for (;;) {
    // Reading single bytes leaves the stream just past the newline, where ReadFrameLine expects
    // the first FRAME.
    int c = std::fgetc(in_);
    if (c == EOF) {
      if (std::ferror(in_)) throw Y4mError(std::string("read error: ") + std::strerror(errno));
      if (line.empty()) throw Y4mError("empty input (no Y4M stream header)");
      throw Y4mError(line.substr(0, kMagic.size()) == kMagic ? "Y4M stream header not terminated"
                                                              : "not a Y4M stream (it does not start with YUV4MPEG2)");
    }
    if (c == '\n') break;
    line.push_back(char(c));
    // Other input is refused at its ninth byte instead of after a long search for a newline.
    if (line.size() == kMagic.size() && line != kMagic)
      throw Y4mError("not a Y4M stream (it does not start with YUV4MPEG2)");
    if (line.size() > kMaxHeaderBytes) throw Y4mError("Y4M stream header longer than 64 KiB");
  }
  if (!line.empty() && line.back() == '\r')
    throw Y4mError("the Y4M stream header ends in CR LF; Y4M lines end in LF alone (was the file converted as text?)");
  header_ = ParseY4mHeader(line);
  return header_;
}

bool Y4mReader::ReadFrameLine() {
  char tag[5];
  size_t got = std::fread(tag, 1, 5, in_);
  // No bytes at end of file is the regular end, between two frames; one to four bytes fall through
  // to the errors below.
  if (got == 0 && std::feof(in_)) return false;
  if (got < 5 || std::memcmp(tag, "FRAME", 5) != 0) {
    if (std::ferror(in_)) throw Y4mError(std::string("read error: ") + std::strerror(errno));
    throw Y4mError("frame " + std::to_string(frames_) + ": missing FRAME marker");
  }
  // Frame parameters up to the newline are read and ignored.
  for (size_t n = 0;; ++n) {
    int c = std::fgetc(in_);
    if (c == '\n') break;
    if (c == EOF) throw Y4mError("frame " + std::to_string(frames_) + ": cut inside its FRAME line");
    if (n == 0 && c != ' ') throw Y4mError("frame " + std::to_string(frames_) + ": bad FRAME line");
    // n counts the bytes after FRAME. A second byte other than the newline means parameters, so a
    // line with just a trailing space does not set the flag.
    if (n == 1) frameParameters_ = true;
    if (n > kMaxHeaderBytes) throw Y4mError("frame " + std::to_string(frames_) + ": FRAME line too long");
  }
  return true;
}

std::string Y4mReader::CutShort(uint64_t index, uint64_t got) const {
  return "frame " + std::to_string(index) + " is cut short (" + std::to_string(got) + " of " +
         std::to_string(header_.FrameBytes()) + " bytes)";
}

bool Y4mReader::ReadFrame(std::vector<uint8_t>& frame) {
  if (!ReadFrameLine()) return false;
  frame.resize(header_.FrameBytes());
  size_t n = std::fread(frame.data(), 1, frame.size(), in_);
  if (n != frame.size()) {
    if (std::ferror(in_)) throw Y4mError(std::string("read error: ") + std::strerror(errno));
    throw Y4mError(CutShort(frames_, n));
  }
  // Counted only once the picture is complete, so the messages above name the failing frame by its
  // index from 0.
  ++frames_;
  return true;
}

bool Y4mReader::CanLocate() {
  struct stat st;
  // Pipes and terminals fail here: skipping a picture and reading it later by offset both need a
  // file with positions.
  if (::fstat(::fileno(in_), &st) != 0 || !S_ISREG(st.st_mode) || ::ftello(in_) < 0) return false;
  fileSize_ = uint64_t(st.st_size);
  return true;
}

bool Y4mReader::LocateFrame(uint64_t& offset) {
  if (!ReadFrameLine()) return false;
  const off_t at = ::ftello(in_);
  if (at < 0) throw Y4mError(std::string("read error: ") + std::strerror(errno));
  // fseeko can move past the end of a file without failing, so a cut picture is found by comparing
  // sizes. A 4x2 picture in 4:2:0 takes 8 + 2 * 2 = 12 bytes; at offset 50 its end is 62.
  const uint64_t end = uint64_t(at) + header_.FrameBytes();
  if (end > fileSize_) {  // the file may have grown since it was looked at
    struct stat st;
    if (::fstat(::fileno(in_), &st) != 0) throw Y4mError(std::string("read error: ") + std::strerror(errno));
    fileSize_ = uint64_t(st.st_size);
    if (end > fileSize_) throw Y4mError(CutShort(frames_, fileSize_ - uint64_t(at)));
  }
  if (::fseeko(in_, off_t(end), SEEK_SET) != 0) throw Y4mError(std::string("read error: ") + std::strerror(errno));
  // The offset is that of the picture's first byte, after the FRAME line, while the stream already
  // stands at the next FRAME line.
  offset = uint64_t(at);
  ++frames_;
  return true;
}

void Y4mReader::ReadPicture(uint64_t offset, uint64_t index, std::vector<uint8_t>& frame) const {
  frame.resize(header_.FrameBytes());
  for (size_t at = 0; at < frame.size();) {
    // pread takes its own offset and leaves the file position alone, so it does not disturb
    // LocateFrame on another thread. It may return less than asked: after 5 of 12 bytes, the next
    // round asks for 7 at offset + 5.
    const ssize_t got = ::pread(::fileno(in_), frame.data() + at, frame.size() - at, off_t(offset + at));
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) throw Y4mError(std::string("read error: ") + std::strerror(errno));
    if (got == 0) throw Y4mError(CutShort(index, at));
    at += size_t(got);
  }
}

void Y4mWriter::WriteHeader(const Y4mHeader& h) {
  std::string text = FormatY4mHeader(h);
  if (std::fwrite(text.data(), 1, text.size(), out_) != text.size())
    throw std::runtime_error(std::strerror(errno));
  // Until this is set the size is 0, and WriteFrame refuses any frame that is not empty.
  frameBytes_ = h.FrameBytes();
}

void Y4mWriter::WriteFrame(std::span<const uint8_t> frame) {
  // A wrong size is the caller's mistake, hence logic_error and not the runtime_error of a failed
  // write. Nothing of the frame has been written yet.
  if (frame.size() != frameBytes_) throw std::logic_error("Y4M frame of the wrong size");
  // fwrite may only fill the stream's buffer, so a full disk can first show when out_ is flushed
  // or closed, which this class leaves to its user.
  if (std::fwrite("FRAME\n", 1, 6, out_) != 6 || std::fwrite(frame.data(), 1, frame.size(), out_) != frame.size())
    throw std::runtime_error(std::strerror(errno));
}

}  // namespace orvo::tool
