// SPDX-License-Identifier: BSD-2-Clause
// What the plugin's tests share: their own registry (set up before
// GStreamer starts, in gst_test_main.cpp), small Y4M streams, the orvo tool
// and the GStreamer programs run as a shell runs them, pipelines run in this
// process, and decoded pictures packed as Y4M frames.
#pragma once

#include <gst/check/gstharness.h>
#include <gst/gst.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>
#include <vector>

namespace orvo_gst_test {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p);
void WriteFile(const fs::path& p, const std::string& bytes);

// A Y4M stream of smooth moving content with a little noise. tags: what
// follows "W.. H.." ("F25:1 It C422"); C422 and Cmono give those layouts,
// anything else 4:2:0.
std::string MakeY4m(unsigned width, unsigned height, const std::string& tags, unsigned frames, unsigned seed = 1);

struct Y4m {
  std::string header;               // the stream header line, without its newline
  std::vector<std::string> frames;  // each frame's planes
};
Y4m ParseY4m(const std::string& bytes);

struct Outcome {
  int code = -1;
  std::string out, err;
};

// A test's own folder, removed at its end.
class GstTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  fs::path P(const std::string& name) const { return dir_ / name; }
  // Runs a shell line in the folder; `orvo` is the tool. GStreamer programs
  // the line runs get the sanitizer runtimes preloaded in sanitized builds.
  Outcome Sh(const std::string& line) const;
  Outcome Ok(const std::string& line) const;
  fs::path dir_;
};

// Skips the test unless every element exists (the machine's plugins may lack
// one) or the program is on the PATH.
#define ORVO_REQUIRE_ELEMENTS(...)                                                              \
  do {                                                                                          \
    if (std::string missing = orvo_gst_test::MissingElement({__VA_ARGS__}); !missing.empty()) \
      GTEST_SKIP() << "no element " << missing;                                               \
  } while (0)
#define ORVO_REQUIRE_PROGRAM(name)                                                       \
  do {                                                                                   \
    if (!orvo_gst_test::HaveProgram(name)) GTEST_SKIP() << name << " is not installed"; \
  } while (0)
std::string MissingElement(std::initializer_list<const char*> names);
bool HaveProgram(const char* name);

// Runs a pipeline (gst-launch-1.0 syntax) to its end in this process.
struct PipelineRun {
  bool eos = false;
  std::string error;                  // the first error message, if any
  std::vector<std::string> warnings;  // warning messages, text and debug
};
PipelineRun RunPipeline(const std::string& description);

// The picture of a raw video buffer as a Y4M frame: its planes packed.
std::string PackPicture(GstBuffer* buffer, GstCaps* caps);

// Pushes bytes through a harness as a byte stream in pieces of `chunk`
// bytes, then EOS.
void PushBytes(GstHarness* h, const std::string& bytes, size_t chunk);

// Every buffer the harness holds, pulled; and their bytes joined.
std::vector<GstBuffer*> PullAll(GstHarness* h);
std::string Joined(const std::vector<GstBuffer*>& buffers);
void UnrefAll(std::vector<GstBuffer*>& buffers);

// Gives a harness's element a bus; Messages then returns the texts of the
// messages of a type posted on it so far.
void WatchMessages(GstHarness* h);
std::vector<std::string> Messages(GstHarness* h, GstMessageType type);

}  // namespace orvo_gst_test
