// SPDX-License-Identifier: BSD-2-Clause
// The orvo tool as its users meet it: Y4M round trips through files and
// pipes, stream options, truncation, downscaling, info --json, and bad input
// with its message, exit code and no output left behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "orvo/orvo.hpp"
#include "container_format.h"
#include "tool_fixture.h"
#include "y4m.h"

namespace fs = std::filesystem;
using namespace orvo_tool_test;

namespace {

// ---- Y4M round trips ----------------------------------------------------------

struct RoundTripCase {
  uint32_t width, height;
  // Starts with a space and is passed to MakeY4m as it stands; the test's name takes its letters
  // and digits too.
  std::string tags;
  uint32_t frames;
};

// Joins the tool's fixture with gtest's parameter interface, so a TEST_P body can use the
// fixture's helpers and get its case from GetParam().
class Y4mRoundTrip : public ToolTest, public ::testing::WithParamInterface<RoundTripCase> {};

// Every picture byte for byte and every tag kept: the whole file comes back.
TEST_P(Y4mRoundTrip, FileComesBackByteForByte) {
  const RoundTripCase& c = GetParam();
  std::string y4m = MakeY4m(c.width, c.height, c.tags, c.frames);
  WriteFile(P("in.y4m"), y4m);
  Outcome enc = Ok("orvo encode in.y4m s.orvo");
  // None of these pictures may draw a warning: a frame cut to the codec's budget would not come
  // back exactly, and the comparison below needs every byte.
  EXPECT_EQ(enc.err.find("warning"), std::string::npos) << enc.err;
  Ok("orvo decode s.orvo out.y4m");
  // The comparison sits inside EXPECT_TRUE, so a failure prints the first 80 bytes of the output
  // instead of two files of raw samples.
  EXPECT_TRUE(ReadFile(P("out.y4m")) == y4m) << "header " << ReadFile(P("out.y4m")).substr(0, 80);
  // The same through pipes, both ends at once.
  Ok("cat in.y4m | orvo encode - - | orvo decode - - > piped.y4m");
  EXPECT_TRUE(ReadFile(P("piped.y4m")) == y4m);
}

// Each case runs as a test of its own. The sizes mix even and odd dimensions because odd ones need
// rounding in the chroma planes and, for 4:2:0, in the coded height.
INSTANTIATE_TEST_SUITE_P(
    Tags, Y4mRoundTrip,
    ::testing::Values(RoundTripCase{64, 48, " F25:1 Ip C422", 3}, RoundTripCase{64, 48, " F25:1 Ip C420", 2},
                      RoundTripCase{64, 48, " F30000:1001 Ip A1:1 C420jpeg XYSCSS=420JPEG", 2},
                      RoundTripCase{64, 48, " F24000:1001 It A10:11 C420mpeg2 XYSCSS=420MPEG2 XCOLORRANGE=LIMITED", 2},
                      RoundTripCase{64, 48, " F25:1 Ib A59:54 C420paldv", 2},
                      RoundTripCase{64, 48, " F50:1 Ip Cmono XCOLORRANGE=FULL", 2},
                      RoundTripCase{64, 48, " F25:1", 2},                   // no C tag: 4:2:0, none written back
                      RoundTripCase{333, 217, " F25:1 Ip C420jpeg", 3},     // odd height 4:2:0: one line more coded
                      RoundTripCase{333, 217, " F25:1 It C422", 2},
                      RoundTripCase{333, 217, " F25:1 Ib C420mpeg2", 2},  // odd and interlaced
                      RoundTripCase{333, 217, " F25:1 Ip Cmono", 2},
                      RoundTripCase{1283, 721, " F60000:1001 Ip A1:1 C420jpeg", 2},
                      RoundTripCase{1283, 721, " F25:1 It C422", 1}, RoundTripCase{7, 5, " F25:1 C420jpeg", 2},
                      RoundTripCase{64, 48, " F25:1 I? A0:0 C420jpeg", 2},  // unknown field order and aspect
                      RoundTripCase{64, 48, " F25:1 Ip A0:1 C422", 1}),
    [](const ::testing::TestParamInfo<RoundTripCase>& info) {
      // gtest takes only letters, digits and underscores in a parameter's name, and no name twice.
      // The first case, 64x48 with " F25:1 Ip C422", becomes "64x48F251IpC422_0".
      std::string name = std::to_string(info.param.width) + "x" + std::to_string(info.param.height);
      // The cast matters: std::isalnum is undefined for a negative char other than EOF.
      for (char c : info.param.tags)
        if (std::isalnum(static_cast<unsigned char>(c))) name += c;
      // The index keeps names apart when two cases differ only in characters dropped above, such
      // as '?' or ':'.
      return name + "_" + std::to_string(info.index);
    });

// ---- Stream options -----------------------------------------------------------

TEST_F(ToolTest, GopCodesInterFramesThatDecode) {
  // Six frames are enough for a second intra frame with either group length: frame 4 with --gop 4,
  // frame 3 with --gop 3.
  WriteFile(P("in.y4m"), MakeY4m(160, 96, " F25:1 C420jpeg", 6));
  // The group length has to stay the first option and a single digit, because the test reads it
  // back from a fixed place in this text.
  for (std::string options : {"--gop 4", "--gop 4 --inter-kind", "--gop 3 --change-shift 0"}) {
    SCOPED_TRACE(options);
    Ok("orvo encode " + options + " in.y4m s.orvo");
    std::string s = ReadFile(P("s.orvo"));
    std::vector<uint32_t> sizes = FrameSizes(s);
    ASSERT_EQ(sizes.size(), 6u);
    // "--gop " takes places 0 to 5, so place 6 holds the digit: '4' - '0' gives 4.
    uint32_t gop = options[6] - '0';
    // Byte offset of the current frame's header. Frames follow each other without gaps, so adding
    // each frame's size leads to the next header.
    size_t at = 0;
    for (size_t i = 0; i < sizes.size(); ++i) {
      uint32_t kind = (Flags(s, at) & ORVO_FLAG_KIND_MASK) >> ORVO_FLAG_KIND_SHIFT;
      // With a group of 4, frames 0 and 4 are intra and 1, 2, 3 and 5 are inter; with a group of
      // 3, frames 0 and 3 are intra.
      EXPECT_EQ(kind, i % gop == 0 ? ORVO_KIND_INTRA : ORVO_KIND_INTER) << i;
      // The flag belongs to the stream's setting and not to the frame's kind: intra frames carry
      // it too when --inter-kind is given, and no frame does otherwise.
      EXPECT_EQ((Flags(s, at) & ORVO_FLAG_INTER_KIND) != 0, options.find("inter-kind") != std::string::npos);
      at += sizes[i];
    }
    Ok("orvo decode s.orvo out.y4m");
    // Parsed only for FrameBytes(), the size of one picture: 160 * 96 luma samples and half as
    // many chroma samples, 23040 bytes.
    orvo::tool::Y4mHeader y = orvo::tool::ParseY4mHeader("YUV4MPEG2 W160 H96 F25:1 C420jpeg");
    std::string out = ReadFile(P("out.y4m"));
    // The header line with its newline, then six frames, each with the 6 bytes of "FRAME\n" before
    // its picture. Only the length is checked here, not the samples.
    EXPECT_EQ(out.size(), out.find('\n') + 1 + 6 * (6 + y.FrameBytes()));
  }
}

// Reaches the same frame size in three ways: a target while encoding, and a full stream cut
// afterwards by bits per pixel or by bytes.
TEST_F(ToolTest, BppCutsEveryFrameToTheTargetAndDecodes) {
  WriteFile(P("in.y4m"), MakeY4m(333, 217, " F25:1 C420jpeg", 3));
  // Bits per pixel turned into whole bytes, rounded down: 1.5 * 333 * 217 / 8 = 13548.9, so 13548.
  // The picture's own height counts here, not the coded height of 218.
  const uint32_t target = uint32_t(1.5 * 333 * 217 / 8);
  Ok("orvo encode --bpp 1.5 in.y4m a.orvo");
  Ok("orvo encode in.y4m full.orvo");
  Ok("orvo truncate --bpp 1.5 full.orvo b.orvo");
  Ok("orvo truncate --bytes " + std::to_string(target) + " full.orvo c.orvo");
  for (const char* name : {"a.orvo", "b.orvo", "c.orvo"}) {
    SCOPED_TRACE(name);
    std::vector<uint32_t> sizes = FrameSizes(ReadFile(P(name)));
    ASSERT_EQ(sizes.size(), 3u);
    for (uint32_t s : sizes) {
      EXPECT_LE(s, target);
      // Sizes from 13545 to 13548 pass. The lower bound catches a cut that throws away more than
      // it has to, which the upper bound alone would let through.
      EXPECT_GE(s, target - 3);  // the codec cuts to the exact size asked for
    }
    Ok(std::string("orvo decode ") + name + " out.y4m");
  }
  // Equal only while the tool rounds --bpp to bytes as the target above does. The stream cut
  // during encoding is held to the size range but not compared byte for byte.
  EXPECT_EQ(ReadFile(P("b.orvo")), ReadFile(P("c.orvo")));
  // With neither target given there is nothing to cut to, which is a usage error (2) and not bad
  // input (3).
  Outcome usage = Sh("orvo truncate full.orvo d.orvo");
  EXPECT_EQ(usage.code, 2);
  EXPECT_NE(usage.err.find("--bpp or --bytes"), std::string::npos) << usage.err;
}

TEST_F(ToolTest, DownscaleHalvesTheSizeAndRefusesGrey) {
  WriteFile(P("in.y4m"), MakeY4m(333, 217, " F30000:1001 It C420jpeg", 2));
  Ok("orvo encode in.y4m s.orvo");
  Ok("orvo downscale --drop 1 s.orvo half.orvo");
  Ok("orvo decode half.orvo half.y4m");
  std::string half = ReadFile(P("half.y4m"));
  orvo::tool::Y4mHeader y = orvo::tool::ParseY4mHeader(half.substr(0, half.find('\n')));
  // Halves are rounded up: 333 becomes 167 and 217 becomes 109.
  EXPECT_EQ(y.width, 167u);
  EXPECT_EQ(y.height, 109u);
  // Rate, chroma siting and field order describe the stream rather than its size, so they have to
  // survive the downscale.
  EXPECT_EQ(y.rateNum, 30000u);
  EXPECT_EQ(y.chroma, orvo::tool::Chroma::k420jpeg);
  EXPECT_EQ(y.interlace, orvo::tool::Interlace::kTopFirst);
  EXPECT_EQ(half.size(), half.find('\n') + 1 + 2 * (6 + y.FrameBytes()));
  // A decode at depth 1 of the full stream gives a picture of the same size.
  Ok("orvo decode --depth 1 s.orvo depth1.y4m");
  // Compares the lengths of the whole files, header lines included; the samples of the two are not
  // compared.
  EXPECT_EQ(ReadFile(P("depth1.y4m")).size(), half.size());

  WriteFile(P("grey.y4m"), MakeY4m(64, 48, " F25:1 Cmono", 1));
  Ok("orvo encode grey.y4m grey.orvo");
  // The stream itself is valid and was just encoded without error. It is the operation that
  // refuses luma without chroma, and it reports this as bad input, 3.
  Outcome r = Sh("orvo downscale grey.orvo out.orvo");
  EXPECT_EQ(r.code, 3);
  EXPECT_NE(r.err.find("luma only"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(P("out.orvo")));
}

TEST_F(ToolTest, DecodeFormatsAndDepths) {
  // Every case starts from this 4:2:2 stream, so a case without --format has to come out as 4:2:2
  // again. Three levels allow depths up to 2.
  WriteFile(P("in.y4m"), MakeY4m(100, 70, " F25:1 C422", 2));
  Ok("orvo encode --levels 3 in.y4m s.orvo");
  struct Case {
    const char* options;
    uint32_t w, h;
    orvo::tool::Chroma chroma;
  } cases[] = {{"--format 420", 100, 70, orvo::tool::Chroma::k420jpeg},
               {"--format mono", 100, 70, orvo::tool::Chroma::kMono},
               {"--depth 2 --format 420", 25, 18, orvo::tool::Chroma::k420jpeg},
               {"--depth 1", 50, 35, orvo::tool::Chroma::k422}};
  // Each depth halves both sides, rounded up: at depth 2, 100x70 becomes 25x18, since 70 / 4 is
  // 17.5. A change of format leaves the size alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.options);
    Ok(std::string("orvo decode ") + c.options + " s.orvo out.y4m");
    std::string out = ReadFile(P("out.y4m"));
    orvo::tool::Y4mHeader y = orvo::tool::ParseY4mHeader(out.substr(0, out.find('\n')));
    EXPECT_EQ(y.width, c.w);
    EXPECT_EQ(y.height, c.h);
    EXPECT_EQ(y.chroma, c.chroma);
    EXPECT_EQ(out.size(), out.find('\n') + 1 + 2 * (6 + y.FrameBytes()));
  }
  // Depth 3 is one too many for a stream of 3 levels. The tool counts this as a wrong option, 2,
  // although the limit depends on the stream.
  Outcome r = Sh("orvo decode --depth 3 s.orvo out2.y4m");
  EXPECT_EQ(r.code, 2);
  EXPECT_NE(r.err.find("levels"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(P("out2.y4m")));
}

// ---- info --json ------------------------------------------------------------

TEST_F(ToolTest, InfoJsonParsesAndAddsUp) {
  WriteFile(P("in.y4m"), MakeY4m(333, 217, " F30000:1001 It C420mpeg2", 5));
  Ok("orvo encode --gop 3 in.y4m s.orvo");
  std::string s = ReadFile(P("s.orvo"));
  // The last frame cut short: info reports it (exit 4) and still adds up.
  WriteFile(P("cut.orvo"), s.substr(0, s.size() - 1000));
  for (const char* name : {"s.orvo", "cut.orvo"}) {
    SCOPED_TRACE(name);
    bool cut = std::string(name) == "cut.orvo";
    // Sh and not Ok, because the cut stream is expected to end with code 4 while its JSON must
    // still be complete.
    Outcome r = Sh(std::string("orvo info --json ") + name);
    EXPECT_EQ(r.code, cut ? 4 : 0) << r.err;
    Json j;
    ASSERT_TRUE(JsonParser(r.out).Parse(j)) << r.out;
    EXPECT_EQ(j["width"].number, 333);
    EXPECT_EQ(j["height"].number, 217);
    // 4:2:0 needs an even number of lines, so 217 are coded as 218; the height above stays the
    // picture's own.
    EXPECT_EQ(j["codedHeight"].number, 218);
    EXPECT_EQ(j["levels"].number, 4);
    EXPECT_EQ(j["format"].text, "4:2:0");
    EXPECT_TRUE(j["interlaced"].boolean);
    EXPECT_EQ(j["frameRate"].text, "30000/1001");
    // A frame cut short still counts as one of the five. The two ASSERTs stop the test before the
    // loop indexes entries that are not there.
    ASSERT_EQ(j["frameCount"].number, 5);
    ASSERT_EQ(j["frames"].items.size(), 5u);
    double sum = 0;
    for (size_t i = 0; i < 5; ++i) {
      const Json& f = j["frames"].items[i];
      EXPECT_EQ(f["index"].number, double(i));
      // Encoded with --gop 3, so frames 0 and 3 are intra.
      EXPECT_EQ(f["kind"].text, i % 3 == 0 ? "intra" : "inter");
      EXPECT_EQ(f["checksum"].text, cut && i == 4 ? "cut" : "ok");
      EXPECT_GT(f["tritPlanes"].number, 0);
      // Counted over the visible 333x217 pixels. Dividing by the coded 218 lines would come out
      // almost half a percent lower, far outside the tolerance, which only leaves room for rounded
      // decimals.
      EXPECT_NEAR(f["bitsPerPixel"].number, 8 * f["bytes"].number / (333.0 * 217), 1e-5);
      sum += f["bytes"].number;
    }
    double size = double(fs::file_size(P(name)));
    // A cut frame has to count with the bytes present, not with the size in its header; otherwise
    // the sum would exceed the file by the 1000 bytes removed.
    EXPECT_EQ(sum + j["trailingBytes"].number, size);
    EXPECT_EQ(j["totalBytes"].number + j["trailingBytes"].number, size);
  }
  Outcome table = Ok("orvo info s.orvo");
  EXPECT_NE(table.out.find("333x217 (coded 333x218), 4:2:0, interlaced, 4 levels"), std::string::npos) << table.out;
}

// ---- Damage and bad input ----------------------------------------------------

struct BadInput {
  const char* name;
  // Kept as std::string because some inputs hold NUL bytes, at which a C string would end.
  std::string input;  // written to the input file (missing when "<none>")
  // Everything after "orvo "; empty to run the tool without a subcommand.
  const char* command;
  int code;
  // Any part of what the tool writes to stderr, so a case can leave out the wording around it.
  const char* message;
};

// The codes in these cases: 1 when the output cannot be written, 2 for wrong usage, 3 for input
// that is missing or not acceptable.
TEST_F(ToolTest, BadInputGivesMessageCodeAndNoOutput) {
  std::string good = MakeY4m(64, 48, " F25:1 C420jpeg", 2);
  const BadInput cases[] = {
      {"not Y4M", "P5\n64 48\n255\n" + std::string(3072, 'x'), "encode in out.orvo", 3, "in: not a Y4M stream"},
      {"10-bit Y4M", "YUV4MPEG2 W64 H48 F25:1 C420p10\nFRAME\n" + std::string(9216, '\0'), "encode in out.orvo", 3,
       "in: C420p10: samples of more than 8 bits"},
      {"Y4M cut in a frame", good.substr(0, good.size() - 100), "encode in out.orvo", 3, "in: frame 1 is cut short"},
      {"Y4M without frames", "YUV4MPEG2 W64 H48 F25:1\n", "encode in out.orvo", 3, "holds no frames"},
      {"unknown chroma", "YUV4MPEG2 W64 H48 C444\nFRAME\n", "encode in out.orvo", 3, "C444 is not supported"},
      {"empty Y4M", "", "encode in out.orvo", 3, "in: empty input"},
      {"empty stream", "", "decode in out.y4m", 3, "in: empty stream"},
      {"Y4M given to decode", good, "decode in out.y4m", 3, "in: not an orvo stream"},
      {"missing input", "<none>", "encode in out.orvo", 3, "cannot open in: No such file"},
      {"missing stream", "<none>", "info in", 3, "cannot open in: No such file"},
      {"unwritable output", good, "encode in no/such/dir/out.orvo", 1, "cannot create no/such/dir/out.orvo"},
      {"output is a directory", good, "encode in .", 1, "cannot write .: it is a directory"},
      {"unknown option", good, "encode --fast in out.orvo", 2, "--fast"},
      {"bad option value", good, "encode --levels 9 in out.orvo", 2, "--levels"},
      {"no subcommand", good, "", 2, "subcommand"},
      // Numbers: nan, infinities and values out of range, each with a short message.
      {"--bpp nan", good, "encode --bpp nan in out.orvo", 2, "--bpp: 'nan' is not a number of bits per pixel"},
      {"--bpp inf", good, "encode --bpp inf in out.orvo", 2, "'inf' is not a number of bits per pixel"},
      {"--bpp -1", good, "encode --bpp -1 in out.orvo", 2, "above 0 and at most 64"},
      {"--bpp 1e400", good, "encode --bpp 1e400 in out.orvo", 2, "'1e400' is not"},
      {"truncate --bpp nan", "<none>", "truncate --bpp nan in out.orvo", 2, "--bpp: 'nan' is not"},
      {"--max-pixels 0", "<none>", "decode --max-pixels 0 in out.y4m", 2, "--max-pixels"},
      {"--gop beyond its range", good, "encode --gop 99999999999 in out.orvo", 2, "--gop"},
      {"--threads 0", good, "encode --threads 0 in out.orvo", 2, "--threads"},
      {"--threads beyond its range", "<none>", "info --threads 257 in", 2, "--threads"},
      // Header text as it is: CR LF refused as such, odd bytes quoted escaped.
      {"CR LF", "YUV4MPEG2 W64 H48 F25:1 C420jpeg\r\nFRAME\r\n", "encode in out.orvo", 3, "ends in CR LF"},
      {"a NUL byte", std::string("YUV4MPEG2 W64 H48 C4\0\x01" "20\n", 25), "encode in out.orvo", 3,
       "chroma C4\\x00\\x0120 is not supported"},
      {"4:2:0 of odd height 65535", "YUV4MPEG2 W100 H65535 F25:1 C420\nFRAME\n", "encode in out.orvo", 3,
       "coded one line higher, and 65536 lines are more than the codec's 65535"},
  };
  for (const BadInput& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove(P("in"));
    if (c.input != "<none>") WriteFile(P("in"), c.input);
    // Listed after the input is written, so that anything new in the listing afterwards comes from
    // the tool.
    std::vector<std::string> before = Files();
    Outcome r = Sh(std::string("orvo ") + c.command);
    EXPECT_EQ(r.code, c.code) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    // Usage errors are left out of this check; they are held only to the message, the length and
    // the absence of NUL bytes.
    if (c.code != 2) {  // one line: "orvo: <file>: <what>"
      EXPECT_EQ(r.err.rfind("orvo: ", 0), 0u) << r.err;
      EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
    }
    EXPECT_LT(r.err.size(), 240u) << r.err;  // short, whatever the value
    // A NUL from the input must reach the terminal escaped, as \x00, and never as the byte itself.
    EXPECT_EQ(r.err.find('\0'), std::string::npos);
    EXPECT_EQ(Files(), before);  // nothing written, no temporary file left
  }
}

// A stream whose pictures are above --max-pixels (8192x8192 unless given) is
// refused before anything is allocated, by every command that opens a decoder.
TEST_F(ToolTest, PixelLimitRefusesLargePictures) {
  // 200 bytes that say 16384x16384.
  orvo::StreamDesc huge;
  // 268435456 pixels, four times the default limit of 67108864.
  huge.width = huge.height = 16384;
  FrameHeader h = *huge.OpeningHeader();
  // The stated size matches the 200 bytes written, so the frame is not cut short and the picture's
  // size is left as the reason to refuse it.
  h.totalSize = 200, h.magic = ORVO_MAGIC;
  std::string bytes(200, '\0');
  orvo::WriteHeader(h, std::span<uint8_t, 52>(reinterpret_cast<uint8_t*>(bytes.data()), 52));
  WriteFile(P("huge.orvo"), bytes);
  WriteFile(P("in.y4m"), MakeY4m(64, 48, " F25:1 C420jpeg", 1));
  Ok("orvo encode in.y4m s.orvo");
  const std::vector<std::string> before = Files();
  // The last command turns this round: an ordinary 64x48 stream of 3072 pixels against a limit one
  // lower.
  for (const char* command : {"decode huge.orvo out", "truncate --bytes 100 huge.orvo out", "downscale huge.orvo out",
                              "info huge.orvo", "decode --max-pixels 3071 s.orvo out"}) {
    SCOPED_TRACE(command);
    Outcome r = Sh(std::string("orvo ") + command);
    EXPECT_EQ(r.code, 3);
    EXPECT_NE(r.err.find("pixels) are above the limit of"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("(--max-pixels raises it)"), std::string::npos) << r.err;
    EXPECT_EQ(Files(), before);
  }
  // The limit is inclusive: exactly 3072 pixels are accepted.
  Ok("orvo decode --max-pixels 3072 s.orvo out.y4m");
}

// A stream that hits the budget of 2 bytes per pixel (noise) is cut, and the
// tool says which frame will not come back exactly.
TEST_F(ToolTest, WarnsWhenALosslessEncodeWasCut) {
  WriteFile(P("noise.y4m"), MakeNoiseY4m(64, 48, 2));
  // The encode still succeeds, and --quiet does not hold the warning back, since the loss concerns
  // the user's data and not the progress.
  Outcome r = Ok("orvo encode --quiet noise.y4m s.orvo");
  EXPECT_NE(r.err.find("noise.y4m: frame 0 reached the codec's budget"), std::string::npos) << r.err;
  // Each cut frame is named on its own; one warning for the first would not tell which others are
  // affected.
  EXPECT_NE(r.err.find("frame 1 reached"), std::string::npos) << r.err;
}

TEST_F(ToolTest, QuietAndNonTerminalStderr) {
  WriteFile(P("in.y4m"), MakeY4m(64, 48, " F25:1 C420jpeg", 2));
  Outcome loud = Ok("orvo encode in.y4m s.orvo");
  EXPECT_EQ(loud.err.find('\r'), std::string::npos);  // no progress line off a terminal
  EXPECT_NE(loud.err.find("encoded 2 frames"), std::string::npos) << loud.err;
  EXPECT_NE(loud.err.find("bits per pixel"), std::string::npos) << loud.err;
  // With nothing to warn about, --quiet leaves stderr completely empty.
  EXPECT_EQ(Ok("orvo encode --quiet in.y4m s.orvo").err, "");
  EXPECT_EQ(Ok("orvo decode -q s.orvo out.y4m").err, "");
  // cmp prints nothing when its inputs are equal. A summary line mixed into the decoded stream
  // would make them differ and show up here.
  EXPECT_EQ(Ok("orvo decode s.orvo - | cmp - in.y4m").out, "");  // the summary stays off stdout
}

TEST_F(ToolTest, HelpOnEverySubcommandHasExamples) {
  for (const char* command : {"encode", "decode", "truncate", "downscale", "mux", "demux", "info", "demo"}) {
    SCOPED_TRACE(command);
    Outcome r = Ok(std::string("orvo ") + command + " --help");
    EXPECT_NE(r.out.find("Example"), std::string::npos) << r.out;
    // Each help text has to show its own command as it is typed, not just a general example.
    EXPECT_NE(r.out.find(std::string("orvo ") + command), std::string::npos) << r.out;
  }
  EXPECT_NE(Ok("orvo --help").out.find("Exit codes"), std::string::npos);
  std::string version = Ok("orvo --version").out;
  // The first line is compared whole, newline included, so nothing may be appended to it; what
  // follows is checked separately.
  EXPECT_EQ(version.substr(0, version.find('\n') + 1),
            std::string("orvo ") + ORVO_VERSION_STRING + " (bitstream version 0x71)\n");
  // The expected line depends on how the tool was built, so the test asks the same function and
  // passes with or without container support.
  EXPECT_NE(version.find(orvo::tool::ContainersSupported() ? "\ncontainers: Matroska, AVI and MOV through libavformat "
                                                          : "\ncontainers: bare .orvo streams only"),
            std::string::npos)
      << version;
}

// The headers `orvo encode` writes are the ones a host gets from a
// StreamDesc of the same picture: levels, format, size and host bytes.
TEST_F(ToolTest, EncodeWritesTheHeaderOfAStreamDesc) {
  // Pairs the tags of a Y4M header with the description a host would fill in by hand for the same
  // picture.
  struct Case {
    const char* tags;
    orvo::StreamDesc desc;
  } cases[] = {
      {" F30000:1001 It A10:11 C420mpeg2 XYSCSS=420MPEG2 XCOLORRANGE=LIMITED",
       {333, 217, ORVO_FORMAT_420, true, 0,
        {30000, 1001, 10, 11, orvo::Chroma::k420mpeg2, orvo::Interlace::kTopFirst, false, false, 1, true}}},
      {" F25:1 C422", {64, 48, ORVO_FORMAT_422, false, 0, {25, 1, 0, 0, orvo::Chroma::k422}}},
      {" Cmono", {65, 9, ORVO_FORMAT_GREY, false, 0, {0, 0, 0, 0, orvo::Chroma::kMono}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags);
    // Size and tags both come from the case, so the tool sees exactly the picture that the
    // description speaks of.
    WriteFile(P("in.y4m"), MakeY4m(c.desc.width, c.desc.height, c.tags, 1));
    Ok("orvo encode in.y4m s.orvo");
    std::string s = ReadFile(P("s.orvo"));
    auto got = orvo::ReadHeader(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
    auto want = c.desc.OpeningHeader();
    // Both results may be empty and are dereferenced below, so the test stops here if either is.
    ASSERT_TRUE(got && want);
    // Only the low nine bits of the encoded frame's flags are compared. The description's flags
    // are taken whole, so a bit above those nine on that side would fail the test.
    EXPECT_EQ(got->flags & 0x1FFu, want->flags);
    EXPECT_EQ(got->width, want->width);
    EXPECT_EQ(got->height, want->height);
    EXPECT_EQ(0, std::memcmp(got->hostBytes, want->hostBytes, 10));
  }
}

// Needs no input file. The output must report an exact round trip and mention both kinds of frame
// and a PSNR figure.
TEST_F(ToolTest, DemoIsExactAndQuick) {
  Outcome r = Ok("orvo demo");
  EXPECT_NE(r.out.find("round trip exact"), std::string::npos) << r.out;
  EXPECT_NE(r.out.find("intra"), std::string::npos);
  EXPECT_NE(r.out.find("inter"), std::string::npos);
  EXPECT_NE(r.out.find("PSNR"), std::string::npos);
}

// ffmpeg's test source through orvo and back into ffmpeg: the frame checksums
// of the decoded stream equal those of the source.
TEST_F(ToolTest, FfmpegPipelineBothWays) {
  // Probes for the program first, so a machine without it reports the test as skipped and not as
  // failed.
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  for (const char* pixfmt : {"yuv420p", "yuv422p", "gray"}) {
    SCOPED_TRACE(pixfmt);
    // An odd size (scaled, as the test source makes even sizes only).
    std::string src = std::string("-f lavfi -i testsrc2=size=320x180:rate=25 -frames:v 4 -vf scale=321:181 -pix_fmt ") +
                      pixfmt;
    // The test source draws the same pictures on every run, so checksums from this run hold for
    // the separate run that feeds the encoder below.
    Ok("ffmpeg -v error " + src + " -f framemd5 - > want.md5");
    // tee keeps a copy of the Y4M exactly as the encoder received it, for the byte comparison
    // after decoding.
    Ok("ffmpeg -v error " + src + " -f yuv4mpegpipe - | tee src.y4m | orvo encode -q - s.orvo");
    Ok("orvo decode -q s.orvo - | tee out.y4m | ffmpeg -v error -f yuv4mpegpipe -i - -f framemd5 - > got.md5");
    EXPECT_TRUE(ReadFile(P("out.y4m")) == ReadFile(P("src.y4m"))) << ReadFile(P("src.y4m")).substr(0, 90);
    // Lines starting with '#' describe the stream and are skipped. Keeping only the text after the
    // last comma leaves timestamps and sizes out of the comparison.
    auto hashes = [](const std::string& text) {  // the last column of every frame line
      std::vector<std::string> h;
      std::istringstream in(text);
      for (std::string line; std::getline(in, line);)
        if (!line.empty() && line[0] != '#') h.push_back(line.substr(line.rfind(',') + 1));
      return h;
    };
    std::vector<std::string> want = hashes(ReadFile(P("want.md5")));
    // Without this count two empty lists would compare equal, and a run that produced no frames
    // would pass.
    EXPECT_EQ(want.size(), 4u);
    EXPECT_EQ(hashes(ReadFile(P("got.md5"))), want);
  }
}

}  // namespace
