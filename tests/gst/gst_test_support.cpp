// SPDX-License-Identifier: BSD-2-Clause
// Shared pieces of the plugin's tests.
#include "gst_test_support.h"

#include <gst/video/video.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>

namespace orvo_gst_test {

// A file that cannot be opened reads as an empty string, with no failure reported.
std::string ReadFile(const fs::path& p) {
  std::ifstream f(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), {});
}

void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream f(p, std::ios::binary);
  f.write(bytes.data(), std::streamsize(bytes.size()));
}

// Builds a synthetic clip that depends only on the arguments: gradients that shift with the frame
// number, plus noise of 0 to 4 from a seeded generator. Equal arguments therefore give equal
// bytes, which lets tests compare outputs.
std::string MakeY4m(unsigned width, unsigned height, const std::string& tags, unsigned frames, unsigned seed) {
  const bool mono = tags.find("Cmono") != std::string::npos, is422 = tags.find("C422") != std::string::npos;
  // Odd sizes round up: a 5x5 picture has 3x3 chroma in 4:2:0 and 3x5 in 4:2:2.
  const unsigned cw = mono ? 0 : (width + 1) / 2, ch = mono ? 0 : is422 ? height : (height + 1) / 2;
  std::string s = "YUV4MPEG2 W" + std::to_string(width) + " H" + std::to_string(height) + " " + tags + "\n";
  unsigned state = seed * 2654435761u + 7;
  auto noise = [&] {
    state = state * 1103515245u + 12345u;
    return (state >> 16) % 5;
  };
  for (unsigned t = 0; t < frames; ++t) {
    s += "FRAME\n";
    for (unsigned j = 0; j < height; ++j)
      for (unsigned i = 0; i < width; ++i) s += char((i * 2 + j * 3 + t * 7) / 3 + (i * j) % 11 + noise());
    for (unsigned plane = 0; plane < 2; ++plane)
      for (unsigned j = 0; j < ch; ++j)
        for (unsigned i = 0; i < cw; ++i) s += char(90 + plane * 50 + (i + t) / 2 + j / 3 + noise());
  }
  return s;
}

// Splits a stream into its header line and raw frames. Input without a newline gives an empty
// result, and parsing stops at the first record that does not start with FRAME. A cut last frame
// is kept at its short length, so callers that care must check sizes.
Y4m ParseY4m(const std::string& bytes) {
  Y4m y;
  size_t end = bytes.find('\n');
  if (end == std::string::npos) return y;
  y.header = bytes.substr(0, end);
  unsigned width = 0, height = 0;
  std::string chroma = "420";
  for (size_t at = y.header.find(' '); at != std::string::npos; at = y.header.find(' ', at + 1)) {
    char tag = y.header[at + 1];
    // For the last tag the search gives npos, and substr clamps the huge count to the end of the
    // header.
    std::string value = y.header.substr(at + 2, y.header.find(' ', at + 1) - at - 2);
    if (tag == 'W') width = unsigned(std::stoul(value));
    if (tag == 'H') height = unsigned(std::stoul(value));
    if (tag == 'C') chroma = value;
  }
  const size_t luma = size_t(width) * height, cw = (width + 1) / 2;
  // Any tag other than mono and 422 is sized as 4:2:0, which also covers variants such as 420jpeg.
  const size_t chromaBytes = chroma == "mono" ? 0 : chroma == "422" ? cw * height : cw * ((height + 1) / 2);
  const size_t frame = luma + 2 * chromaBytes;
  for (size_t pos = end + 1; pos < bytes.size();) {
    size_t line = bytes.find('\n', pos);
    if (line == std::string::npos || bytes.compare(pos, 5, "FRAME") != 0) break;
    y.frames.push_back(bytes.substr(line + 1, frame));
    pos = line + 1 + frame;
  }
  return y;
}

void GstTest::SetUp() {
  std::string templ = (fs::temp_directory_path() / "orvo-gst-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so templ holds the real directory name afterwards.
  ASSERT_NE(::mkdtemp(templ.data()), nullptr);
  dir_ = templ;
}

void GstTest::TearDown() { fs::remove_all(dir_); }

// Runs a shell line inside the test's directory and returns its exit code and both output streams,
// captured through two hidden files that are removed afterwards. The line can call the tool as
// orvo, a shell function that forwards its arguments.
Outcome GstTest::Sh(const std::string& line) const {
  // Sanitized builds: the machine's GStreamer programs load the instrumented
  // plugin only with the sanitizer runtimes preloaded (and their own leaks
  // are not this project's).
  std::string run = line, preload = ORVO_GST_PRELOAD;
  if (!preload.empty())
    for (const std::string program : {"gst-launch-1.0 ", "gst-inspect-1.0 ", "gst-typefind-1.0 ",
                                      "gst-discoverer-1.0 ", "gst-play-1.0 "}) {
      const std::string with = "env LD_PRELOAD='" + preload + "' ASAN_OPTIONS=detect_leaks=0 " + program;
      // The replacement itself ends with the program name, so the search resumes after it;
      // resuming at the same place would match again without end.
      for (size_t at = run.find(program); at != std::string::npos; at = run.find(program, at + with.size()))
        run.replace(at, program.size(), with);
    }
  fs::path out = dir_ / ".stdout", err = dir_ / ".stderr";
  // The braces make the redirections cover the whole line, including lists and pipelines, and the
  // empty stdin keeps a program from waiting for input.
  std::string cmd = "cd '" + dir_.string() + "' && orvo() { '" + std::string(ORVO_TOOL_PATH) + "' \"$@\"; }; { " + run + "; } >'" + out.string() + "' 2>'" + err.string() + "' </dev/null";
  int status = std::system(cmd.c_str());
  Outcome r;
  // Death by a signal is reported as shells do it: signal 11 becomes 139.
  r.code = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.out = ReadFile(out);
  r.err = ReadFile(err);
  fs::remove(out);
  fs::remove(err);
  return r;
}

// Uses EXPECT, not ASSERT, so the test goes on after a failure and the caller still gets the
// outcome.
Outcome GstTest::Ok(const std::string& line) const {
  Outcome r = Sh(line);
  EXPECT_EQ(r.code, 0) << line << "\n" << r.out << r.err;
  return r;
}

// Returns the first name with no registered factory, or an empty string when all are found.
std::string MissingElement(std::initializer_list<const char*> names) {
  for (const char* name : names) {
    GstElementFactory* f = gst_element_factory_find(name);
    if (!f) return name;
    gst_object_unref(f);
  }
  return "";
}

bool HaveProgram(const char* name) {
  gchar* path = g_find_program_in_path(name);
  g_free(path);
  return path != nullptr;
}

namespace {

// Anything but an error is parsed as a warning, so callers must pass only these two types.
std::string MessageText(GstMessage* m) {
  GError* e = nullptr;
  gchar* debug = nullptr;
  if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR)
    gst_message_parse_error(m, &e, &debug);
  else
    gst_message_parse_warning(m, &e, &debug);
  std::string text = std::string(e ? e->message : "") + " | " + (debug ? debug : "");
  g_clear_error(&e);
  g_free(debug);
  return text;
}

}  // namespace

// Plays a pipeline until end of stream, the first error or a timeout. Warnings are collected and
// do not stop it; run.error stays empty on success.
PipelineRun RunPipeline(const std::string& description) {
  PipelineRun run;
  GError* error = nullptr;
  GstElement* pipeline = gst_parse_launch(description.c_str(), &error);
  // gst_parse_launch can return a pipeline and an error together; that counts as a failure, and
  // the partial pipeline still has to be released.
  if (!pipeline || error) {
    run.error = "cannot build " + description + ": " + (error ? error->message : "");
    g_clear_error(&error);
    if (pipeline) gst_object_unref(pipeline);
    return run;
  }
  GstBus* bus = gst_element_get_bus(pipeline);
  if (gst_element_set_state(pipeline, GST_STATE_PLAYING) == GST_STATE_CHANGE_FAILURE) run.error = "cannot play";
  while (run.error.empty() && !run.eos) {
    // The 60 seconds apply to each wait, so every warning that arrives starts the time again.
    GstMessage* m = gst_bus_timed_pop_filtered(
        bus, 60 * GST_SECOND, GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR | GST_MESSAGE_WARNING));
    if (!m) {
      run.error = "no end within 60 s";
      break;
    }
    if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS)
      run.eos = true;
    else if (GST_MESSAGE_TYPE(m) == GST_MESSAGE_ERROR)
      run.error = MessageText(m);
    else
      run.warnings.push_back(MessageText(m));
    gst_message_unref(m);
  }
  // An element must be back in the NULL state before its last reference is dropped.
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(bus);
  gst_object_unref(pipeline);
  return run;
}

// Joins the visible part of each line and drops the stride padding, so pictures with different
// strides compare equal. The plane number doubles as component number and the width as a byte
// count, which fits formats with one 8-bit component per plane.
std::string PackPicture(GstBuffer* buffer, GstCaps* caps) {
  GstVideoInfo info;
  EXPECT_TRUE(gst_video_info_from_caps(&info, caps));
  GstVideoFrame frame;
  if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
    ADD_FAILURE() << "cannot map a picture";
    return "";
  }
  std::string packed;
  for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&frame); ++p) {
    const char* data = static_cast<const char*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
    for (gint line = 0; line < GST_VIDEO_FRAME_COMP_HEIGHT(&frame, p); ++line)
      packed.append(data + line * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p), size_t(GST_VIDEO_FRAME_COMP_WIDTH(&frame, p)));
  }
  gst_video_frame_unmap(&frame);
  return packed;
}

// Sends a segment, the data in pieces and then end of stream. With chunk 4, 10 bytes go out as 4,
// 4 and 2; chunk must not be 0, or the loop would not advance.
void PushBytes(GstHarness* h, const std::string& bytes, size_t chunk) {
  // A byte stream, as a file gives it: the parser times the frames.
  GstSegment segment;
  gst_segment_init(&segment, GST_FORMAT_BYTES);
  ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_segment(&segment)));
  for (size_t at = 0; at < bytes.size(); at += chunk) {
    size_t n = std::min(chunk, bytes.size() - at);
    GstBuffer* b = gst_buffer_new_memdup(bytes.data() + at, n);
    ASSERT_EQ(gst_harness_push(h, b), GST_FLOW_OK);
  }
  ASSERT_TRUE(gst_harness_push_event(h, gst_event_new_eos()));
}

// Takes what is queued now without waiting. The caller owns the buffers and can release them with
// UnrefAll.
std::vector<GstBuffer*> PullAll(GstHarness* h) {
  std::vector<GstBuffer*> all;
  while (GstBuffer* b = gst_harness_try_pull(h)) all.push_back(b);
  return all;
}

std::string Joined(const std::vector<GstBuffer*>& buffers) {
  std::string bytes;
  for (GstBuffer* b : buffers) {
    GstMapInfo map;
    gst_buffer_map(b, &map, GST_MAP_READ);
    bytes.append(reinterpret_cast<const char*>(map.data), map.size);
    gst_buffer_unmap(b, &map);
  }
  return bytes;
}

void UnrefAll(std::vector<GstBuffer*>& buffers) {
  for (GstBuffer* b : buffers) gst_buffer_unref(b);
  buffers.clear();
}

// The element keeps its own reference to the bus, so the local one is dropped here. Call this
// before the messages of interest are posted.
void WatchMessages(GstHarness* h) {
  GstBus* bus = gst_bus_new();
  gst_element_set_bus(h->element, bus);
  gst_object_unref(bus);
}

std::vector<std::string> Messages(GstHarness* h, GstMessageType type) {
  std::vector<std::string> texts;
  GstBus* bus = gst_element_get_bus(h->element);
  if (!bus) return texts;
  // Popping with a filter discards messages of other types ahead of a match, so asking for
  // warnings first loses queued errors.
  while (GstMessage* m = gst_bus_pop_filtered(bus, type)) {
    texts.push_back(MessageText(m));
    gst_message_unref(m);
  }
  gst_object_unref(bus);
  return texts;
}

}  // namespace orvo_gst_test
