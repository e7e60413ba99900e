// SPDX-License-Identifier: BSD-2-Clause
// Conformance vectors: every case of tests/data/vectors/manifest.tsv runs as
// one test, through the public C interface only. tests/data/vectors/README.md
// says how each tool (encoder, decoder, transcoder) drives the library.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <ostream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "orvo/orvo.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Built on the first call, so the path is ready when the manifest is loaded to register the tests,
// before a test body runs.
const std::string& VectorDir() {
  static const std::string dir = std::string(ORVO_TEST_DATA) + "/vectors/";
  return dir;
}

// ---- Manifest ------------------------------------------------------------

struct Case {
  // The six manifest columns in file order; LoadManifest fills them by position. The last three
  // are paths relative to VectorDir().
  std::string name, tool, args, input, output, log;
};
// GoogleTest finds this overload by argument-dependent lookup and prints the case name for the
// parameter instead of a dump of its bytes.
void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

// Keeps empty fields, since LoadManifest counts them: two tabs in a row give an empty field
// between them, a trailing tab gives one at the end, and an empty line gives a single empty field.
std::vector<std::string> SplitTabs(const std::string& line) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t tab = line.find('\t', start);
    out.push_back(line.substr(start, tab == std::string::npos ? std::string::npos : tab - start));
    if (tab == std::string::npos) return out;
    start = tab + 1;
  }
}

// The manifest rows; an unreadable or malformed manifest yields one case
// that fails and says why.
std::vector<Case> LoadManifest() {
  std::ifstream in(VectorDir() + "manifest.tsv");
  // The tool "none" is unknown to ParseFor, so the stand-alone case fails there, and the trace
  // shows its name and the path kept in args. An empty list would carry no such message.
  if (!in) return {Case{"manifest_unreadable", "none", VectorDir() + "manifest.tsv", "", "", ""}};
  std::vector<Case> cases;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty() || line[0] == '#') continue;
    std::vector<std::string> f = SplitTabs(line);
    // One bad row drops the rows read so far as well; the offending line travels in args so that
    // the failure shows it.
    if (f.size() != 6) return {Case{"manifest_malformed", "none", line, "", "", ""}};
    // "-" stands for no arguments, in this column alone.
    cases.push_back(Case{f[0], f[1], f[2] == "-" ? "" : f[2], f[3], f[4], f[5]});
  }
  if (cases.empty()) return {Case{"manifest_empty", "none", "", "", "", ""}};
  return cases;
}

// Replaces the contents of `out` on success and leaves them alone when the file does not open.
// Binary mode and the stream buffer iterators keep every byte, whitespace and line ends included.
bool ReadFile(const std::string& relative, Bytes& out) {
  std::ifstream in(VectorDir() + relative, std::ios::binary);
  if (!in) return false;
  out.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return true;
}

// Empty lines at the end are dropped so that the line count can be held against the frame count,
// while empty lines further up keep their index. On a file that does not open, `ok` is false and
// the list is empty.
std::vector<std::string> ReadLines(const std::string& relative, bool& ok) {
  std::ifstream in(VectorDir() + relative);
  ok = bool(in);
  std::vector<std::string> lines;
  std::string line;
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
  }
  while (!lines.empty() && lines.back().empty()) lines.pop_back();
  return lines;
}

// ---- Arguments -----------------------------------------------------------

// Options of one tool: `--name value` and bare `--flag`s. Parsing is strict:
// an unknown, repeated or value-less option and a malformed number are errors.
class Options {
 public:
  // Tokens are split at whitespace with no quoting, so a value cannot contain a space. Results add
  // to what the object already holds, and a second call with the same option would count as a
  // repeat; use a fresh object per case.
  bool Parse(const std::string& text, const std::set<std::string>& valued, const std::set<std::string>& flags) {
    std::istringstream in(text);
    std::vector<std::string> tokens;
    for (std::string t; in >> t;) tokens.push_back(t);
    for (size_t i = 0; i < tokens.size(); ++i) {
      const std::string& t = tokens[i];
      if (t.rfind("--", 0) != 0) return Fail("unexpected argument '" + t + "'");
      std::string name = t.substr(2);
      if (values_.count(name) || flags_.count(name)) return Fail("repeated option --" + name);
      if (flags.count(name)) {
        flags_.insert(name);
      } else if (valued.count(name)) {
        // A token starting with "--" is taken as the next option and not as a value: "--width
        // --height 8" reports that width needs a value. A single dash passes here and is left to
        // ParseNumber.
        if (i + 1 >= tokens.size() || tokens[i + 1].rfind("--", 0) == 0) return Fail("--" + name + " needs a value");
        values_[name] = tokens[++i];
      } else {
        return Fail("unknown option --" + name);
      }
    }
    return true;
  }
  bool Has(const std::string& name) const { return values_.count(name) || flags_.count(name); }
  // `at` throws for an absent name and for a bare flag, so callers ask Has first.
  const std::string& Text(const std::string& name) const { return values_.at(name); }
  // A decimal or 0x-prefixed hexadecimal number; `fallback` when absent.
  uint32_t Number(const std::string& name, uint32_t fallback) {
    auto it = values_.find(name);
    if (it == values_.end()) return fallback;
    uint32_t value = 0;
    // A malformed number is recorded and 0 is returned, not the fallback. Callers therefore read
    // all their numbers first and then test Error() before they use them.
    if (!ParseNumber(it->second, value)) Fail("--" + name + " has a malformed number '" + it->second + "'");
    return value;
  }
  // Looks at valued options only; a bare flag of that name would not satisfy it.
  bool Require(const std::string& name) { return values_.count(name) ? true : Fail("--" + name + " is required"); }
  // Writes `value` only on success. Decimal is base 10 even with a leading zero, so "010" is ten,
  // and a lone "0x" fails because it is read as decimal and stops at the x.
  static bool ParseNumber(const std::string& s, uint32_t& value) {
    bool hex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const char* begin = s.c_str() + (hex ? 2 : 0);
    if (*begin == 0) return false;
    char* end = nullptr;
    unsigned long long v = std::strtoull(begin, &end, hex ? 16 : 10);
    // The whole text must be consumed and fit 32 bits; strtoull returns its maximum on overflow,
    // which the range test also catches. The test of the first character rejects the leading space
    // or sign that strtoull accepts, so "-1" is an error rather than a wrapped number.
    if (*end != 0 || v > 0xFFFFFFFFull || !(std::isxdigit(uint8_t(*begin)))) return false;
    value = uint32_t(v);
    return true;
  }
  const std::string& Error() const { return error_; }
  // Keeps the first message, since later ones often follow from it. The constant false lets
  // callers write `return Fail(...)`.
  bool Fail(const std::string& message) {
    if (error_.empty()) error_ = message;
    return false;
  }

 private:
  // Keyed by option name without the two dashes. A name sits in one of the two containers,
  // depending on whether it took a value.
  std::map<std::string, std::string> values_;
  std::set<std::string> flags_;
  std::string error_;
};

// An empty string gives an empty list and a trailing comma adds nothing, but "a,,b" gives an empty
// middle item, which the callers reject as a bad entry.
std::vector<std::string> SplitCommas(const std::string& s) {
  std::vector<std::string> out;
  std::string item;
  std::istringstream in(s);
  while (std::getline(in, item, ',')) out.push_back(item);
  return out;
}

// ---- Little-endian header access -----------------------------------------

uint32_t Le32(const uint8_t* p) {
  // Assembled byte by byte, so neither host byte order nor alignment matters. The cast comes
  // before the shift to keep a top byte of 0x80 or more out of an int's sign bit.
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
uint32_t Le16(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8; }
void PutLe32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}

// Splits a stream of frames back to back by their totalSize fields.
bool SplitFrames(const Bytes& stream, std::vector<Bytes>& frames, std::string& why) {
  size_t pos = 0;
  while (pos < stream.size()) {
    // Written as a subtraction so that it cannot wrap; it also guarantees that the size field read
    // below lies inside the stream.
    if (stream.size() - pos < 52) {
      why = "stream ends " + std::to_string(stream.size() - pos) + " bytes into a header at " + std::to_string(pos);
      return false;
    }
    uint32_t size = Le32(&stream[pos + 4]);
    // totalSize counts from the start of the frame, header included, so less than 52 is impossible
    // and a 0 would keep the loop in place. Sizes 60 and 70 in a stream of 130 bytes give frames
    // at 0 and 60.
    if (size < 52 || size > stream.size() - pos) {
      why = "frame " + std::to_string(frames.size()) + " at " + std::to_string(pos) + " has totalSize " +
            std::to_string(size) + " (stream " + std::to_string(stream.size()) + " bytes)";
      return false;
    }
    // Frames are copied out, so callers may rewrite them without touching the stream. When a later
    // frame is bad, those already split remain in `frames`.
    frames.emplace_back(stream.begin() + long(pos), stream.begin() + long(pos + size));
    pos += size;
  }
  return true;
}

std::string HeaderPlace(size_t offset) {
  static const struct {
    size_t begin;
    const char* name;
  } fields[] = {{0, "marker"},     {4, "totalSize"},  {8, "checkSum"},     {12, "checkByte"},   {13, "versionCode"},
                {14, "hostBytes"}, {24, "flags"},     {28, "width"},       {30, "height"},      {32, "refSlotIndex"},
                {36, "magic"},     {40, "planeInfo"}, {44, "buildNumber"}, {46, "codingFlags"}, {47, "reserved"}};
  // Byte 60 is reported as payload word 2, from (60 - 52) / 4.
  if (offset >= 52) return "payload word " + std::to_string((offset - 52) / 4);
  const char* name = "";
  // The table must stay in ascending order: the last entry that begins at or before the offset
  // wins, so byte 29 is still "width" and byte 30 is "height".
  for (const auto& f : fields)
    if (offset >= f.begin) name = f.name;
  return std::string("header ") + name;
}

std::string Hex(uint32_t v, int digits = 2) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*x", digits, v);
  return text;
}

// Empty when equal; otherwise the first differing frame, its offset and sizes.
std::string CompareFrames(const Bytes& expectedStream, const std::vector<Bytes>& actual) {
  std::vector<Bytes> expected;
  std::string why;
  // A fault in the expected data gets its own message, so that it is not mistaken for a codec
  // difference.
  if (!SplitFrames(expectedStream, expected, why)) return "expected output is not a frame stream: " + why;
  size_t differing = 0;
  std::string first;
  for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    // A wrong count is reported only when no shared frame differs, and surplus frames are not
    // added to `differing`. Three expected and two equal ones received therefore end in "[0 of 3
    // frames differ]".
    if (i >= expected.size() || i >= actual.size()) {
      if (first.empty())
        first = "frame count: expected " + std::to_string(expected.size()) + ", got " + std::to_string(actual.size());
      break;
    }
    const Bytes& e = expected[i];
    const Bytes& a = actual[i];
    if (e == a) continue;
    ++differing;
    // Later differing frames are counted but not located.
    if (!first.empty()) continue;
    size_t n = std::min(e.size(), a.size()), o = 0;
    while (o < n && e[o] == a[o]) ++o;
    first = "frame " + std::to_string(i) + ": expected " + std::to_string(e.size()) + " bytes, got " +
            std::to_string(a.size());
    // If the scan reached the shorter length, one frame is a prefix of the other and there is no
    // byte pair to print.
    if (o < n)
      first += "; first difference at byte " + std::to_string(o) + " (" + HeaderPlace(o) + "): expected " + Hex(e[o]) +
               ", got " + Hex(a[o]);
    else
      first += "; equal over the shorter length";
  }
  if (first.empty()) return "";
  return first + " [" + std::to_string(differing) + " of " + std::to_string(expected.size()) + " frames differ]";
}

// Empty when equal; otherwise the differing lines (a few of them).
std::string CompareLogs(const std::vector<std::string>& expected, const std::vector<std::string>& actual) {
  std::string out;
  int shown = 0, differing = 0;
  for (size_t i = 0; i < std::max(expected.size(), actual.size()); ++i) {
    // A missing line still takes part in the comparison, so logs of different lengths differ at
    // each surplus index.
    const std::string e = i < expected.size() ? expected[i] : "(none)";
    const std::string a = i < actual.size() ? actual[i] : "(none)";
    if (e == a) continue;
    ++differing;
    // Four differences are printed and the rest counted: seven differing lines give four in full
    // and "3 more".
    if (shown++ < 4)
      out += "\n  line " + std::to_string(i) + ": expected '" + e + "'\n  line " + std::to_string(i) + ":      got '" +
             a + "'";
  }
  if (differing > 4) out += "\n  ... " + std::to_string(differing - 4) + " more differing lines";
  return out;
}

// ---- Picture geometry ------------------------------------------------------

// Tight picture of one format: luma w x h, chroma ceil(w/2) by `chromaLines`.
struct Geometry {
  // An odd width rounds the chroma width up, and no chroma lines means no chroma width either. A 5
  // x 4 picture with 2 chroma lines has cw = 3 and takes 20 + 2 * 3 * 2 = 32 bytes.
  uint32_t w = 0, h = 0, cw = 0, ch = 0;
  Geometry(uint32_t width, uint32_t height, uint32_t chromaLines)
      : w(width), h(height), cw(chromaLines ? (width + 1) / 2 : 0), ch(chromaLines) {}
  size_t PictureBytes() const { return size_t(w) * h + 2 * size_t(cw) * ch; }
};

// Chroma lines of a coded (input) format: h for 0x00 and 0x50, h/2 for 0x10.
uint32_t InputChromaLines(uint32_t format, uint32_t h) {
  // Bit 0x20 overrides the other format bits and means luma alone.
  if (format & 0x20) return 0;
  return (format & 0x70) == 0x10 ? h / 2 : h;
}
// Chroma lines of an output format: h for 0x00, h/2 for 0x10 and 0x50.
uint32_t OutputChromaLines(uint32_t format, uint32_t h) {
  if (format & 0x20) return 0;
  // Input and output part ways at 0x50: at height 480 the input has 480 chroma lines and the
  // output 240. Halving rounds down, so a height of 5 gives 2 lines.
  return (format & 0x70) == 0x00 ? h : h / 2;
}

// Host planes at pitch P with the codec's line addressing.
struct HostPlanes {
  // Padding, plane sizes and line offsets all derive from this pitch, in bytes of luma; a chroma
  // line has half of it.
  uint32_t pitch;
  bool interlaced;
  Bytes y, u, v;
  HostPlanes(uint32_t pitchBytes, bool inter, uint32_t lines) : pitch(pitchBytes), interlaced(inter) {
    // Generous: every line the converters touch, whole blocks, plus slack.
    y.resize(size_t(pitch) * (lines + 8) + 64);
    u.resize(size_t(pitch / 2) * (lines + 8) + 64);
    v.resize(u.size());
  }
  size_t LumaLine(uint32_t line) const {
    size_t q = pitch >> 2, half = pitch >> 1;
    return interlaced ? 4 * q * (line % 2) + 4 * half * (line / 2) : 4 * q * line;
  }
  size_t ChromaLine(uint32_t line) const {
    size_t q = pitch >> 2, half = pitch >> 1;
    return interlaced ? 2 * q * (line % 2) + 2 * half * (line / 2) : 2 * q * line;
  }
  void Fill(uint8_t pad) {
    std::fill(y.begin(), y.end(), pad);
    std::fill(u.begin(), u.end(), pad);
    std::fill(v.begin(), v.end(), pad);
  }
  // Copies a tight picture into the planes (to = true) or out of them.
  void Transfer(const Geometry& g, uint8_t* tight, bool to) {
    // `tight` moves on with each line, which fixes the packed order as all of Y, then U, then V.
    // It must point to g.PictureBytes() bytes. Only the picture's own columns are touched, so the
    // padding around them keeps its fill.
    auto move = [&](Bytes& plane, size_t offset, uint32_t n) {
      if (to)
        std::memcpy(&plane[offset], tight, n);
      else
        std::memcpy(tight, &plane[offset], n);
      tight += n;
    };
    for (uint32_t l = 0; l < g.h; ++l) move(y, LumaLine(l), g.w);
    for (Bytes* plane : {&u, &v})
      for (uint32_t l = 0; l < g.ch; ++l) move(*plane, ChromaLine(l), g.cw);
  }
  // The descriptor points into the vectors, so it is good only while this object lives and its
  // planes are not resized.
  PictureDesc Desc() { return PictureDesc{{y.data(), u.data(), v.data()}}; }
};

// Empty when equal; otherwise picture, frame, plane, line and column of the
// first differing byte.
std::string ComparePictures(const Bytes& expected, const Bytes& actual, const Geometry& g,
                            const std::vector<uint32_t>& frameOfPicture) {
  size_t per = g.PictureBytes();
  std::string out;
  // A size mismatch does not end the comparison; the shared part is still searched, and both
  // findings go into one message.
  if (expected.size() != actual.size())
    out = "output: expected " + std::to_string(expected.size()) + " bytes (" +
          std::to_string(per ? expected.size() / per : 0) + " pictures), got " + std::to_string(actual.size()) +
          " bytes (" + std::to_string(per ? actual.size() / per : 0) + " pictures)";
  size_t n = std::min(expected.size(), actual.size()), o = 0;
  while (o < n && expected[o] == actual[o]) ++o;
  if (o == n) return out;
  size_t picture = o / per, r = o % per;
  const char* plane = "Y";
  uint32_t line = 0, column = 0;
  size_t luma = size_t(g.w) * g.h, chroma = size_t(g.cw) * g.ch;
  if (r < luma) {
    line = uint32_t(r / g.w), column = uint32_t(r % g.w);
  } else {
    r -= luma;
    plane = r < chroma ? "U" : "V";
    r %= chroma;
    line = uint32_t(r / g.cw), column = uint32_t(r % g.cw);
  }
  if (!out.empty()) out += "; ";
  // Frames without a picture leave a gap, so the picture index alone would not name the frame;
  // frameOfPicture maps it back.
  out += "picture " + std::to_string(picture) +
         (picture < frameOfPicture.size() ? " (frame " + std::to_string(frameOfPicture[picture]) + ")" : "") +
         " plane " + plane + " line " + std::to_string(line) + " column " + std::to_string(column) + ": expected " +
         std::to_string(expected[o]) + ", got " + std::to_string(actual[o]);
  return out;
}

// Records a failure without leaving the test, so a case reports its log and its output differences
// together.
void ExpectSame(const std::string& difference, const std::string& what) {
  if (!difference.empty()) ADD_FAILURE() << what << ": " << difference;
}

// ---- The three tools ---------------------------------------------------------

struct Header {
  uint8_t bytes[52];
  uint32_t Flags() const { return Le32(bytes + 24); }
  uint32_t Width() const { return Le16(bytes + 28); }
  uint32_t Height() const { return Le16(bytes + 30); }
  // The low three flag bits hold the level count, and 0 counts as one level.
  uint32_t Levels() const { return std::max(1u, Flags() & 7u); }
};

// The opening header: the first 52 bytes of the input, or --open-header FILE.
bool OpeningHeader(const Options& o, const Bytes& input, Header& h, std::string& why) {
  Bytes file;
  if (o.Has("open-header")) {
    // The comma expression stores the message and returns false in one statement.
    if (!ReadFile(o.Text("open-header"), file)) return why = "cannot read " + o.Text("open-header"), false;
    if (file.size() != 52) return why = o.Text("open-header") + " is not 52 bytes", false;
  } else {
    if (input.size() < 52) return why = "input shorter than a header", false;
    file.assign(input.begin(), input.begin() + 52);
  }
  std::memcpy(h.bytes, file.data(), 52);
  return true;
}

// Produces the exact wording of the log files, so a change here breaks the comparison with the
// expected logs. Call it before the next codec call or the close, while the error still belongs to
// the frame at hand.
std::string ErrorText(OrvoCodec* codec) {
  int32_t d1 = 0, d2 = 0, d3 = 0;
  int32_t code = DLL_OrvoCodecLastErrorEx(codec, &d1, &d2, &d3);
  return "error " + std::to_string(code) + " " + std::to_string(d1) + " " + std::to_string(d2) + " " +
         std::to_string(d3);
}

void RunEncoder(const Case& c, Options& o) {
  for (const char* required : {"width", "height", "levels", "format"}) ASSERT_TRUE(o.Require(required)) << o.Error();
  // W and H must come first because the default capacity uses them: a header plus 16 bytes per
  // pixel, so 64 x 48 gives 52 + 16 * 3072 = 49204.
  const uint32_t W = o.Number("width", 0), H = o.Number("height", 0), L = o.Number("levels", 0),
                 F = o.Number("format", 0), P = o.Number("pitch", 0), pad = o.Number("pad", 128),
                 D = o.Number("rate-divisor", 0), S = o.Number("change-shift", 5),
                 capacity = o.Number("capacity", 52 + 16 * W * H);
  const bool interlaced = o.Has("interlaced"), interKind = o.Has("inter-kind");
  std::vector<uint32_t> kinds, slots;
  for (const std::string& k : SplitCommas(o.Has("kinds") ? o.Text("kinds") : "I")) {
    if (k == "I")
      kinds.push_back(1);
    else if (k == "P")
      kinds.push_back(0);
    else if (k.size() == 1 && k[0] >= '0' && k[0] <= '3')
      kinds.push_back(uint32_t(k[0] - '0'));
    else
      o.Fail("--kinds has a bad entry '" + k + "'");
  }
  for (const std::string& s : SplitCommas(o.Has("slots") ? o.Text("slots") : "0")) {
    uint32_t v = 0;
    // A bad entry still adds a 0 to the list, but the recorded error stops the case at the check
    // below.
    if (!Options::ParseNumber(s, v)) o.Fail("--slots has a bad entry '" + s + "'");
    slots.push_back(v);
  }
  ASSERT_TRUE(o.Error().empty()) << o.Error();
  // Nonzero width and height keep PictureBytes() above zero for the division that follows, and pad
  // has to fit one byte.
  ASSERT_TRUE(W && H && pad < 256 && !kinds.empty() && !slots.empty()) << "bad arguments: " << c.args;

  const Geometry g(W, H, InputChromaLines(F, H));
  Bytes input;
  ASSERT_TRUE(ReadFile(c.input, input)) << "cannot read " << c.input;
  ASSERT_TRUE(!input.empty() && input.size() % g.PictureBytes() == 0)
      << c.input << " holds " << input.size() << " bytes, not a whole number of " << g.PictureBytes()
      << "-byte pictures";
  const size_t count = input.size() / g.PictureBytes();
  bool logOk = false;
  const std::vector<std::string> expectedLog = ReadLines(c.log, logOk);
  ASSERT_TRUE(logOk) << "cannot read " << c.log;
  ASSERT_EQ(expectedLog.size(), count) << "log lines against pictures in " << c.input;
  Bytes expected;
  ASSERT_TRUE(ReadFile(c.output, expected)) << "cannot read " << c.output;

  // Fields sit at the offsets listed in HeaderPlace. totalSize carries the capacity of the output
  // buffer here, not the size of a frame; fields not set stay zero.
  Header open{};
  PutLe32(open.bytes + 0, 0xFFFFFFFFu);
  PutLe32(open.bytes + 4, capacity);
  open.bytes[12] = 36;
  open.bytes[13] = 0x71;
  PutLe32(open.bytes + 24, (L & 7u) | F | (interlaced ? 0x100u : 0u));
  open.bytes[28] = uint8_t(W), open.bytes[29] = uint8_t(W >> 8);
  open.bytes[30] = uint8_t(H), open.bytes[31] = uint8_t(H >> 8);
  // The codec gets a copy, so whatever it writes on opening cannot leak into `open`, the template
  // of each frame header.
  Header openCopy = open;
  int32_t status = 99;
  OrvoCodec* codec = DLL_OrvoCodecOpenEx(openCopy.bytes, P, &status);
  ASSERT_NE(codec, nullptr) << "DLL_OrvoCodecOpenEx refused the opening header, status " << status;

  // Rounds up to a multiple of 16: 20 becomes 32. The planes use this when the pitch option is
  // absent or smaller, while the codec is given P as it stands.
  const uint32_t rounded = (W + 15) & ~15u;
  HostPlanes planes(std::max(P, rounded), interlaced, H);
  std::vector<Bytes> frames;
  std::vector<std::string> log;
  std::string returns;
  for (size_t i = 0; i < count; ++i) {
    // Refilled for each picture, so the bytes beyond its edges hold the pad value again before the
    // encoder reads them.
    planes.Fill(uint8_t(pad));
    planes.Transfer(g, &input[i * g.PictureBytes()], true);
    // The last entry repeats: "I,P" over four pictures gives the kinds 1, 0, 0, 0.
    const uint32_t kind = kinds[std::min(i, kinds.size() - 1)], slot = slots[std::min(i, slots.size() - 1)];
    Bytes frame(capacity, 0);
    Header h = open;
    // The kind goes into bits 24 and 25, and --inter-kind adds 0x800 except on kind 1.
    PutLe32(h.bytes + 24, h.Flags() | (kind & 3u) << 24 | (interKind && kind != 1 ? 0x800u : 0u));
    PutLe32(h.bytes + 32, slot);
    // The encoder is given the first 36 bytes, up to the end of refSlotIndex; the rest of the
    // buffer stays zero. The minimum keeps the copy inside a tiny --capacity.
    std::memcpy(frame.data(), h.bytes, std::min<size_t>(36, frame.size()));
    EncodeParams ep;
    // Defaults first, overrides after; the other way round the defaults would replace the case's
    // settings.
    DLL_OrvoSetEncDefault(&ep);
    ep.rateDivisor = D;
    ep.changeShift = S;
    PictureDesc pic = planes.Desc();
    const int32_t result = DLL_OrvoCodecEncode(codec, &pic, frame.data(), &ep);
    // The field held the capacity before the call, so an encoder that leaves it alone shows up as
    // a frame of full capacity.
    const uint32_t size = frame.size() >= 52 ? Le32(&frame[4]) : 0;
    // A wrong size is recorded, but the loop goes on so that the log and frame comparisons still
    // see the remaining pictures.
    if (size > frame.size() || size < 52) {
      ADD_FAILURE() << "frame " << i << " reports totalSize " << size << " in a buffer of " << frame.size();
      frame.resize(std::min<size_t>(size, frame.size()));
    } else {
      frame.resize(size);
    }
    if (uint32_t(result) != size && returns.empty())
      returns = "frame " + std::to_string(i) + ": Encode returned " + std::to_string(result) + " for totalSize " +
                std::to_string(size) + " (" + ErrorText(codec) + ")";
    char line[96];
    // The low nibble of planeInfo is logged plus one, so 2 appears as 3, while 15 appears as 0. A
    // frame too short for a header is logged as 0 too.
    const uint32_t planeNibble = frame.size() >= 52 ? Le32(&frame[40]) & 15u : 15u;
    std::snprintf(line, sizeof line, "%zu %u 0x%08x %u", i, size, frame.size() >= 52 ? Le32(&frame[8]) : 0u,
                  planeNibble == 15 ? 0u : planeNibble + 1);
    log.push_back(line);
    frames.push_back(std::move(frame));
  }
  DLL_OrvoCodecClose(codec);
  ExpectSame(CompareLogs(expectedLog, log), "log.txt differs");
  ExpectSame(CompareFrames(expected, frames), "out.frames differs");
  ExpectSame(returns, "Encode's result is not the frame's totalSize");
}

// The files of a decoder or transcoder case: its frames split at their
// totalSize, the opening header, the expected output and log.
struct CaseFrames {
  Bytes input, expected;
  std::vector<std::string> expectedLog;
  std::vector<Bytes> frames;
  Header open;
};

// A failed ASSERT leaves only this function, so callers must test HasFatalFailure before they use
// `d`, which may be half filled.
void LoadFrames(const Case& c, Options& o, CaseFrames& d) {
  ASSERT_TRUE(ReadFile(c.input, d.input)) << "cannot read " << c.input;
  ASSERT_TRUE(ReadFile(c.output, d.expected)) << "cannot read " << c.output;
  bool logOk = false;
  d.expectedLog = ReadLines(c.log, logOk);
  ASSERT_TRUE(logOk) << "cannot read " << c.log;
  std::string why;
  ASSERT_TRUE(SplitFrames(d.input, d.frames, why)) << c.input << ": " << why;
  ASSERT_TRUE(OpeningHeader(o, d.input, d.open, why)) << why;
}

void RunDecoder(const Case& c, Options& o) {
  const uint32_t depth = o.Number("output-depth", 0), format = o.Number("output-format", 0);
  const bool hasFormat = o.Has("output-format"), option = o.Has("decode-option");
  ASSERT_TRUE(o.Error().empty()) << o.Error();
  CaseFrames d;
  LoadFrames(c, o, d);
  if (testing::Test::HasFatalFailure()) return;
  const Bytes& expected = d.expected;
  const std::vector<std::string>& expectedLog = d.expectedLog;
  std::vector<Bytes>& frames = d.frames;
  Header& open = d.open;  // open may write the version into it

  const uint32_t W = open.Width(), H = open.Height(), levels = open.Levels();
  const bool interlaced = open.Flags() & 0x100u;
  const uint32_t outFormat = hasFormat ? format : open.Flags() & 0x70u;
  uint32_t w = W, h = H;
  // Each step halves and rounds up: 45 x 30 at depth 2 goes to 23 x 15 and then 12 x 8. Depth 0,
  // or one not below the level count, leaves the full size.
  if (depth > 0 && depth < levels)
    for (uint32_t d = 0; d < depth; ++d) w = (w + 1) / 2, h = (h + 1) / 2;
  const Geometry g(w, h, OutputChromaLines(outFormat, h));

  int32_t status = 99;
  OrvoCodec* codec = DLL_OrvoCodecOpenEx(open.bytes, 0, &status);
  ASSERT_NE(codec, nullptr) << "DLL_OrvoCodecOpenEx refused the opening header, status " << status;
  // Sized for the full picture even when a reduced depth is asked for; the smaller geometry only
  // limits what is copied out.
  HostPlanes planes((W + 15) & ~15u, interlaced, H);
  Bytes pictures;
  std::vector<uint32_t> frameOfPicture;
  std::vector<std::string> log;
  for (size_t i = 0; i < frames.size(); ++i) {
    planes.Fill(0x5A);  // bytes the decoder fails to write show up as 90
    DecodeParams dp;
    DLL_OrvoSetDecDefault(&dp);
    dp.outputDepth = depth;
    if (option) dp.frameReport |= ORVO_DECODE_OPTION;
    PictureDesc pic = planes.Desc();
    Bytes& frame = frames[i];  // exactly totalSize bytes
    // hasFormat and not the value decides, because 0 is itself a format that can be asked for.
    const int32_t result = hasFormat ? DLL_OrvoCodecDecodeEx(codec, &pic, frame.data(), &dp, format)
                                     : DLL_OrvoCodecDecode(codec, &pic, frame.data(), &dp);
    // The " picture" suffix belongs to the log format, and the data test at the end counts
    // pictures by it.
    log.push_back("frame " + std::to_string(i) + " result " + std::to_string(result) + " " + ErrorText(codec) +
                  (result != 0 ? " picture" : ""));
    // A result of 0 adds no picture, so the output holds fewer pictures than there are frames; the
    // log shows which ones are absent.
    if (result != 0) {
      pictures.resize(pictures.size() + g.PictureBytes());
      planes.Transfer(g, &pictures[pictures.size() - g.PictureBytes()], false);
      frameOfPicture.push_back(uint32_t(i));
    }
  }
  DLL_OrvoCodecClose(codec);
  ExpectSame(CompareLogs(expectedLog, log), "log.txt differs");
  ExpectSame(ComparePictures(expected, pictures, g, frameOfPicture),
             "out.yuv differs (" + std::to_string(g.w) + "x" + std::to_string(g.h) + ", chroma " +
                 std::to_string(g.cw) + "x" + std::to_string(g.ch) + ")");
}

void RunTranscoder(const Case& c, Options& o) {
  // On two bools, != is an exclusive or: neither option and both options fail alike.
  ASSERT_TRUE(o.Has("drop") != o.Has("truncate")) << "exactly one of --drop and --truncate";
  const bool drop = o.Has("drop");
  const uint32_t amount = drop ? o.Number("drop", 0) : o.Number("truncate", 0);
  ASSERT_TRUE(o.Error().empty()) << o.Error();
  CaseFrames d;
  LoadFrames(c, o, d);
  if (testing::Test::HasFatalFailure()) return;
  const Bytes& expected = d.expected;
  const std::vector<std::string>& expectedLog = d.expectedLog;
  std::vector<Bytes>& frames = d.frames;
  Header& open = d.open;  // open may write the version into it

  int32_t status = 99;
  // The two ways of opening have separate closing calls, matched by the same `drop` test after the
  // loop.
  OrvoCodec* codec =
      drop ? DLL_OrvoCodecOpenDS(open.bytes, amount, &status) : DLL_OrvoCodecOpenEx(open.bytes, 0, &status);
  ASSERT_NE(codec, nullptr) << (drop ? "DLL_OrvoCodecOpenDS" : "DLL_OrvoCodecOpenEx")
                            << " refused the opening header, status " << status;
  std::vector<std::string> log;
  for (size_t i = 0; i < frames.size(); ++i) {
    Bytes& frame = frames[i];  // exactly totalSize bytes, rewritten in place
    int32_t result = 0;
    // Truncation does not ask the codec for an error, so its log lines carry these fixed zeros.
    std::string error = "error 0 0 0 0";
    if (drop) {
      int32_t dsStatus = 0;
      result = DLL_OrvoCodecDownscale(codec, frame.data(), &dsStatus);
      error = ErrorText(codec);
    } else {
      result = DLL_OrvoCodecTruncate(codec, frame.data(), amount, 0);
    }
    log.push_back("frame " + std::to_string(i) + " result " + std::to_string(result) + " " + error);
    // SplitFrames guarantees at least 52 bytes, so the field is in range. A frame of 1000 bytes
    // rewritten to totalSize 600 is cut to its first 600; one that claims to have grown fails and
    // keeps its old length.
    const uint32_t size = Le32(&frame[4]);
    if (size > frame.size()) {
      ADD_FAILURE() << "frame " << i << " grew to totalSize " << size << " from " << frame.size();
    } else {
      frame.resize(size);
    }
  }
  if (drop)
    DLL_OrvoCodecCloseDS(codec);
  else
    DLL_OrvoCodecClose(codec);
  ExpectSame(CompareLogs(expectedLog, log), "log.txt differs");
  ExpectSame(CompareFrames(expected, frames), "out.frames differs");
}

// Each tool's options: those taking a value, and bare flags.
bool ParseFor(const std::string& tool, const std::string& args, Options& o) {
  // A new option has to be listed here as well as read in its Run function, or Parse rejects it as
  // unknown. Only names are checked at this point; numbers are checked when they are read.
  if (tool == "encoder")
    return o.Parse(args,
                   {"width", "height", "levels", "format", "pitch", "pad", "rate-divisor", "change-shift", "kinds",
                    "slots", "capacity"},
                   {"interlaced", "inter-kind"});
  if (tool == "decoder") return o.Parse(args, {"output-depth", "output-format", "open-header"}, {"decode-option"});
  if (tool == "transcoder") return o.Parse(args, {"drop", "truncate", "open-header"}, {});
  return o.Fail("unknown tool '" + tool + "'");
}

class Conformance : public ::testing::TestWithParam<Case> {};

TEST_P(Conformance, Case) {
  const Case& c = GetParam();
  SCOPED_TRACE(c.name + " (" + c.tool + " " + (c.args.empty() ? "-" : c.args) + ")");
  Options o;
  ASSERT_TRUE(ParseFor(c.tool, c.args, o)) << c.name << ": " << o.Error();
  // ParseFor has already rejected unknown tools, so the final branch can only be the transcoder.
  if (c.tool == "encoder")
    RunEncoder(c, o);
  else if (c.tool == "decoder")
    RunDecoder(c, o);
  else
    RunTranscoder(c, o);
}

// GoogleTest does not accept a dash in a parameter name, hence the underscores. Names must remain
// distinct after the change: "a-b" and "a_b" would collide.
INSTANTIATE_TEST_SUITE_P(Vectors, Conformance, ::testing::ValuesIn(LoadManifest()),
                         [](const ::testing::TestParamInfo<Case>& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '-', '_');
                           return name;
                         });

// The data agrees with this runner's reading of it, whatever the codec does:
// every file exists, expected frame streams split by totalSize, and every
// expected picture stream is a whole number of pictures, one per logged
// picture.
TEST(ConformanceData, EveryCaseIsReadableAsTheRunnerReadsIt) {
  // A failed ASSERT ends the whole test at that case, whereas a failed EXPECT lets the loop go on
  // to the next one.
  for (const Case& c : LoadManifest()) {
    SCOPED_TRACE(c.name);
    Options o;
    ASSERT_TRUE(ParseFor(c.tool, c.args, o)) << o.Error();
    Bytes input, output;
    ASSERT_TRUE(ReadFile(c.input, input)) << c.input;
    ASSERT_TRUE(ReadFile(c.output, output)) << c.output;
    bool logOk = false;
    const std::vector<std::string> log = ReadLines(c.log, logOk);
    ASSERT_TRUE(logOk) << c.log;
    std::vector<Bytes> frames;
    std::string why;
    if (c.tool == "encoder") {
      const uint32_t W = o.Number("width", 0), H = o.Number("height", 0), F = o.Number("format", 0);
      ASSERT_TRUE(o.Error().empty()) << o.Error();
      const Geometry g(W, H, InputChromaLines(F, H));
      EXPECT_EQ(input.size() % g.PictureBytes(), 0u);
      EXPECT_EQ(log.size(), input.size() / g.PictureBytes());
      ASSERT_TRUE(SplitFrames(output, frames, why)) << why;
      // Ties the three encoder files together: pictures in, log lines and frames out must agree in
      // number.
      EXPECT_EQ(frames.size(), log.size());
      continue;
    }
    ASSERT_TRUE(SplitFrames(input, frames, why)) << why;
    EXPECT_EQ(log.size(), frames.size());
    Header open;
    ASSERT_TRUE(OpeningHeader(o, input, open, why)) << why;
    if (c.tool == "transcoder") {
      std::vector<Bytes> out;
      EXPECT_TRUE(SplitFrames(output, out, why)) << why;
      // Transcoding rewrites frames in place, so as many must come out as went in.
      EXPECT_EQ(out.size(), frames.size());
      continue;
    }
    const uint32_t depth = o.Number("output-depth", 0);
    const uint32_t format = o.Has("output-format") ? o.Number("output-format", 0) : open.Flags() & 0x70u;
    uint32_t w = open.Width(), h = open.Height();
    // Mirrors the size rule in RunDecoder; a change to one must be made in the other.
    if (depth > 0 && depth < open.Levels())
      for (uint32_t d = 0; d < depth; ++d) w = (w + 1) / 2, h = (h + 1) / 2;
    const size_t pictures = size_t(std::count_if(log.begin(), log.end(), [](const std::string& l) {
      // The suffix has 8 characters. The length test comes first because the subtraction would
      // wrap on a shorter line.
      return l.size() > 8 && l.compare(l.size() - 8, 8, " picture") == 0;
    }));
    EXPECT_EQ(output.size(), pictures * Geometry(w, h, OutputChromaLines(format, h)).PictureBytes());
  }
}

}  // namespace
