// SPDX-License-Identifier: BSD-2-Clause
// orvo video in Matroska, AVI and MOV: round trips, conversions between bare
// streams and containers, what ffprobe and ffmpeg make of the files, other
// tracks and timestamps through truncate and downscale, decodes that start
// late, and damaged containers. Skipped where the tool is built without
// libavformat; the checks that run ffmpeg or ffprobe skip without them.
#include <array>
#include <sstream>

#include "container_format.h"
#include "header_walk.h"
#include "stream_input.h"
#include "stream_pipeline.h"
#include "tool_fixture.h"

namespace {

using namespace orvo_tool_test;

struct Kind {
  const char* ext;   // and --container value
  const char* name;  // info's
};
constexpr Kind kKinds[] = {{"mkv", "Matroska"}, {"avi", "AVI"}, {"mov", "MOV"}};

bool HaveFfmpeg() { return std::system("ffmpeg -version >/dev/null 2>&1 && ffprobe -version >/dev/null 2>&1") == 0; }

// A Y4M stream's header line and its frames (without their FRAME lines).
std::vector<std::string> Y4mParts(const std::string& y4m) {
  std::vector<std::string> parts;
  size_t at = y4m.find('\n') + 1;
  parts.push_back(y4m.substr(0, at));
  for (size_t next; at < y4m.size(); at = next) {
    at += 6;  // FRAME\n
    next = y4m.find("FRAME\n", at);
    if (next == std::string::npos) next = y4m.size();
    parts.push_back(y4m.substr(at, next - at));
  }
  return parts;
}

// key=value lines of a command's output.
std::map<std::string, std::string> Fields(const std::string& text) {
  std::map<std::string, std::string> fields;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);)
    if (size_t eq = line.find('='); eq != std::string::npos) fields[line.substr(0, eq)] = line.substr(eq + 1);
  return fields;
}

class ContainerTest : public ToolTest {
 protected:
  void SetUp() override {
    ToolTest::SetUp();
    if (!orvo::tool::ContainersSupported()) GTEST_SKIP() << "the tool is built without libavformat";
  }
  Json InfoJson(const std::string& file) {
    Outcome r = Sh("orvo info --json " + file);
    Json j;
    EXPECT_TRUE(JsonParser(r.out).Parse(j)) << r.out;
    return j;
  }
  // 30 frames of 48x32 in groups of 8: intra frames 0, 8, 16, 24.
  void MakeGroups() {
    WriteFile(P("in.y4m"), MakeY4m(48, 32, " F25:1 C420jpeg", 30));
    Ok("orvo encode -q --gop 8 in.y4m s.orvo");
    for (const Kind& k : kKinds) Ok(std::string("orvo encode -q --gop 8 in.y4m s.") + k.ext);
    Ok("orvo decode -q s.orvo full.y4m");
  }
};

// Every container gives the bare stream's pictures; demux gives the bare
// stream's frames and mux makes the encode's file again, byte for byte; the
// extension or --container picks the container; info shows it.
TEST_F(ContainerTest, RoundTripsAndLosslessConversions) {
  WriteFile(P("in.y4m"), MakeY4m(64, 48, " F30000:1001 It A4:3 C420mpeg2 XCOLORRANGE=FULL", 12));
  Ok("orvo encode -q --gop 4 in.y4m s.orvo");
  Ok("orvo decode -q s.orvo bare.y4m");
  const std::string source = ReadFile(P("bare.y4m"));  // inter frames are close to the source, not equal
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.ext);
    const std::string c = std::string("s.") + k.ext;
    Ok("orvo encode -q --gop 4 in.y4m " + c);
    EXPECT_NE(ReadFile(P(c)), ReadFile(P("s.orvo")));
    Ok("orvo decode -q " + c + " back.y4m");
    EXPECT_TRUE(ReadFile(P("back.y4m")) == source);
    Ok("orvo demux -q " + c + " d.orvo");
    EXPECT_TRUE(ReadFile(P("d.orvo")) == ReadFile(P("s.orvo")));
    Ok(std::string("orvo mux -q s.orvo m.") + k.ext);
    EXPECT_TRUE(ReadFile(P(std::string("m.") + k.ext)) == ReadFile(P(c)));
    Ok(std::string("orvo encode -q --gop 4 --container ") + k.ext + " in.y4m named.orvo");
    EXPECT_TRUE(ReadFile(P("named.orvo")) == ReadFile(P(c)));

    const Json j = InfoJson(c);
    EXPECT_EQ(j["frameCount"].number, 12);
    EXPECT_EQ(j["container"]["name"].text, k.name);
    ASSERT_EQ(j["container"]["tracks"].items.size(), 1u);
    EXPECT_EQ(j["container"]["tracks"].items[0]["codec"].text, "ORVO");
    EXPECT_TRUE(j["container"]["tracks"].items[0]["orvo"].boolean);
    EXPECT_EQ(j["container"]["frameRate"].text, "30000/1001");
    EXPECT_EQ(j["container"]["aspect"].text, "4:3");
    const std::vector<Json>& keys = j["container"]["keyFrames"].items;
    ASSERT_EQ(keys.size(), 3u);
    for (size_t i = 0; i < keys.size(); ++i) EXPECT_EQ(keys[i]["frame"].number, 4.0 * double(i));
    for (const Json& f : j["frames"].items) {
      EXPECT_EQ(f["key"].boolean, int(f["index"].number) % 4 == 0);
      EXPECT_NEAR(f["time"].number, f["index"].number * 1001 / 30000, 0.0006);
    }
  }
  // Bare stays the default for other names and for pipes; Matroska can be piped.
  Ok("orvo encode -q --gop 4 in.y4m s.bin");
  EXPECT_TRUE(ReadFile(P("s.bin")) == ReadFile(P("s.orvo")));
  Ok("orvo encode -q --gop 4 --container mkv in.y4m - | orvo decode -q - back.y4m");
  EXPECT_TRUE(ReadFile(P("back.y4m")) == source);
  Ok("cat s.avi | orvo demux -q - d.orvo");
  EXPECT_TRUE(ReadFile(P("d.orvo")) == ReadFile(P("s.orvo")));
}

// ffprobe sees one video track with the FourCC ORVO, the picture's size, the
// frame rate and the frame count, and what each container can say of the
// aspect, the field order and the colour range; ffmpeg copies the files, and
// the copies decode to the same pictures.
TEST_F(ContainerTest, FfprobeAndFfmpegTakeTheFiles) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
  const std::string source = MakeY4m(66, 48, " F30000:1001 It A4:3 C420mpeg2 XCOLORRANGE=FULL", 7);
  WriteFile(P("in.y4m"), source);
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.ext);
    const std::string c = std::string("s.") + k.ext, again = std::string("again.") + k.ext;
    Ok("orvo encode -q in.y4m " + c);
    Outcome r = Ok("ffprobe -v error -count_packets -show_streams " + c);
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '['), 2) << r.out;  // [STREAM] [/STREAM]: one track
    std::map<std::string, std::string> s = Fields(r.out);
    EXPECT_EQ(s["codec_type"], "video");
    EXPECT_EQ(s["codec_tag_string"], "ORVO");
    EXPECT_EQ(s["width"], "66");
    EXPECT_EQ(s["height"], "48");
    EXPECT_EQ(s["r_frame_rate"], "30000/1001");
    EXPECT_EQ(s["avg_frame_rate"], "30000/1001");
    EXPECT_EQ(s["nb_read_packets"], "7");
    EXPECT_EQ(s["nb_frames"], std::string(k.ext) == "mkv" ? "N/A" : "7");  // Matroska lists no count
    EXPECT_EQ(s["sample_aspect_ratio"], "4:3");
    EXPECT_EQ(s["field_order"], std::string(k.ext) == "avi" ? "unknown" : "tt");
    EXPECT_EQ(s["color_range"], std::string(k.ext) == "mkv" ? "pc" : "unknown");

    Ok("ffmpeg -v error -i " + c + " -c copy " + again);
    Ok("orvo decode -q " + again + " back.y4m");
    EXPECT_TRUE(ReadFile(P("back.y4m")) == source);
  }
}

// An audio track muxed in by ffmpeg comes through truncate and downscale bit
// for bit, and every packet of every track keeps its timestamps.
TEST_F(ContainerTest, OtherTracksAndTimestampsAreKept) {
  if (!HaveFfmpeg()) GTEST_SKIP() << "ffmpeg or ffprobe is not installed";
  WriteFile(P("in.y4m"), MakeY4m(64, 48, " F25:1 C422", 13));
  Ok("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=0.6:sample_rate=8000 -c:a pcm_s16le a.wav");
  // Each track's packets in order (how the tracks interleave is the muxer's choice).
  auto packets = [&](const std::string& file) {
    std::istringstream in(Ok("ffprobe -v error -show_entries packet=stream_index,pts,dts,duration,flags -of csv " + file).out);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::stable_sort(lines.begin(), lines.end(),
                     [](const std::string& a, const std::string& b) { return a.substr(0, 9) < b.substr(0, 9); });
    return lines;
  };
  auto audio = [&](const std::string& file) { return Ok("ffmpeg -v error -i " + file + " -map 0:a -f md5 -").out; };
  Ok("orvo encode -q --gop 4 in.y4m s.orvo");
  Ok("orvo truncate -q --bpp 1 s.orvo t.orvo");
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.ext);
    const std::string e = k.ext;
    Ok("orvo encode -q --gop 4 in.y4m v." + e);
    Ok("ffmpeg -v error -i v." + e + " -i a.wav -map 0 -map 1 -c copy av." + e);
    const std::vector<std::string> want = packets("av." + e);
    ASSERT_GE(want.size(), 15u);  // 13 frames, and audio packets from 0 to 0.6 s
    ASSERT_EQ(want.back().substr(0, 9), "packet,1,");  // the audio track's
    for (const char* command : {"truncate --bpp 1", "downscale"}) {
      SCOPED_TRACE(command);
      Ok(std::string("orvo ") + command + " -q av." + e + " out." + e);
      EXPECT_EQ(packets("out." + e), want);
      EXPECT_EQ(audio("out." + e), audio("av." + e));
      Ok("orvo decode -q out." + e + " out.y4m");
      EXPECT_EQ(Y4mParts(ReadFile(P("out.y4m"))).size(), 14u);
    }
    Ok("orvo truncate -q --bpp 1 av." + e + " out." + e);  // the frames are the bare stream's
    Ok("orvo demux -q out." + e + " d.orvo");
    EXPECT_TRUE(ReadFile(P("d.orvo")) == ReadFile(P("t.orvo")));
    // A bare output keeps the frames only, and says so.
    Outcome r = Ok("orvo truncate -q --bpp 1 av." + e + " out.orvo");
    EXPECT_NE(r.err.find("the 1 other track(s)"), std::string::npos) << r.err;
    EXPECT_TRUE(ReadFile(P("out.orvo")) == ReadFile(P("t.orvo")));
  }
}

// --start N --frames M writes frames N to N+M-1 exactly as a full decode does,
// from every container and a bare stream, from files and from pipes.
TEST_F(ContainerTest, StartAndFramesMatchAFullDecode) {
  MakeGroups();
  const std::vector<std::string> full = Y4mParts(ReadFile(P("full.y4m")));
  ASSERT_EQ(full.size(), 31u);
  const std::pair<uint64_t, uint64_t> ranges[] = {{17, 5}, {16, 3}, {0, 2}, {7, 1}, {27, 10}, {29, 0}};
  for (const char* input : {"s.orvo", "s.mkv", "s.avi", "s.mov", "cat s.orvo |", "cat s.mkv |"}) {
    SCOPED_TRACE(input);
    const bool piped = input[0] == 'c';
    for (const auto& [start, count] : ranges) {
      SCOPED_TRACE(start);
      std::string options = " --start " + std::to_string(start) + (count ? " --frames " + std::to_string(count) : "");
      Ok(piped ? std::string(input) + " orvo decode -q" + options + " - part.y4m"
               : "orvo decode -q" + options + " " + input + " part.y4m");
      const std::vector<std::string> part = Y4mParts(ReadFile(P("part.y4m")));
      const size_t end = count ? std::min<size_t>(30, start + count) : 30;
      ASSERT_EQ(part.size(), 1 + end - start);
      EXPECT_EQ(part[0], full[0]);
      for (size_t i = 1; i < part.size(); ++i) EXPECT_TRUE(part[i] == full[start + i]) << start + i - 1;
    }
    if (!piped) {
      Outcome r = Sh(std::string("orvo decode -q --start 30 ") + input + " part.y4m");
      EXPECT_EQ(r.code, 2);
      EXPECT_NE(r.err.find("--start 30: " + std::string(input) + " holds 30 frames (0 to 29)"), std::string::npos)
          << r.err;
    }
  }
}

// Bytes that count what is read from them, and where.
class CountedBytes : public orvo::tool::SeekableBytes {
 public:
  explicit CountedBytes(std::string bytes) : b_(std::move(bytes)) {}
  size_t Read(uint8_t* data, size_t n) override {
    const size_t at = size_t(std::min<uint64_t>(at_, b_.size()));
    n = std::min(n, b_.size() - at);
    std::memcpy(data, b_.data() + at, n);
    at_ += n, read_ += n;
    return n;
  }
  bool Seekable() const override { return true; }
  bool Seek(uint64_t offset) override { return at_ = offset, true; }
  uint64_t Position() const override { return at_; }
  int64_t Size() const override { return int64_t(b_.size()); }
  uint64_t read() const { return read_; }

 private:
  std::string b_;
  uint64_t at_ = 0, read_ = 0;
};

// A decode from frame 17 of a stream in groups of 8 reads no frame before 16,
// the intra frame of its group: from a container it takes packets 16 to 21
// alone, through the index; over a bare stream it reads the frame headers up
// to frame 17 and nothing of a payload; a damaged header ends the walk at the
// intra frame before it.
TEST_F(ContainerTest, StartingLateReadsNoFrameBeforeItsGroup) {
  MakeGroups();
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.ext);
    orvo::tool::StreamInput in(P(std::string("s.") + k.ext).string(), 0, {.start = 17, .end = 22});
    orvo::tool::StreamPipeline frames(in, {});
    std::vector<uint64_t> read;
    while (const orvo::tool::StreamSlot* s = frames.Next())
      if (in.Keep(s->frame, false)) read.push_back(s->frame.index);
    EXPECT_EQ(read, (std::vector<uint64_t>{16, 17, 18, 19, 20, 21}));
    EXPECT_EQ(in.container()->packetsRead(), 6u);
  }
  std::string bare = ReadFile(P("s.orvo"));
  const std::vector<uint32_t> sizes = FrameSizes(bare);
  uint64_t at16 = 0;
  for (size_t i = 0; i < 16; ++i) at16 += sizes[i];
  CountedBytes bytes(bare);
  orvo::tool::StartPoint start = orvo::tool::WalkToFrame(bytes, 17);
  EXPECT_EQ(start.index, 16u);
  EXPECT_EQ(start.offset, at16);
  EXPECT_EQ(bytes.read(), 18u * 52);
  EXPECT_EQ(bytes.Position(), at16);
  uint64_t at10 = 0;
  for (size_t i = 0; i < 10; ++i) at10 += sizes[i];
  bare[at10] ^= 1;  // frame 10's marker
  CountedBytes damaged(bare);
  start = orvo::tool::WalkToFrame(damaged, 17);
  EXPECT_EQ(start.index, 8u);
  // The decode from there meets the damage as a full decode does: frame 10
  // is bytes that hold no frame (the frames after it count one less), and
  // the inter frames after it lose their picture, up to the next intra frame.
  WriteFile(P("damaged.orvo"), bare);
  Outcome r = Sh("orvo decode -q --start 17 --frames 5 damaged.orvo part.y4m");
  EXPECT_EQ(r.code, 4);
  EXPECT_NE(r.err.find("before frame 10"), std::string::npos) << r.err;
  EXPECT_EQ(Sh("orvo decode -q -k damaged.orvo full.y4m").code, 4);
  EXPECT_EQ(Sh("orvo decode -q -k --start 17 --frames 5 damaged.orvo part.y4m").code, 4);
  std::vector<double> good;  // the numbers of the frames a full decode writes
  const Json info = InfoJson("damaged.orvo");
  for (const Json& f : info["frames"].items)
    if (f["status"].text == "ok") good.push_back(f["index"].number);
  const std::vector<std::string> full = Y4mParts(ReadFile(P("full.y4m"))), part = Y4mParts(ReadFile(P("part.y4m")));
  ASSERT_EQ(full.size(), good.size() + 1);
  ASSERT_EQ(part.size(), 6u);
  const size_t at17 = size_t(std::find(good.begin(), good.end(), 17.0) - good.begin());
  for (size_t i = 1; i < part.size(); ++i) EXPECT_TRUE(part[i] == full[at17 + i]) << i;
}

// Damaged and cut containers: a clear one-line message and exit 3 or 4, the
// good frames with --keep-going, and info listing the damage.
TEST_F(ContainerTest, DamagedContainers) {
  WriteFile(P("in.y4m"), MakeY4m(64, 48, " F25:1 C420jpeg", 12));
  Ok("orvo encode -q --gop 4 in.y4m s.orvo");
  Ok("orvo decode -q s.orvo full.y4m");
  const std::vector<std::string> full = Y4mParts(ReadFile(P("full.y4m")));
  for (const Kind& k : kKinds) {
    SCOPED_TRACE(k.ext);
    const std::string e = k.ext, c = "s." + e;
    Ok("orvo encode -q --gop 4 in.y4m " + c);
    const std::string whole = ReadFile(P(c));
    // A flipped payload byte in frame 5 (an inter frame): that frame alone.
    const Json j = InfoJson(c);
    std::string flipped = whole;
    flipped[size_t(j["frames"].items[5]["offset"].number) + 100] ^= 0x10;
    WriteFile(P("flipped." + e), flipped);
    fs::remove(P("out.y4m"));
    Outcome r = Sh("orvo decode -q flipped." + e + " out.y4m");
    EXPECT_EQ(r.code, 4);
    EXPECT_NE(r.err.find("orvo: flipped." + e + ": frame 5: checksum mismatch"), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(P("out.y4m")));
    r = Sh("orvo decode -q -k flipped." + e + " out.y4m");
    EXPECT_EQ(r.code, 4);
    std::vector<std::string> kept = Y4mParts(ReadFile(P("out.y4m")));
    ASSERT_EQ(kept.size(), 12u);
    for (size_t i = 1; i < kept.size(); ++i) EXPECT_TRUE(kept[i] == full[i < 6 ? i : i + 1]) << i;
    EXPECT_EQ(Sh("orvo info flipped." + e).code, 4);
    // Cut at two thirds: the frames before the cut with --keep-going (a
    // MOV file, whose index comes last, cannot be opened).
    WriteFile(P("cut." + e), whole.substr(0, whole.size() * 2 / 3));
    r = Sh("orvo decode -q cut." + e + " out.y4m");
    EXPECT_EQ(r.code, e == "mov" ? 3 : 4) << r.err;
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    EXPECT_NE(r.err.find(e == "mov" ? "not a readable MOV file" : e == "mkv" ? "File ended prematurely" : "frame "),
              std::string::npos)
        << r.err;
    if (e != "mov") {
      r = Sh("orvo decode -q -k cut." + e + " out.y4m");
      EXPECT_EQ(r.code, 4);
      kept = Y4mParts(ReadFile(P("out.y4m")));
      EXPECT_GE(kept.size(), 5u);
      // AVI gives the cut packet, decoded as the frame truncated there;
      // Matroska drops the cut block.
      const bool salvaged = r.err.find("decoded as the frame truncated there") != std::string::npos;
      EXPECT_EQ(salvaged, e == "avi") << r.err;
      for (size_t i = 1; i + (salvaged ? 1 : 0) < kept.size(); ++i) EXPECT_TRUE(kept[i] == full[i]) << i;
      r = Sh("orvo info cut." + e);
      EXPECT_EQ(r.code, 4);
      EXPECT_NE(r.out.find(e == "mkv" ? "the container is damaged" : "the container lists 12 frames"), std::string::npos)
          << r.out;
    }
  }
  // A container without an orvo track, and bytes that only start like one.
  WriteFile(P("riff.avi"), std::string("RIFF\x10\0\0\0AVI LIST", 16) + std::string(100, 'x'));
  Outcome r = Sh("orvo decode riff.avi out.y4m");
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find("riff.avi: "), std::string::npos) << r.err;
  if (HaveFfmpeg()) {
    Ok("ffmpeg -v error -f lavfi -i testsrc=size=32x32 -frames:v 2 -c:v ffv1 other.mkv");
    r = Sh("orvo info other.mkv");
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("other.mkv: a Matroska file without an orvo track (its tracks: ffv1 video)"), std::string::npos)
        << r.err;
  }
}

// Which container a command writes, and what it refuses.
TEST_F(ContainerTest, OutputContainersAndRefusals) {
  WriteFile(P("in.y4m"), MakeY4m(32, 32, " F25:1", 2));
  Ok("orvo encode -q in.y4m s.orvo");
  Ok("orvo encode -q in.y4m s.mkv");
  Ok("orvo truncate -q --bytes 400 s.mkv t.out");  // the input's container for other names
  EXPECT_EQ(ReadFile(P("t.out")).substr(0, 4), "\x1a\x45\xdf\xa3");
  Ok("orvo downscale -q --container avi s.orvo d.out");
  EXPECT_EQ(ReadFile(P("d.out")).substr(0, 4), "RIFF");
  const struct {
    const char* command;
    int code;
    const char* message;
  } refused[] = {
      {"orvo mux s.orvo m.orvo", 2, "mux writes a container: name the output .mkv, .avi or .mov, or give --container"},
      {"orvo demux s.mkv d.mkv", 2, "demux writes a bare orvo stream"},
      {"orvo demux s.orvo d.orvo", 3, "s.orvo: a bare orvo stream already"},
      {"cat fifo >/dev/null & orvo encode --container mov in.y4m fifo", 1,
       "cannot write fifo as MOV: AVI and MOV files are completed at their start when they end, which needs a file"},
      {"cat fifo >/dev/null & orvo mux --container avi s.orvo fifo", 1, "cannot write fifo as AVI"},
      {"orvo encode --container webm in.y4m x", 2, "--container"},
  };
  Ok("mkfifo fifo");
  for (const auto& c : refused) {
    SCOPED_TRACE(c.command);
    const std::vector<std::string> before = Files();
    Outcome r = Sh(c.command);
    EXPECT_EQ(r.code, c.code);
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Files(), before);
  }
}

}  // namespace
