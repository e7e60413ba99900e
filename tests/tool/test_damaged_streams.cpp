// SPDX-License-Identifier: BSD-2-Clause
// Damaged streams through every command that reads one. decode, info,
// truncate and downscale must reach the same verdict: without --keep-going
// the run stops at the first damage with exit 4, names it the same way and
// leaves no output; with --keep-going it still exits 4, and every good frame
// is kept exactly as a run over the undamaged stream gives it (and a decode
// also decodes a cut last frame as the frame truncated there). Every run on
// one thread and on four gives the same exit code, messages and output.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstring>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "frame_source.h"
#include "orvo/orvo.hpp"
#include "tool_fixture.h"

namespace {

using namespace orvo_tool_test;

// A stream's frames and what every command makes of them undamaged.
struct Stream {
  std::string bytes;
  std::vector<size_t> at;  // frame offsets
  std::string y4mHeader;
  std::vector<std::string> decoded, truncated, downscaled;  // per frame
};

std::vector<std::string> SplitFrames(const std::string& s) {
  std::vector<std::string> frames;
  size_t at = 0;
  for (uint32_t size : FrameSizes(s)) frames.push_back(s.substr(at, size)), at += size;
  return frames;
}

std::string Join(const std::vector<std::string>& parts, const std::vector<size_t>& keep) {
  std::string out;
  for (size_t i : keep) out += parts.at(i);
  return out;
}

// A stream's bytes for a frame source.
class InOrder : public orvo::tool::ByteSource {
 public:
  explicit InOrder(const std::string& s) : s_(s) {}
  size_t Read(uint8_t* data, size_t bytes) override {
    const size_t n = std::min(bytes, s_.size() - at_);
    std::memcpy(data, s_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  const std::string& s_;
  size_t at_ = 0;
};

void FlipBit(std::string& s, size_t at, int bit) { s[at] = char(uint8_t(s[at]) ^ (1u << bit)); }

void Store32(std::string& s, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) s[at + i] = char(v >> (8 * i));
}

struct DamageCase {
  const char* name;
  bool gop;  // the stream with --gop 3 (intra, inter, inter, intra, inter) instead of five intra frames
  std::function<void(std::string& bytes, const std::vector<size_t>& at)> damage;
  std::vector<size_t> kept;  // frames of the undamaged stream that must be kept
  const char* first;         // how the runs without --keep-going name the first damage
  bool cut = false;          // the last frame is cut: decode --keep-going decodes the bytes there
};

class DamagedStreams : public ToolTest {
 protected:
  Stream Make(const std::string& name, const std::string& options) {
    Ok("orvo encode -q " + options + " in.y4m " + name + ".orvo");
    Ok("orvo decode -q " + name + ".orvo " + name + ".y4m");
    Ok("orvo truncate -q --bpp 4 " + name + ".orvo " + name + ".t.orvo");
    Ok("orvo downscale -q " + name + ".orvo " + name + ".d.orvo");
    Stream s;
    s.bytes = ReadFile(P(name + ".orvo"));
    for (size_t at = 0; uint32_t size : FrameSizes(s.bytes)) s.at.push_back(at), at += size;
    const std::string y4m = ReadFile(P(name + ".y4m"));
    const size_t head = y4m.find('\n') + 1, frame = (y4m.size() - head) / s.at.size();
    s.y4mHeader = y4m.substr(0, head);
    for (size_t i = 0; i < s.at.size(); ++i) s.decoded.push_back(y4m.substr(head + i * frame, frame));
    s.truncated = SplitFrames(ReadFile(P(name + ".t.orvo")));
    s.downscaled = SplitFrames(ReadFile(P(name + ".d.orvo")));
    for (const std::string& f : {name + ".y4m", name + ".t.orvo", name + ".d.orvo"}) fs::remove(P(f));
    return s;
  }
  // `orvo COMMAND ARGS` on one thread and on four: the same exit code,
  // messages and output (the file `output`, if named; the second run's is
  // left). Returns the first run's outcome.
  Outcome OneAndFour(const std::string& command, const std::string& output = "") {
    const size_t space = command.find(' ');
    auto run = [&](int threads) {
      return Sh("orvo " + command.substr(0, space) + " --threads " + std::to_string(threads) + command.substr(space));
    };
    const Outcome one = run(1);
    const std::string written = output.empty() ? "" : ReadFile(P(output));
    if (!output.empty()) fs::remove(P(output));
    const Outcome four = run(4);
    EXPECT_EQ(four.code, one.code) << command;
    EXPECT_EQ(four.out, one.out) << command;
    EXPECT_EQ(four.err, one.err) << command;
    if (!output.empty()) {
      EXPECT_TRUE(ReadFile(P(output)) == written) << command;
    }
    return one;
  }
};

// Sets the planes field of the frame at `at` one plane lower, which only the
// codec sees (by the words it reads).
void LowerTritPlanes(std::string& s, size_t at) { FlipBit(s, at + 40, std::bit_width(uint8_t(s[at + 40]) & 7u) - 1); }

// A repeated frame (no payload) made from the header of the frame at `at`.
std::string RepeatOf(const std::string& s, size_t at) {
  std::string r = s.substr(at, 52);
  FlipBit(r, 27, 3);
  Store32(r, 4, 52);
  Store32(r, 8, 0);
  return r;
}

TEST_F(DamagedStreams, EveryCommandAgreesAndKeepsEveryGoodFrame) {
  WriteFile(P("in.y4m"), MakeY4m(64, 48, " F25:1 Ip C420jpeg", 5));
  WriteFile(P("other.y4m"), MakeY4m(96, 64, " F25:1 Ip C420jpeg", 1));
  Ok("orvo encode -q other.y4m other.orvo");
  const std::string other = ReadFile(P("other.orvo"));
  const Stream intra = Make("s", ""), gop = Make("g", "--gop 3");
  const std::vector<DamageCase> cases = {
      // A flipped bit in frame 0's totalSize, lowering it by 8: the frame ends
      // early, and the bytes up to frame 1 hold no frame.
      {"size of frame 0 lowered", false, [](std::string& s, auto& at) { FlipBit(s, at[0] + 4, 3); }, {1, 2, 3, 4},
       "frame 0: checksum mismatch"},
      // Raised by 16: the frame reaches into frame 1, which is found inside it.
      {"size of frame 0 raised", false, [](std::string& s, auto& at) { FlipBit(s, at[0] + 4, 4); }, {1, 2, 3, 4},
       "frame 0: checksum mismatch"},
      {"size of the last frame set to 52", false, [](std::string& s, auto& at) { Store32(s, at[4] + 4, 52); },
       {0, 1, 2, 3}, "frame 4: checksum mismatch"},
      {"implausible size", false, [](std::string& s, auto& at) { Store32(s, at[2] + 4, 0xFFFFFFF0u); }, {0, 1, 3, 4},
       "frame 2: implausible size"},
      {"a header-looking tail", false, [](std::string& s, auto&) { s += s.substr(0, 52) + std::string(48, 'x'); },
       {0, 1, 2, 3, 4}, "frame 5: cut short", true},
      {"the last frame cut", false, [](std::string& s, auto&) { s.resize(s.size() - 100); }, {0, 1, 2, 3},
       "frame 4: cut short", true},
      {"bytes between frames", false, [](std::string& s, auto& at) { s.insert(at[2], std::string(37, '\xFF')); },
       {0, 1, 2, 3, 4}, "37 bytes before frame 2"},
      {"frame 0's marker", false, [](std::string& s, auto& at) { FlipBit(s, at[0], 0); }, {1, 2, 3, 4},
       "bytes before frame 0"},
      {"a frame of another stream", false, [&](std::string& s, auto&) { s += other; }, {0, 1, 2, 3, 4},
       "frame 5: its width is 96"},
      {"a payload bit", false, [](std::string& s, auto& at) { FlipBit(s, at[2] + 300, 5); }, {0, 1, 3, 4},
       "frame 2: checksum mismatch"},
      // Header fields outside the checksum.
      {"repeatFrame of frame 2", false, [](std::string& s, auto& at) { FlipBit(s, at[2] + 27, 3); }, {0, 1, 3, 4},
       "frame 2: a repeated frame carries"},
      // Fewer trit planes (its highest bit cleared): only the codec sees it,
      // by the words it reads; so every command has the codec read them.
      {"planeInfo of frame 2 (fewer trit planes)", false, [](std::string& s, auto& at) { LowerTritPlanes(s, at[2]); },
       {0, 1, 3, 4}, "frame 2: checksum mismatch (the frame is damaged) (stored"},
      {"planeInfo of frame 2 (change shift)", false, [](std::string& s, auto& at) { FlipBit(s, at[2] + 40, 4); },
       {0, 1, 3, 4}, "frame 2: the change shift is"},
      {"codingFlags of frame 3", false, [](std::string& s, auto& at) { FlipBit(s, at[3] + 46, 0); }, {0, 1, 2, 4},
       "frame 3: codingFlags mark a transcoded frame"},
      {"a flags bit no encoder writes", false, [](std::string& s, auto& at) { FlipBit(s, at[1] + 26, 7); },
       {0, 2, 3, 4}, "frame 1: flags bits 0x00800000"},
      {"frame 0's format", false, [](std::string& s, auto& at) { FlipBit(s, at[0] + 24, 4); }, {1, 2, 3, 4},
       "frame 0: host bytes name another chroma layout"},
      {"frame 0's interlace", false, [](std::string& s, auto& at) { FlipBit(s, at[0] + 25, 0); }, {1, 2, 3, 4},
       "frame 0: host bytes say progressive"},
      // These leave frame 0 consistent in itself: the frames after it outvote it.
      {"frame 0's host byte 22", false, [](std::string& s, auto& at) { FlipBit(s, at[0] + 22, 0); }, {1, 2, 3, 4},
       "frame 0: its host bytes differ"},
      {"frame 0's host byte 23", false, [](std::string& s, auto& at) { FlipBit(s, at[0] + 23, 4); }, {1, 2, 3, 4},
       "frame 0: its host bytes differ"},
      {"host byte 22 of frame 3", false, [](std::string& s, auto& at) { FlipBit(s, at[3] + 22, 1); }, {0, 1, 2, 4},
       "frame 3: its host bytes differ"},
      // With inter frames: a damaged intra frame takes the inter frames coded
      // against it along; a damaged inter frame replaces no reference.
      {"intra frame 0 of a group", true, [](std::string& s, auto& at) { FlipBit(s, at[0] + 300, 2); }, {3, 4},
       "frame 0: checksum mismatch"},
      {"inter frame 1 of a group", true, [](std::string& s, auto& at) { FlipBit(s, at[1] + 200, 2); }, {0, 2, 3, 4},
       "frame 1: checksum mismatch"},
      {"host bytes of inter frame 2", true, [](std::string& s, auto& at) { FlipBit(s, at[2] + 22, 1); }, {0, 1, 3, 4},
       "frame 2: its host bytes differ"},
      {"frame 3's size, lowered", true, [](std::string& s, auto& at) { FlipBit(s, at[3] + 4, 3); }, {0, 1, 2},
       "frame 3: checksum mismatch"},
      // A cut inter frame coded against a damaged frame is damaged, not cut.
      {"intra frame 3 damaged, inter frame 4 cut", true,
       [](std::string& s, auto& at) { FlipBit(s, at[3] + 300, 2), s.resize(s.size() - 100); }, {0, 1, 2},
       "frame 3: checksum mismatch"},
      // Both intra frames refused by the codec, then a repeat: no frame was
      // decoded before it. (On several threads, the group of frame 3 is
      // judged from a guess that frames 0 to 2 were decoded: the guess is
      // wrong, and the group is judged again.)
      {"the codec refuses both intra frames, then a repeat", true,
       [](std::string& s, auto& at) {
         const std::string repeat = RepeatOf(s, at[0]);
         LowerTritPlanes(s, at[0]), LowerTritPlanes(s, at[3]), s += repeat;
       },
       {}, "frame 0: checksum mismatch (the frame is damaged) (stored"},
  };
  const std::vector<std::string> clean = Files();
  for (const DamageCase& c : cases) {
    SCOPED_TRACE(c.name);
    const Stream& base = c.gop ? gop : intra;
    std::string bytes = base.bytes;
    c.damage(bytes, base.at);
    WriteFile(P("d.orvo"), bytes);
    std::vector<std::string> files = Files();

    // Without --keep-going: exit 4 at the same place, nothing written.
    for (const char* command : {"decode d.orvo out", "truncate --bpp 4 d.orvo out", "downscale d.orvo out"}) {
      SCOPED_TRACE(command);
      Outcome r = OneAndFour(command);
      EXPECT_EQ(r.code, 4);
      EXPECT_EQ(r.err.rfind(std::string("orvo: d.orvo: "), 0), 0u) << r.err;
      EXPECT_NE(r.err.find(c.first), std::string::npos) << r.err;
      EXPECT_EQ(Files(), files);
    }
    // info lists every frame; the good ones are the frames kept, every byte
    // of the file is accounted for, and every verdict is the one the frame
    // source reaches when it judges the frames in order, on one thread.
    Outcome info = OneAndFour("info --json d.orvo");
    EXPECT_EQ(info.code, 4);
    Json j;
    ASSERT_TRUE(JsonParser(info.out).Parse(j)) << info.out;
    InOrder in(bytes);
    orvo::tool::FrameSource source(in, {0, true});
    size_t good = 0;
    double sum = j["trailingBytes"].number;
    for (const Json& f : j["frames"].items) {
      good += f["status"].text == "ok";
      sum += f["bytes"].number + f["skippedBytes"].number;
      EXPECT_EQ(f["status"].text == "ok", f["reason"].text.empty());
      orvo::tool::SourcedFrame judged;
      ASSERT_TRUE(source.Next(judged));
      EXPECT_EQ(f["reason"].text, judged.reason) << "frame " << judged.index;
    }
    EXPECT_EQ(good, c.kept.size());
    EXPECT_EQ(sum, double(bytes.size()));

    // With --keep-going: exit 4, and the good frames as the clean stream
    // gives them; a decode adds the cut last frame, as the frame truncated
    // where the file ends decodes alone (both cut frames are intra frames).
    std::string salvaged;
    if (c.cut) {
      const Json& last = j["frames"].items.back();
      EXPECT_EQ(last["status"].text, "cut");
      const std::string present = bytes.substr(size_t(last["offset"].number));
      const std::span<const uint8_t> span(reinterpret_cast<const uint8_t*>(present.data()), present.size());
      orvo::Result<orvo::Decoder> dec = orvo::Decoder::Open(span);
      ASSERT_TRUE(dec);
      std::vector<uint8_t> mended;
      ASSERT_TRUE(dec->MendCut(span, mended));
      WriteFile(P("mended.orvo"), std::string(mended.begin(), mended.end()));
      Ok("orvo decode -q mended.orvo mended.y4m");
      salvaged = ReadFile(P("mended.y4m")).substr(base.y4mHeader.size());
      for (const char* f : {"mended.orvo", "mended.y4m"}) fs::remove(P(f));
    }
    Outcome keep = OneAndFour("decode -q -k d.orvo out.y4m", "out.y4m");
    EXPECT_EQ(keep.code, 4);
    EXPECT_EQ(keep.err.find("cannot be checked; decoded as the frame truncated there") != std::string::npos, c.cut)
        << keep.err;
    EXPECT_TRUE(ReadFile(P("out.y4m")) == base.y4mHeader + Join(base.decoded, c.kept) + salvaged);
    EXPECT_EQ(OneAndFour("truncate -q -k --bpp 4 d.orvo out.orvo", "out.orvo").code, 4);
    EXPECT_TRUE(ReadFile(P("out.orvo")) == Join(base.truncated, c.kept));
    EXPECT_EQ(OneAndFour("downscale -q -k d.orvo out.orvo", "out.orvo").code, 4);
    EXPECT_TRUE(ReadFile(P("out.orvo")) == Join(base.downscaled, c.kept));
    for (const char* f : {"d.orvo", "out", "out.y4m", "out.orvo"}) fs::remove(P(f));
    EXPECT_EQ(Files(), clean);
  }
}

}  // namespace
