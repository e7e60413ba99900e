// SPDX-License-Identifier: BSD-2-Clause
// The plugin as users meet it: gst-inspect-1.0, gst-typefind-1.0,
// gst-discoverer-1.0 and gst-play-1.0 on a stream; the pipelines of the
// README, run in this process and by gst-launch-1.0, compared with the orvo
// tool byte for byte. A test whose program or element the machine lacks
// skips.
#include <fcntl.h>
#include <unistd.h>

#include "gst_test_support.h"

namespace {

using namespace orvo_gst_test;

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class PipelineTest : public GstTest {
 protected:
  // stream.orvo from a 64x48 4:2:0 Y4M of 12 frames at 30000/1001.
  void MakeStream(const std::string& options = "--gop 5") {
    WriteFile(P("in.y4m"), MakeY4m(64, 48, "F30000:1001 C420jpeg", 12));
    Ok("orvo encode -q " + options + " in.y4m stream.orvo");
  }
  Y4m Y4mFile(const std::string& name) const { return ParseY4m(ReadFile(P(name))); }
  void ExpectRuns(const std::string& description) {
    PipelineRun run = RunPipeline(description);
    EXPECT_TRUE(run.eos) << description << ": " << run.error;
  }
};

TEST_F(PipelineTest, InspectListsTheTypeFinderAndTheElementsNoneBlacklisted) {
  ORVO_REQUIRE_PROGRAM("gst-inspect-1.0");
  Outcome r = Ok("gst-inspect-1.0 orvo");
  for (const char* part : {"orvoparse: orvo stream parser", "orvodec: orvo decoder", "orvoenc: orvo encoder",
                           "video/x-orvo: orvo", "3 elements", "1 typefinders"})
    EXPECT_TRUE(Contains(r.out, part)) << part << "\n" << r.out;
  Outcome blacklist = Ok("gst-inspect-1.0 -b");
  EXPECT_FALSE(Contains(blacklist.out, "orvo")) << blacklist.out;
  Outcome dec = Ok("gst-inspect-1.0 orvodec");
  EXPECT_TRUE(Contains(dec.out, "depth")) << dec.out;
}

TEST_F(PipelineTest, TypeFindAndDiscovererDescribeAStream) {
  ORVO_REQUIRE_PROGRAM("gst-typefind-1.0");
  ORVO_REQUIRE_PROGRAM("gst-discoverer-1.0");
  MakeStream();
  EXPECT_TRUE(Contains(Ok("gst-typefind-1.0 stream.orvo").out, "stream.orvo - video/x-orvo"));
  Outcome r = Ok("gst-discoverer-1.0 stream.orvo");
  for (const char* part : {"Duration: 0:00:00.400400000", "Width: 64", "Height: 48", "Frame rate: 30000/1001"})
    EXPECT_TRUE(Contains(r.out, part)) << part << "\n" << r.out;
}

TEST_F(PipelineTest, PlayPlaysAStreamToItsEnd) {
  ORVO_REQUIRE_PROGRAM("gst-play-1.0");
  MakeStream();
  Outcome r = Ok("gst-play-1.0 --videosink=fakesink stream.orvo");
  EXPECT_TRUE(Contains(r.out, "Reached end of play list")) << r.out << r.err;
  EXPECT_FALSE(Contains(r.out + r.err, "ERROR")) << r.out << r.err;
}

// The decode pipelines give the tool's frames (y4menc writes the planes
// without padding for widths that are multiples of 8 and even heights).
TEST_F(PipelineTest, DecodePipelinesGiveTheToolsFrames) {
  ORVO_REQUIRE_ELEMENTS("filesrc", "filesink", "y4menc", "decodebin");
  struct Case {
    std::string tags, encode, pipeline, decode;
  };
  const std::string src = "filesrc location=" + P("stream.orvo").string(), sink = "filesink location=" + P("gst.y4m").string();
  const Case cases[] = {
      {"F30000:1001 C420jpeg", "--gop 5", src + " ! orvoparse ! orvodec ! y4menc ! " + sink, ""},
      {"F25:1 It C422", "", src + " ! orvoparse ! orvodec ! y4menc ! " + sink, ""},
      {"F25:1 C420jpeg", "--gop 5", src + " ! orvoparse ! orvodec ! video/x-raw,width=32 ! y4menc ! " + sink,
       "--depth 1"},
      {"F25:1 C422", "--gop 3", src + " ! decodebin ! y4menc ! " + sink, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.pipeline);
    WriteFile(P("in.y4m"), MakeY4m(64, 48, c.tags, 12));
    Ok("orvo encode -q " + c.encode + " in.y4m stream.orvo && orvo decode -q " + c.decode + " stream.orvo tool.y4m");
    ExpectRuns(c.pipeline);
    Y4m tool = Y4mFile("tool.y4m"), gst = Y4mFile("gst.y4m");
    EXPECT_EQ(tool.frames.size(), 12u);
    EXPECT_EQ(gst.frames, tool.frames) << gst.header << " / " << tool.header;
  }
  // Grey: y4menc takes no GRAY8, so the raw planes are compared.
  WriteFile(P("in.y4m"), MakeY4m(64, 48, "F25:1 Cmono", 5));
  Ok("orvo encode -q --gop 2 in.y4m stream.orvo && orvo decode -q stream.orvo tool.y4m");
  ExpectRuns(src + " ! orvoparse ! orvodec ! video/x-raw,format=GRAY8 ! filesink location=" + P("gst.raw").string());
  std::string planes;
  for (const std::string& f : Y4mFile("tool.y4m").frames) planes += f;
  EXPECT_EQ(ReadFile(P("gst.raw")), planes);
}

TEST_F(PipelineTest, ACutStreamDecodesAsTheToolDecodesItFromFileAndPipe) {
  ORVO_REQUIRE_ELEMENTS("filesrc", "fdsrc", "filesink", "y4menc");
  MakeStream();
  std::string stream = ReadFile(P("stream.orvo"));
  WriteFile(P("cut.orvo"), stream.substr(0, stream.size() - 100));
  // The tool with --keep-going reports the cut frame, decodes it as the
  // truncated frame it is and exits 4; orvodec decodes it the same way.
  Outcome tool = Sh("orvo decode -q -k cut.orvo tool.y4m");
  EXPECT_EQ(tool.code, 4);
  EXPECT_TRUE(Contains(tool.err, "cut short")) << tool.err;
  EXPECT_EQ(Y4mFile("tool.y4m").frames.size(), 12u);  // the cut one among them
  const std::string tail = " ! orvoparse ! orvodec ! y4menc ! filesink location=" + P("gst.y4m").string();
  ExpectRuns("filesrc location=" + P("cut.orvo").string() + tail);
  EXPECT_EQ(Y4mFile("gst.y4m").frames, Y4mFile("tool.y4m").frames);
  fs::remove(P("gst.y4m"));
  int fd = ::open(P("cut.orvo").c_str(), O_RDONLY);
  ASSERT_GE(fd, 0);
  ExpectRuns("fdsrc fd=" + std::to_string(fd) + tail);
  ::close(fd);
  EXPECT_EQ(Y4mFile("gst.y4m").frames, Y4mFile("tool.y4m").frames);
}

// A seek lands on the intra frame before its target (from the parser's index),
// and decoding from there gives the tool's pictures from the target on.
TEST_F(PipelineTest, AnAccurateSeekGivesTheToolsPicturesFromItsTarget) {
  ORVO_REQUIRE_ELEMENTS("filesrc", "appsink");
  MakeStream("--gop 5");
  Ok("orvo decode -q stream.orvo tool.y4m");
  Y4m tool = Y4mFile("tool.y4m");
  GstElement* pipeline = gst_parse_launch(
      ("filesrc location=" + P("stream.orvo").string() + " ! orvoparse ! orvodec ! appsink name=out sync=false").c_str(),
      nullptr);
  ASSERT_TRUE(pipeline);
  GstElement* sink = gst_bin_get_by_name(GST_BIN(pipeline), "out");
  gst_element_set_state(pipeline, GST_STATE_PAUSED);
  ASSERT_EQ(gst_element_get_state(pipeline, nullptr, nullptr, 10 * GST_SECOND), GST_STATE_CHANGE_SUCCESS);
  const guint64 target = 7;  // an inter frame of the second group, which starts at frame 5
  ASSERT_TRUE(gst_element_seek_simple(pipeline, GST_FORMAT_TIME, GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE),
                                      gint64(gst_util_uint64_scale(target, GST_SECOND * 1001, 30000))));
  gst_element_set_state(pipeline, GST_STATE_PLAYING);
  std::vector<std::string> pictures;
  for (;;) {
    GstSample* sample = nullptr;
    g_signal_emit_by_name(sink, "try-pull-sample", 10 * GST_SECOND, &sample);
    if (!sample) break;
    pictures.push_back(PackPicture(gst_sample_get_buffer(sample), gst_sample_get_caps(sample)));
    gst_sample_unref(sample);
  }
  gst_element_set_state(pipeline, GST_STATE_NULL);
  gst_object_unref(sink);
  gst_object_unref(pipeline);
  EXPECT_EQ(pictures, std::vector<std::string>(tool.frames.begin() + target, tool.frames.end()));
}

TEST_F(PipelineTest, EncodePipelineWritesWhatTheToolWrites) {
  ORVO_REQUIRE_ELEMENTS("filesrc", "filesink", "rawvideoparse");
  // rawvideoparse describes I420 with pixel aspect 1/1 and jpeg siting: the
  // Y4M tags A1:1 C420jpeg.
  Y4m y4m = ParseY4m(MakeY4m(64, 48, "F30000:1001 Ip A1:1 C420jpeg", 10));
  std::string raw;
  for (const std::string& f : y4m.frames) raw += f;
  WriteFile(P("in.yuv"), raw);
  WriteFile(P("in.y4m"), MakeY4m(64, 48, "F30000:1001 Ip A1:1 C420jpeg", 10));
  for (const char* gop : {"1", "5"}) {
    SCOPED_TRACE(std::string("gop ") + gop);
    Ok(std::string("orvo encode -q --gop ") + gop + " in.y4m tool.orvo");
    ExpectRuns("filesrc location=" + P("in.yuv").string() +
               " ! rawvideoparse format=i420 width=64 height=48 framerate=30000/1001 ! orvoenc gop=" + gop +
               " ! filesink location=" + P("gst.orvo").string());
    EXPECT_TRUE(ReadFile(P("gst.orvo")) == ReadFile(P("tool.orvo")));
  }
}

// The README's pipelines as gst-launch-1.0 runs them: encoding from a camera-
// like source, playing through decodebin, decoding at reduced size, and
// transcoding from a file GStreamer reads.
TEST_F(PipelineTest, LaunchRunsTheReadmePipelines) {
  ORVO_REQUIRE_PROGRAM("gst-launch-1.0");
  ORVO_REQUIRE_ELEMENTS("videotestsrc", "videoconvert", "y4menc", "matroskamux", "matroskademux", "decodebin");
  Ok("gst-launch-1.0 -q videotestsrc num-buffers=8 ! video/x-raw,format=I420,width=64,height=48,framerate=25/1 "
     "! orvoenc gop=4 ! filesink location=camera.orvo");
  Outcome info = Ok("orvo info camera.orvo");
  EXPECT_TRUE(Contains(info.out, "64x48")) << info.out;
  Ok("orvo decode -q camera.orvo tool.y4m && orvo decode -q --depth 1 camera.orvo half.y4m");
  Ok("gst-launch-1.0 -q filesrc location=camera.orvo ! decodebin ! y4menc ! filesink location=gst.y4m");
  EXPECT_EQ(Y4mFile("gst.y4m").frames, Y4mFile("tool.y4m").frames);
  Ok("gst-launch-1.0 -q filesrc location=camera.orvo ! orvoparse ! orvodec depth=1 ! y4menc ! "
     "filesink location=gst-half.y4m");
  EXPECT_EQ(Y4mFile("gst-half.y4m").frames, Y4mFile("half.y4m").frames);
  Ok("gst-launch-1.0 -q videotestsrc num-buffers=6 pattern=ball ! video/x-raw,format=I420,width=48,height=32 "
     "! matroskamux ! filesink location=in.mkv");
  Ok("gst-launch-1.0 -q filesrc location=in.mkv ! decodebin ! videoconvert ! video/x-raw,format=Y42B ! orvoenc "
     "! filesink location=out.orvo");
  Outcome decoded = Ok("orvo decode out.orvo out.y4m");
  EXPECT_TRUE(Contains(decoded.err, "decoded 6 frames")) << decoded.err;
}

}  // namespace
