// SPDX-License-Identifier: BSD-2-Clause
// Frames of a Y4M file located by the reader and their pictures read
// elsewhere: the same pictures as reading them in turn, and the same
// messages when the file cuts a frame short, also when it shrinks after the
// frame was located.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "tool_fixture.h"
#include "y4m.h"

namespace {

using namespace orvo_tool_test;
using orvo::tool::Y4mError;
using orvo::tool::Y4mReader;

// What reading a file frame by frame gives: the pictures, then the message
// that ended it (empty at a clean end).
struct Read {
  std::vector<std::vector<uint8_t>> pictures;
  std::string error;
  bool parameters = false;
};

Read InTurn(const fs::path& p) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  Y4mReader r(f, "in");
  r.ReadHeader();
  Read out;
  try {
    for (std::vector<uint8_t> picture; r.ReadFrame(picture);) out.pictures.push_back(picture);
  } catch (const Y4mError& e) {
    out.error = e.what();
  }
  out.parameters = r.sawFrameParameters();
  std::fclose(f);
  return out;
}

Read Located(const fs::path& p) {
  std::FILE* f = std::fopen(p.c_str(), "rb");
  Y4mReader r(f, "in");
  r.ReadHeader();
  EXPECT_TRUE(r.CanLocate());
  Read out;
  std::vector<uint64_t> offsets;
  try {
    for (uint64_t at; r.LocateFrame(at);) offsets.push_back(at);
  } catch (const Y4mError& e) {
    out.error = e.what();
  }
  out.pictures.resize(offsets.size());
  std::thread other([&] {  // as a worker reads them, beside the reader
    for (size_t i = 0; i < offsets.size(); ++i) r.ReadPicture(offsets[i], i, out.pictures[i]);
  });
  other.join();
  out.parameters = r.sawFrameParameters();
  std::fclose(f);
  return out;
}

class Y4mLocating : public ToolTest {};

TEST_F(Y4mLocating, GivesThePicturesAndMessagesOfReadingInTurn) {
  std::string y4m = MakeY4m(18, 10, " F25:1 C420jpeg", 4);
  const size_t frame = (y4m.size() - y4m.find("FRAME")) / 4;
  std::string withParameters = y4m;
  withParameters.insert(y4m.find("FRAME") + frame + 5, " Ib XFOO=1");  // frame 1
  const struct {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"whole", y4m},
      {"FRAME parameters", withParameters},
      {"cut inside frame 2", y4m.substr(0, y4m.size() - frame - 40)},
      {"cut inside the FRAME marker", y4m.substr(0, y4m.size() - frame + 3)},
      {"no picture after the last FRAME line", y4m.substr(0, y4m.size() - frame + 6)},
      {"garbage after frame 1", y4m.substr(0, y4m.size() - 2 * frame) + "FRAMX\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    WriteFile(P("in.y4m"), c.bytes);
    const Read turn = InTurn(P("in.y4m")), located = Located(P("in.y4m"));
    EXPECT_EQ(located.pictures, turn.pictures);
    EXPECT_EQ(located.error, turn.error);
    EXPECT_EQ(located.parameters, turn.parameters);
  }
}

TEST_F(Y4mLocating, AFileThatShrinksAfterLocatingCutsTheFrameShort) {
  const std::string y4m = MakeY4m(18, 10, " F25:1 C422", 3);
  WriteFile(P("in.y4m"), y4m);
  std::FILE* f = std::fopen(P("in.y4m").c_str(), "rb");
  Y4mReader r(f, "in");
  const size_t bytes = r.ReadHeader().FrameBytes();
  ASSERT_TRUE(r.CanLocate());
  std::vector<uint64_t> at(3);
  for (uint64_t& a : at) ASSERT_TRUE(r.LocateFrame(a));
  fs::resize_file(P("in.y4m"), at[1] + 100);
  std::vector<uint8_t> picture;
  r.ReadPicture(at[0], 0, picture);
  EXPECT_EQ(std::string(picture.begin(), picture.end()), y4m.substr(at[0], bytes));
  for (int i : {1, 2}) {
    try {
      r.ReadPicture(at[i], i, picture);
      ADD_FAILURE() << "frame " << i << " was read";
    } catch (const Y4mError& e) {
      EXPECT_EQ(std::string(e.what()), "frame " + std::to_string(i) + " is cut short (" + (i == 1 ? "100" : "0") +
                                           " of " + std::to_string(bytes) + " bytes)");
    }
  }
  std::fclose(f);
}

TEST_F(Y4mLocating, APipeIsReadInTurn) {
  WriteFile(P("in.y4m"), MakeY4m(18, 10, " F25:1 C420jpeg", 2));
  std::FILE* f = ::popen(("cat '" + P("in.y4m").string() + "'").c_str(), "r");
  Y4mReader r(f, "in");
  r.ReadHeader();
  EXPECT_FALSE(r.CanLocate());
  ::pclose(f);
}

}  // namespace
