// SPDX-License-Identifier: BSD-2-Clause
// The tool's tests run the program as users run it: a scratch folder per
// test, a shell line with `orvo` as the tool, the exit code and both output
// streams; Y4M content made here.
#pragma once

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <map>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "y4m.h"

namespace orvo_tool_test {

namespace fs = std::filesystem;

// Test support in three parts that meet in ToolTest. MakeY4m and MakeNoiseY4m build input bytes
// that WriteFile can put in the scratch folder, Sh runs a shell line there and returns an Outcome,
// and ReadFile brings output files back as strings. FrameSizes and Flags then pick fields out of
// coded streams, and JsonParser turns JSON text into a Json tree that a test can index. The
// generators use fixed arithmetic in place of a random source, so the same arguments give the same
// bytes on every run.
inline const std::string kTool = ORVO_TOOL_PATH;

// The code stays -1 until Sh has filled it in, a value no finished command gives.
struct Outcome {
  int code = -1;
  std::string out, err;
};

// A file that cannot be opened reads as an empty string, so a test that must tell a missing file
// from an empty one has to check for existence itself.
inline std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

// A Y4M stream of smooth moving content with some noise (so it is neither
// trivial nor incompressible). tags: everything after "W.. H..".
inline std::string MakeY4m(uint32_t w, uint32_t h, const std::string& tags, uint32_t frames, uint32_t seed = 1) {
  std::string s = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + tags + "\n";
  // The tool's own parser reads the header back, without its newline, so the chroma plane sizes
  // follow whatever the tags say.
  orvo::tool::Y4mHeader y = orvo::tool::ParseY4mHeader(s.substr(0, s.size() - 1));
  uint32_t cw = y.ChromaWidth(), ch = y.ChromaHeight();
  uint32_t state = seed * 2654435761u + 12345;
  auto noise = [&] {
    state = state * 1103515245u + 12345u;
    // Takes the high bits because the low bits of such a generator repeat quickly; the result is 0
    // to 6.
    return (state >> 16) % 7;
  };
  for (uint32_t t = 0; t < frames; ++t) {
    s += "FRAME\n";
    for (uint32_t j = 0; j < h; ++j)
      for (uint32_t i = 0; i < w; ++i) s += char(((i * 3 + j * 2 + t * 5) / 4 + (i ^ j) % 9 + noise()) & 255);
    for (int plane = 0; plane < 2; ++plane)
      for (uint32_t j = 0; j < ch; ++j)
        for (uint32_t i = 0; i < cw; ++i) s += char((100 + plane * 40 + i / 3 + j / 5 + t + noise()) & 255);
  }
  return s;
}

// A 4:2:2 Y4M stream of noise, which reaches the codec's budget of 2 bytes
// per pixel: a lossless encode cuts every frame.
inline std::string MakeNoiseY4m(uint32_t w, uint32_t h, uint32_t frames) {
  std::string s = "YUV4MPEG2 W" + std::to_string(w) + " H" + std::to_string(h) + " F25:1 C422\n";
  uint32_t state = 7;
  for (uint32_t f = 0; f < frames; ++f) {
    s += "FRAME\n";
    // Two bytes per pixel fill a 4:2:2 frame of even width: w * h of luma and two chroma planes of
    // half that. Each sample is the top byte of the state.
    for (uint32_t i = 0; i < w * h * 2; ++i) s += char((state = state * 1664525u + 1013904223u) >> 24);
  }
  return s;
}

class ToolTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so the string must be writable, and dir_ takes it only
    // afterwards.
    std::string templ = (fs::temp_directory_path() / "orvo-tool-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    dir_ = templ;
  }
  void TearDown() override { fs::remove_all(dir_); }

  fs::path P(const std::string& name) const { return dir_ / name; }

  // Runs a shell command line in the test directory; "orvo" is the tool
  // (a function), and so is "$ORVO" (its path, for `$ORVO ... & pid=$!`).
  Outcome Sh(const std::string& line) {
    // The braces make the redirections cover the whole line, pipes and lists included. A semicolon
    // is added after the line, so it must not end in ";" or "&" itself. With stdin at /dev/null, a
    // command that reads it sees the end at once instead of waiting.
    std::string cmd = "cd '" + dir_.string() + "' && ORVO='" + kTool + "' && orvo() { \"$ORVO\" \"$@\"; }; { " + line +
                      "; } >'" + P(".stdout").string() + "' 2>'" + P(".stderr").string() + "' </dev/null";
    int status = std::system(cmd.c_str());
    Outcome r;
    // A death by signal is reported the way a shell does it: signal 6 gives 134.
    r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    r.out = ReadFile(P(".stdout"));
    r.err = ReadFile(P(".stderr"));
    // Removed so that Files() lists only what the command left behind.
    fs::remove(P(".stdout"));
    fs::remove(P(".stderr"));
    return r;
  }
  Outcome Ok(const std::string& line) {
    Outcome r = Sh(line);
    // EXPECT rather than ASSERT: the test goes on and still gets the outcome.
    EXPECT_EQ(r.code, 0) << line << "\n" << r.err;
    return r;
  }
  // Files in the directory (temporary outputs included), sorted.
  std::vector<std::string> Files() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
};

// Frame sizes of a .orvo file, read from the headers.
inline std::vector<uint32_t> FrameSizes(const std::string& bytes) {
  std::vector<uint32_t> sizes;
  for (size_t at = 0; at + 52 <= bytes.size();) {
    auto b = [&](size_t i) { return uint32_t(uint8_t(bytes[at + i])); };
    // The total size is little-endian at bytes 4 to 7: 34 12 00 00 in hex is 4660. It is also the
    // step to the next frame, so frames must follow each other without gaps; a tail shorter than
    // 52 bytes is ignored.
    uint32_t total = b(4) | b(5) << 8 | b(6) << 16 | b(7) << 24;
    sizes.push_back(total);
    at += total;
  }
  return sizes;
}

// `at` is the byte where a frame starts, and at least 28 bytes must follow from there.
inline uint32_t Flags(const std::string& bytes, size_t at) {
  auto b = [&](size_t i) { return uint32_t(uint8_t(bytes[at + i])); };
  return b(24) | b(25) << 8 | b(26) << 16 | b(27) << 24;
}

// Just enough JSON: objects, arrays, strings, numbers, true/false/null.
struct Json {
  enum Type { kNull, kBool, kNumber, kString, kArray, kObject } type = kNull;
  double number = 0;
  bool boolean = false;
  std::string text;
  std::vector<Json> items;
  std::map<std::string, Json> members;
  // An absent key gives a shared null value, so lookups can be chained without a throw or an
  // insertion.
  const Json& operator[](const std::string& k) const {
    static const Json none;
    auto it = members.find(k);
    return it == members.end() ? none : it->second;
  }
};

// A recursive descent parser. Each step starts at i_ and, on success, leaves it just past what it
// read; a false ends the whole parse and may leave the result half filled. The text is held by
// reference and must outlive the parser.
class JsonParser {
 public:
  explicit JsonParser(const std::string& s) : s_(s) {}
  bool Parse(Json& out) {
    if (!Value(out)) return false;
    Space();
    return i_ == s_.size();
  }

 private:
  void Space() {
    while (i_ < s_.size() && std::isspace(static_cast<unsigned char>(s_[i_]))) ++i_;
  }
  bool Literal(const char* word) {
    size_t n = std::strlen(word);
    // i_ moves only on a match, so Value can try one word after another.
    if (s_.compare(i_, n, word) != 0) return false;
    i_ += n;
    return true;
  }
  bool String(std::string& out) {
    // At the end of the text, indexing a const string at its size gives a zero character, so this
    // and the similar tests in Value fail cleanly.
    if (s_[i_] != '"') return false;
    for (++i_; i_ < s_.size(); ++i_) {
      char c = s_[i_];
      if (c == '"') return ++i_, true;
      if (static_cast<unsigned char>(c) < 0x20) return false;
      if (c == '\\') {
        if (++i_ >= s_.size()) return false;
        char e = s_[i_];
        if (e == 'u') {
          if (i_ + 4 >= s_.size()) return false;
          out += char(std::stoi(s_.substr(i_ + 1, 4), nullptr, 16));
          i_ += 4;
        } else {
          out += e == 'n' ? '\n' : e == 't' ? '\t' : e;
        }
        continue;
      }
      out += c;
    }
    return false;
  }
  bool Value(Json& v) {
    Space();
    if (i_ >= s_.size()) return false;
    char c = s_[i_];
    if (c == '{') {
      v.type = Json::kObject;
      ++i_;
      Space();
      if (s_[i_] == '}') return ++i_, true;
      for (;;) {
        Space();
        std::string key;
        if (!String(key)) return false;
        Space();
        if (s_[i_++] != ':') return false;
        if (!Value(v.members[key])) return false;
        Space();
        if (s_[i_] == ',') {
          ++i_;
          continue;
        }
        return s_[i_++] == '}';
      }
    }
    if (c == '[') {
      v.type = Json::kArray;
      ++i_;
      Space();
      if (s_[i_] == ']') return ++i_, true;
      for (;;) {
        v.items.emplace_back();
        if (!Value(v.items.back())) return false;
        Space();
        if (s_[i_] == ',') {
          ++i_;
          continue;
        }
        return s_[i_++] == ']';
      }
    }
    if (c == '"') return v.type = Json::kString, String(v.text);
    if (Literal("true")) return v.type = Json::kBool, v.boolean = true, true;
    if (Literal("false")) return v.type = Json::kBool, true;
    // The type is already kNull by default.
    if (Literal("null")) return true;
    size_t used = 0;
    try {
      // The copy is capped at 40 characters so that a long document is not copied for each number;
      // `used` tells how far the number reached. stod throws when there is none.
      v.number = std::stod(s_.substr(i_, 40), &used);
    } catch (...) {
      return false;
    }
    v.type = Json::kNumber;
    i_ += used;
    return used > 0;
  }
  const std::string& s_;
  size_t i_ = 0;
};

}  // namespace orvo_tool_test
