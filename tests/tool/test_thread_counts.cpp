// SPDX-License-Identifier: BSD-2-Clause
// The tool on several threads gives what one thread gives: the same bytes,
// the same messages in the same order and the same exit code for every
// command and option, at any thread count (one above the frame count too);
// through pipes; and a run that fails in the middle (a write error, a cut
// input, damage) ends as on one thread, with no output left, and without
// waiting for the rest of an input that is still open. (Damaged streams on
// one thread and on four: test_damaged_streams.cpp.)
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "container_format.h"
#include "tool_fixture.h"

namespace {

using namespace orvo_tool_test;

class ThreadCounts : public ToolTest {
 protected:
  // `orvo COMMAND ARGS` at 1, 4 and 16 threads: the same exit code, messages
  // and output (the file `output`, if named). Returns the outcome and leaves
  // the output of the last run. shell: run first, in the same subshell.
  Outcome AllCounts(const std::string& command, const std::string& output = "", const std::string& shell = "") {
    const size_t space = command.find(' ');
    Outcome first;
    std::string written;
    for (int threads : {1, 4, 16}) {
      SCOPED_TRACE(command + " at " + std::to_string(threads) + " threads");
      if (!output.empty()) fs::remove(P(output));
      const std::string line =
          "orvo " + command.substr(0, space) + " --threads " + std::to_string(threads) + command.substr(space);
      Outcome r = Sh(shell.empty() ? line : "(" + shell + "; " + line + ")");
      const std::string bytes = output.empty() ? "" : ReadFile(P(output));
      if (threads == 1) {
        first = r, written = bytes;
        continue;
      }
      EXPECT_EQ(r.code, first.code);
      EXPECT_EQ(r.out, first.out);
      EXPECT_EQ(r.err, first.err);
      EXPECT_TRUE(bytes == written);
    }
    return first;
  }
};

TEST_F(ThreadCounts, EveryCommandGivesTheBytesOfOneThread) {
  WriteFile(P("in.y4m"), MakeY4m(96, 64, " F25:1 Ip A1:1 C420jpeg", 12));
  for (const char* encode : {"", "--gop 3", "--gop 3 --inter-kind --change-shift 2", "--gop 5 --rate-divisor 3",
                             "--bpp 1.5", "--gop 20"}) {
    SCOPED_TRACE(encode);
    EXPECT_EQ(AllCounts(std::string("encode -q ") + encode + " in.y4m s.orvo", "s.orvo").code, 0);
    for (const char* command : {"decode -q s.orvo out", "decode -q --depth 1 --format 420 s.orvo out",
                                "truncate -q --bpp 2 s.orvo out", "downscale -q s.orvo out"})
      EXPECT_EQ(AllCounts(command, "out").code, 0);
    EXPECT_EQ(AllCounts("info --json s.orvo").code, 0);
  }
  // Noise reaches the codec's budget: the warnings come in frame order.
  WriteFile(P("noise.y4m"), MakeNoiseY4m(64, 48, 6));
  Outcome r = AllCounts("encode -q noise.y4m n.orvo", "n.orvo");
  EXPECT_NE(r.err.find("frame 5 reached the codec's budget"), std::string::npos) << r.err;
}

// Containers in and out, with an audio track beside the frames: the writer
// gives the container's muxer the frames in stream order and the other
// tracks' packets where the input has them, however far the reading runs
// ahead (at one frame per second, 16 threads read further ahead than the 10
// seconds the muxer waits for the slower track).
TEST_F(ThreadCounts, ContainersGiveTheBytesOfOneThread) {
  if (!orvo::tool::ContainersSupported()) GTEST_SKIP() << "the tool is built without libavformat";
  if (std::system("ffmpeg -version >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffmpeg is not installed";
  WriteFile(P("in.y4m"), MakeY4m(320, 240, " F1:1 C422", 40));
  Ok("ffmpeg -v error -f lavfi -i sine=frequency=440:duration=40:sample_rate=8000 -c:a pcm_s16le a.wav");
  for (const std::string e : {"mkv", "avi", "mov"}) {
    SCOPED_TRACE(e);
    EXPECT_EQ(AllCounts("encode -q --gop 4 in.y4m v." + e, "v." + e).code, 0);
    Ok("ffmpeg -v error -i v." + e + " -i a.wav -map 0 -map 1 -c copy av." + e);
    for (const std::string& command : {"truncate -q --bpp 1 av." + e + " out." + e, "downscale -q av." + e + " out." + e})
      EXPECT_EQ(AllCounts(command, "out." + e).code, 0);
    EXPECT_EQ(AllCounts("decode -q --start 5 --frames 9 av." + e + " out", "out").code, 0);
  }
}

// The default is the cores the process may run on, as its help says.
TEST_F(ThreadCounts, TheDefaultFollowsTheAffinity) {
  Outcome one = Sh("taskset -c 0 \"$ORVO\" decode --help");
  if (one.code != 0) GTEST_SKIP() << "taskset cannot run the tool on CPU 0";
  EXPECT_NE(one.out.find("at most 12; 1 here"), std::string::npos) << one.out;
}

TEST_F(ThreadCounts, PipesAndFailuresInTheMiddle) {
  WriteFile(P("in.y4m"), MakeY4m(96, 64, " F25:1 C420jpeg", 12));
  Ok("orvo encode --threads 1 -q --gop 3 in.y4m s.orvo");
  Ok("orvo decode --threads 1 -q s.orvo s.y4m");
  Ok("cat in.y4m | orvo encode --threads 4 -q --gop 3 - - | orvo decode --threads 4 -q - - > piped.y4m");
  EXPECT_TRUE(ReadFile(P("piped.y4m")) == ReadFile(P("s.y4m")));

  const std::string y4m = ReadFile(P("in.y4m"));
  WriteFile(P("cut.y4m"), y4m.substr(0, y4m.size() * 7 / 12 - 100));  // inside frame 6
  const std::string stream = ReadFile(P("s.orvo"));
  std::string damaged = stream;
  damaged[FrameSizes(stream)[0] + FrameSizes(stream)[1] + FrameSizes(stream)[2] + 300] ^= 4;  // frame 3
  WriteFile(P("d.orvo"), damaged);
  const std::vector<std::string> before = Files();
  struct Case {
    std::string command;
    int code;
    const char* message;
    int limit = 0;  // the largest file the process may write, in the shell's blocks (of 512 bytes)
  } cases[] = {
      {"encode cut.y4m out.orvo", 3, "orvo: cut.y4m: frame 6 is cut short"},
      {"decode d.orvo out.y4m", 4, "orvo: d.orvo: frame 3: checksum mismatch"},
      {"truncate --bpp 2 d.orvo out.orvo", 4, "orvo: d.orvo: frame 3: checksum mismatch"},
      // The output reaches the file size limit in the middle (the signal that
      // would end the process is ignored, so the write fails), and no output
      // is left.
      {"encode in.y4m out.orvo", 1, "orvo: cannot write out.orvo: File too large", 40},
      {"decode s.orvo out.y4m", 1, "orvo: cannot write out.y4m: File too large", 80},
      {"downscale s.orvo out.orvo", 1, "orvo: cannot write out.orvo: File too large", 10},
  };
  for (const Case& c : cases) {
    Outcome r = AllCounts(c.command, "", c.limit ? "trap '' XFSZ; ulimit -f " + std::to_string(c.limit) : "");
    EXPECT_EQ(r.code, c.code) << c.command;
    EXPECT_EQ(r.err.rfind(c.message, 0), 0u) << c.command << ": " << r.err;
    EXPECT_EQ(Files(), before) << c.command;
  }

  // Damage stops a decode that reads a pipe whose writer has not finished:
  // the run ends while the writer still holds the pipe open.
  Outcome r = Sh("mkfifo f && { { cat d.orvo; exec sleep 60; } > f & } && pid=$! && orvo decode --threads 4 f out.y4m;"
                 " code=$? && kill $pid && echo open && exit $code");
  EXPECT_EQ(r.code, 4);
  EXPECT_EQ(r.out, "open\n");
  EXPECT_NE(r.err.find("frame 3: checksum mismatch"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(P("out.y4m")));
}

}  // namespace
