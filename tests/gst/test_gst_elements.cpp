// SPDX-License-Identifier: BSD-2-Clause
// The plugin's elements one by one in GstHarness: the type finder, the
// parser's framing and caps, the decoder and encoder against the orvo tool
// byte for byte (odd sizes, interlace, grey, reduced sizes, cut and damaged
// frames, key units), caps negotiation failures, garbage input and state
// changes.
#include <gst/base/gsttypefindhelper.h>
#include <gst/video/video.h>

#include <cstring>

#include "gst_test_support.h"
#include "orvo/orvo.hpp"

namespace {

using namespace orvo_gst_test;

// Compares what the elements produce with what the orvo tool makes of the same generated pictures.
// ElementTest runs the tool on files in the test's folder, and Frames cuts its stream into the
// frames a harness should deliver. Pictures or stream bytes then go through a harness, and the
// pulled buffers are checked for bytes, flags and caps, refusals for their flow return and bus
// messages. Caps must be set on the harness before data is pushed, as negotiation depends on them.
// Load32 reads the little-endian header fields that the cutting and the intra test rest on.
uint32_t Load32(const std::string& s, size_t at) {
  return uint32_t(uint8_t(s[at])) | uint32_t(uint8_t(s[at + 1])) << 8 | uint32_t(uint8_t(s[at + 2])) << 16 |
         uint32_t(uint8_t(s[at + 3])) << 24;
}

// The frames of a .orvo stream, by their totalSize.
std::vector<std::string> Frames(const std::string& stream) {
  std::vector<std::string> frames;
  // Stops when fewer than 52 bytes, one header, are left, so Load32 stays inside the string. The
  // step comes from the size field alone, which is why this is for streams the tool wrote and not
  // for damaged ones.
  for (size_t at = 0; at + 52 <= stream.size();) {
    size_t size = Load32(stream, at + 4);
    // substr clamps at the end of the stream, so a last frame whose size field claims more than is
    // there comes out short instead of failing.
    frames.push_back(stream.substr(at, size));
    at += size;
  }
  return frames;
}

// Where two byte strings first differ, for messages ("equal" if they do not).
std::string FirstDifference(const std::string& a, const std::string& b) {
  if (a == b) return "equal";
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  // Reports an offset and both lengths instead of the bytes. If one string is the start of the
  // other, the offset is the shorter length: "abc" and "abcd" differ at byte 3 of 3 and 4.
  return "differ at byte " + std::to_string(i) + " of " + std::to_string(a.size()) + " and " + std::to_string(b.size());
}

// The type sits in the low two bits of byte 27, the top byte of the little-endian word at 24; the
// value 1 marks an intra frame. The frame must have at least 28 bytes.
bool IsIntra(const std::string& frame) { return ((Load32(frame, 24) >> 24) & 3) == 1; }

// Ties a harness to a scope, so that it is torn down even when an ASSERT leaves the test early.
// The bus is attached in the constructor, before any data can flow, so that Messages also sees
// what is posted for the first buffer.
struct Harness {
  explicit Harness(const char* description) : h(gst_harness_new_parse(description)) { WatchMessages(h); }
  ~Harness() { gst_harness_teardown(h); }
  GstHarness* h;
};

// The helpers use fixed file names in the test's folder, so each call overwrites the files of the
// one before. Results are returned by value and stay valid after that.
class ElementTest : public GstTest {
 protected:
  // `orvo encode` of a Y4M stream with options.
  std::string ToolEncode(const std::string& y4m, const std::string& options) {
    WriteFile(P("in.y4m"), y4m);
    Ok("orvo encode -q " + options + " in.y4m out.orvo");
    return ReadFile(P("out.orvo"));
  }
  // `orvo decode` of a stream with options.
  Y4m ToolDecode(const std::string& stream, const std::string& options = "") {
    WriteFile(P("dec.orvo"), stream);
    Ok("orvo decode -q " + options + " dec.orvo dec.y4m");
    return ParseY4m(ReadFile(P("dec.y4m")));
  }
  // The pictures orvoparse ! orvodec (with decoder properties) makes of a
  // stream pushed in pieces, packed as Y4M frames; caps: of the last one.
  std::vector<std::string> GstDecode(const std::string& stream, const char* description = "orvoparse ! orvodec",
                                     const char* sinkCaps = nullptr, GstCaps** caps = nullptr) {
    Harness run(description);
    gst_harness_set_src_caps_str(run.h, "video/x-orvo");
    // Has to come before the push: the decoder picks its output format and size against these caps
    // when the first frame arrives.
    if (sinkCaps) gst_harness_set_sink_caps_str(run.h, sinkCaps);
    // Pieces of 777 bytes take no notice of where frames begin, so the parser has to join and
    // split them itself.
    PushBytes(run.h, stream, 777);
    std::vector<GstBuffer*> buffers = PullAll(run.h);
    // Returns a new reference, or null if no caps ever reached the sink pad. It goes to the caller
    // or is released below. All pictures are packed with these last caps, so the output size must
    // not change within the stream.
    GstCaps* out = gst_pad_get_current_caps(run.h->sinkpad);
    std::vector<std::string> pictures;
    for (GstBuffer* b : buffers) pictures.push_back(PackPicture(b, out));
    UnrefAll(buffers);
    if (caps)
      *caps = out;
    else if (out)
      gst_caps_unref(out);
    return pictures;
  }
};

// ---- Type finder ---------------------------------------------------------------

TEST_F(ElementTest, TypeFinderTellsOrvoStreamsByTheirHeaders) {
  std::string stream = ToolEncode(MakeY4m(40, 24, "F25:1 C420jpeg", 2), "");
  std::string one = Frames(stream)[0];
  auto find = [](const std::string& bytes, GstTypeFindProbability* p) {
    // The helper returns caps the caller owns, or null when no type is found. The name belongs to
    // the caps, so it is copied into a string before they are released.
    GstCaps* caps = gst_type_find_helper_for_data(nullptr, reinterpret_cast<const guint8*>(bytes.data()),
                                                  bytes.size(), p);
    std::string name = caps ? gst_structure_get_name(gst_caps_get_structure(caps, 0)) : "";
    if (caps) gst_caps_unref(caps);
    return name;
  };
  GstTypeFindProbability p;
  EXPECT_EQ(find(stream, &p), "video/x-orvo");
  EXPECT_EQ(p, GST_TYPE_FIND_MAXIMUM);  // a second header behind the first frame
  // A lone frame has no second header behind it to confirm the first, so only a likely match is
  // asked for, not the maximum.
  EXPECT_EQ(find(one, &p), "video/x-orvo");
  EXPECT_GE(p, GST_TYPE_FIND_LIKELY);
  struct Damage {
    size_t at;
    char value;
  };
  // Each pass changes one byte of a fresh copy, so each of these four header bytes must be enough
  // on its own to spoil the match. The size field in bytes 4 to 7 is left alone.
  for (Damage d : {Damage{0, 0x7F}, Damage{12, 35}, Damage{13, 0x72}, Damage{36, 0}}) {
    std::string bad = stream;
    bad[d.at] = d.value;
    // Passes both when nothing is found, which gives an empty name, and when another type finder
    // claims the bytes.
    EXPECT_NE(find(bad, &p), "video/x-orvo") << "byte " << d.at;
  }
}

// ---- Parser --------------------------------------------------------------------

TEST_F(ElementTest, ParserCutsFramesAndDescribesTheStream) {
  struct Case {
    unsigned w, h;
    std::string tags, options, caps;
  };
  // The order of the caps fields does not matter to the comparison, but a missing or extra field
  // fails it. So field-order must appear for the interleaved stream and must be absent from the
  // progressive ones.
  const Case cases[] = {
      {33, 17, "F30000:1001 A16:15 C420mpeg2", "--gop 3",
       "video/x-orvo, width=(int)33, height=(int)17, framerate=(fraction)30000/1001, "
       "pixel-aspect-ratio=(fraction)16/15, chroma-format=(string)4:2:0, levels=(int)1, "
       "interlace-mode=(string)progressive, parsed=(boolean)true"},
      {48, 40, "F50:1 Ib C422", "--levels 3",
       "video/x-orvo, width=(int)48, height=(int)40, framerate=(fraction)50/1, pixel-aspect-ratio=(fraction)1/1, "
       "chroma-format=(string)4:2:2, levels=(int)3, interlace-mode=(string)interleaved, parsed=(boolean)true, "
       "field-order=(string)bottom-field-first"},
      {64, 34, "Cmono", "",  // no F tag: 25/1
       "video/x-orvo, width=(int)64, height=(int)34, framerate=(fraction)25/1, pixel-aspect-ratio=(fraction)1/1, "
       "chroma-format=(string)4:0:0, levels=(int)2, interlace-mode=(string)progressive, parsed=(boolean)true"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags);
    std::string stream = ToolEncode(MakeY4m(c.w, c.h, c.tags, 6), c.options);
    std::vector<std::string> frames = Frames(stream);
    // Pieces of 100 bytes make the parser gather frames over many buffers; the whole stream in one
    // buffer makes it cut several frames out of one. Both must give the same result.
    for (size_t chunk : {size_t(100), stream.size()}) {
      Harness run("orvoparse");
      gst_harness_set_src_caps_str(run.h, "video/x-orvo");
      PushBytes(run.h, stream, chunk);
      std::vector<GstBuffer*> out = PullAll(run.h);
      // Asserted, not just expected, because out[0] and frames[i] are read next.
      ASSERT_EQ(out.size(), frames.size());
      GstClockTime duration = GST_BUFFER_DURATION(out[0]);
      for (size_t i = 0; i < out.size(); ++i) {
        EXPECT_EQ(Joined({out[i]}), frames[i]) << "frame " << i;
        EXPECT_EQ(GST_BUFFER_FLAG_IS_SET(out[i], GST_BUFFER_FLAG_DELTA_UNIT), !IsIntra(frames[i])) << "frame " << i;
        // Timestamps are multiples of the rounded duration, not scaled for each frame. At
        // 30000/1001 the duration is 33366666 ns, so frame 5 starts at 166833330, where scaling
        // directly would give 166833333.
        EXPECT_EQ(GST_BUFFER_PTS(out[i]), i * duration);
      }
      gint num, den;
      GstCaps* caps = gst_pad_get_current_caps(run.h->sinkpad);
      ASSERT_TRUE(gst_structure_get_fraction(gst_caps_get_structure(caps, 0), "framerate", &num, &den));
      EXPECT_EQ(duration, gst_util_uint64_scale(GST_SECOND, guint64(den), guint64(num)));
      GstCaps* want = gst_caps_from_string(c.caps.c_str());
      EXPECT_TRUE(gst_caps_is_equal(caps, want)) << gst_caps_to_string(caps);
      gst_caps_unref(want);
      gst_caps_unref(caps);
      UnrefAll(out);
    }
  }
}

// Checks that the parser finds its way back to the next header after foreign bytes, and that the
// end of the stream flushes a frame that is shorter than its header says.
TEST_F(ElementTest, ParserSkipsWhatIsNoFrameAndHandsOnACutLastFrame) {
  std::string stream = ToolEncode(MakeY4m(40, 24, "F25:1", 4), "--gop 2");
  std::vector<std::string> frames = Frames(stream);
  struct Case {
    std::string name, bytes;
    std::vector<std::string> frames;
    const char* warning;  // expected in a warning message
  };
  // The odd byte in the middle must not split the run: the test wants a single warning that counts
  // all 300 bytes.
  std::string junk(300, '\xFF');
  junk[100] = 'x';
  // Still holds the full header but lacks 50 of the bytes its size field promises. The parser
  // should pass it on unchanged and leave the truncation to the decoder.
  std::string cut = frames[3].substr(0, frames[3].size() - 50);
  const Case cases[] = {
      {"junk between frames", frames[0] + junk + frames[1] + frames[2] + frames[3], frames, "300 bytes before"},
      {"cut last frame", frames[0] + frames[1] + frames[2] + cut, {frames[0], frames[1], frames[2], cut}, nullptr},
      {"short tail", stream + std::string(20, '\xFF'), frames, "20 bytes at the end"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Harness run("orvoparse");
    gst_harness_set_src_caps_str(run.h, "video/x-orvo");
    PushBytes(run.h, c.bytes, 64);
    std::vector<GstBuffer*> out = PullAll(run.h);
    ASSERT_EQ(out.size(), c.frames.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(Joined({out[i]}), c.frames[i]) << "frame " << i;
    UnrefAll(out);
    std::vector<std::string> warnings = Messages(run.h, GST_MESSAGE_WARNING);
    // A null warning means the messages are not checked for that case, not that there must be
    // none.
    if (c.warning) {
      ASSERT_EQ(warnings.size(), 1u);
      EXPECT_NE(warnings[0].find(c.warning), std::string::npos) << warnings[0];
    }
  }
}

TEST_F(ElementTest, GarbageGivesAnErrorAndNoFrameWithoutACrash) {
  std::string garbage;
  // A fixed seed gives the same bytes on every run, so a failure can be repeated. The top byte of
  // the state is used because the low bits of such a generator repeat after short periods.
  uint32_t state = 5;
  for (int i = 0; i < 20000; ++i) {
    state = state * 1103515245u + 12345u;
    garbage += char(state >> 24);
  }
  // Headers that look right but claim absurd sizes.
  std::string stream = ToolEncode(MakeY4m(40, 24, "F25:1", 1), "");
  // Zero and 51 are below the 52-byte header, and 0x7FFFFFFF is far more than will ever arrive. A
  // parser that believed them would make no progress or wait for data until the end.
  for (uint32_t size : {0u, 51u, 0x7FFFFFFFu}) {
    std::string bad = stream;
    // Writes the size in little-endian order into bytes 4 to 7, the order Load32 reads: 51 becomes
    // 0x33, 0, 0, 0.
    for (int k = 0; k < 4; ++k) bad[4 + k] = char(size >> (8 * k));
    garbage += bad;
  }
  for (const char* element : {"orvoparse", "orvoparse ! orvodec"}) {
    SCOPED_TRACE(element);
    Harness run(element);
    gst_harness_set_src_caps_str(run.h, "video/x-orvo");
    PushBytes(run.h, garbage, 1000);
    std::vector<GstBuffer*> out = PullAll(run.h);
    EXPECT_TRUE(out.empty());
    UnrefAll(out);
    // The garbage must end in an error message, not just in silence, so that an application can
    // tell it from an empty but valid stream.
    EXPECT_FALSE(Messages(run.h, GST_MESSAGE_ERROR).empty());
  }
  // Frames that are no frames, given to the decoder as parsed ones: dropped
  // with a warning each.
  Harness run("orvodec");
  // With parsed=true in the caps and no parser in front, each buffer reaches the decoder as one
  // whole frame, so its own checks are what is tested here.
  gst_harness_set_src_caps_str(run.h, "video/x-orvo, parsed=(boolean)true");
  std::string tooSmall = stream.substr(0, 52);
  // The length of 4 keeps the three zero bytes. Without it the string would end at the first zero,
  // and replace would shorten the header by three bytes.
  tooSmall.replace(4, 4, std::string("\x33\0\0\0", 4));  // totalSize 51
  // Three ways to fail: 30 bytes are less than a header, 500 are long enough but random, and the
  // last is a real header whose size field is too small.
  for (const std::string& bad : {garbage.substr(0, 30), garbage.substr(0, 500), tooSmall}) {
    GstBuffer* b = gst_buffer_new_memdup(bad.data(), bad.size());
    // The push takes over the buffer. The flow must stay OK although the frame is dropped, since
    // an error return would stop a pipeline for one bad frame.
    EXPECT_EQ(gst_harness_push(run.h, b), GST_FLOW_OK);
  }
  EXPECT_EQ(gst_harness_buffers_received(run.h), 0u);
  EXPECT_EQ(Messages(run.h, GST_MESSAGE_WARNING).size(), 3u);
}

// ---- Decoder -------------------------------------------------------------------

TEST_F(ElementTest, DecoderGivesTheToolsPictures) {
  struct Case {
    unsigned w, h;
    std::string tags, encode;
    unsigned depth;
    const char* format;
  };
  const Case cases[] = {
      {33, 17, "F25:1 C420jpeg", "--gop 5", 0, "I420"},  // odd height: the coded line dropped
      {33, 17, "F25:1 C420jpeg", "--gop 5 --levels 3", 1, "I420"},
      {64, 48, "F25:1 C420paldv", "--levels 4", 2, "I420"},
      {46, 30, "F25:1 It C422", "", 0, "Y42B"},
      {46, 30, "F25:1 It C422", "--levels 2", 1, "Y42B"},
      {37, 21, "F25:1 Cmono", "--gop 2", 0, "GRAY8"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.tags + " " + c.encode + " depth " + std::to_string(c.depth));
    std::string stream = ToolEncode(MakeY4m(c.w, c.h, c.tags, 7), c.encode);
    Y4m tool = ToolDecode(stream, "--depth " + std::to_string(c.depth));
    std::string description = "orvoparse ! orvodec depth=" + std::to_string(c.depth);
    // GstDecode hands its reference over through this pointer, so the test releases it once info
    // is filled in; info does not need the caps after that.
    GstCaps* caps = nullptr;
    std::vector<std::string> pictures = GstDecode(stream, description.c_str(), nullptr, &caps);
    ASSERT_TRUE(caps);
    GstVideoInfo info;
    ASSERT_TRUE(gst_video_info_from_caps(&info, caps));
    gst_caps_unref(caps);
    EXPECT_STREQ(gst_video_format_to_string(GST_VIDEO_INFO_FORMAT(&info)), c.format);
    // The expected size comes from the library's own reading of the stream header, so the table
    // needs no sizes for the reduced depths.
    orvo::StreamDesc s = orvo::StreamDesc::FromHeader(*orvo::ReadHeader(std::span(
        reinterpret_cast<const uint8_t*>(stream.data()), 52)));
    EXPECT_EQ(unsigned(GST_VIDEO_INFO_WIDTH(&info)), s.WidthAt(c.depth));
    EXPECT_EQ(unsigned(GST_VIDEO_INFO_HEIGHT(&info)), s.HeightAt(c.depth));
    // Looks for " It" only, which is enough for this table; a row with Ib would need the test
    // extended.
    EXPECT_EQ(GST_VIDEO_INFO_IS_INTERLACED(&info), c.tags.find(" It") != std::string::npos);
    EXPECT_EQ(pictures, tool.frames);
  }
}

// Field order is signalled twice, in the caps and on each buffer. The top-field-first flag must be
// set for It and clear for Ib, while the interlaced flag is set for both.
TEST_F(ElementTest, InterlacedOutputCarriesFieldOrderAndBufferFlags) {
  for (const char* tag : {"It", "Ib"}) {
    SCOPED_TRACE(tag);
    std::string stream = ToolEncode(MakeY4m(32, 24, std::string("F25:1 C422 ") + tag, 2), "");
    Harness run("orvoparse ! orvodec");
    gst_harness_set_src_caps_str(run.h, "video/x-orvo");
    PushBytes(run.h, stream, stream.size());
    std::vector<GstBuffer*> out = PullAll(run.h);
    ASSERT_EQ(out.size(), 2u);
    const bool top = std::string(tag) == "It";
    for (GstBuffer* b : out) {
      EXPECT_TRUE(GST_BUFFER_FLAG_IS_SET(b, GST_VIDEO_BUFFER_FLAG_INTERLACED));
      EXPECT_EQ(GST_BUFFER_FLAG_IS_SET(b, GST_VIDEO_BUFFER_FLAG_TFF), top);
    }
    UnrefAll(out);
    GstCaps* caps = gst_pad_get_current_caps(run.h->sinkpad);
    GstStructure* s = gst_caps_get_structure(caps, 0);
    EXPECT_STREQ(gst_structure_get_string(s, "interlace-mode"), "interleaved");
    EXPECT_STREQ(gst_structure_get_string(s, "field-order"), top ? "top-field-first" : "bottom-field-first");
    gst_caps_unref(caps);
  }
}

// The depth property is left unset, so the decoder has to choose. A width up to 100 admits 70 as
// well as 35, and 70 must win; a height up to 12 rules out 45 and 23, so 12 is taken although 6
// would fit too.
TEST_F(ElementTest, AutoDepthTakesTheLargestSizeDownstreamAccepts) {
  std::string stream = ToolEncode(MakeY4m(70, 45, "F25:1 C420jpeg", 3), "--levels 4");
  struct Case {
    const char* sinkCaps;
    unsigned depth;
  };
  // 70x45 halves to 35x23, 18x12, 9x6.
  for (Case c : {Case{"video/x-raw, width=(int)35", 1}, Case{"video/x-raw, height=(int)[ 1, 12 ]", 2},
                 Case{"video/x-raw, width=(int)[ 1, 100 ]", 0}}) {
    SCOPED_TRACE(c.sinkCaps);
    EXPECT_EQ(GstDecode(stream, "orvoparse ! orvodec", c.sinkCaps), ToolDecode(stream, "--depth " + std::to_string(c.depth)).frames);
  }
}

// The decoder stands alone, so the result of the push is its own flow return. Width 7 can't be met
// at any depth, as 40 halves to 20, 10, 5 and 3.
TEST_F(ElementTest, DecoderRefusesOutputDownstreamCannotTake) {
  std::string stream = ToolEncode(MakeY4m(40, 24, "F25:1 C420jpeg", 2), "");
  for (const char* sinkCaps : {"video/x-raw, format=(string)RGB", "video/x-raw, width=(int)7"}) {
    SCOPED_TRACE(sinkCaps);
    Harness run("orvodec");
    gst_harness_set_src_caps_str(run.h, "video/x-orvo, parsed=(boolean)true");
    gst_harness_set_sink_caps_str(run.h, sinkCaps);
    std::string first = Frames(stream)[0];
    EXPECT_EQ(gst_harness_push(run.h, gst_buffer_new_memdup(first.data(), first.size())), GST_FLOW_NOT_NEGOTIATED);
    EXPECT_EQ(gst_harness_buffers_received(run.h), 0u);
  }
}

// With gop 3 the intra frames are 0 and 3, but the depth changes at frames 2, 4 and 5, all inter
// frames. A new depth must therefore work at once, without waiting for the next intra frame, in
// both directions.
TEST_F(ElementTest, DepthChangesWhilePlaying) {
  std::string stream = ToolEncode(MakeY4m(48, 32, "F25:1 C420jpeg", 6), "--gop 3 --levels 3");
  std::vector<std::string> frames = Frames(stream);
  Y4m full = ToolDecode(stream), half = ToolDecode(stream, "--depth 1"), quarter = ToolDecode(stream, "--depth 2");
  Harness run("orvodec");
  gst_harness_set_src_caps_str(run.h, "video/x-orvo, parsed=(boolean)true");
  // Returns a reference of its own, released at the end of the test.
  GstElement* dec = gst_harness_find_element(run.h, "orvodec");
  const int depths[] = {0, 0, 1, 1, 2, 0};
  for (size_t i = 0; i < frames.size(); ++i) {
    g_object_set(dec, "depth", depths[i], nullptr);
    ASSERT_EQ(gst_harness_push(run.h, gst_buffer_new_memdup(frames[i].data(), frames[i].size())), GST_FLOW_OK);
    GstBuffer* b = gst_harness_pull(run.h);
    // Read again for every frame, because a new depth changes the size in the caps and PackPicture
    // needs the one that belongs to this buffer.
    GstCaps* caps = gst_pad_get_current_caps(run.h->sinkpad);
    const Y4m& want = depths[i] == 0 ? full : depths[i] == 1 ? half : quarter;
    EXPECT_EQ(PackPicture(b, caps), want.frames[i]) << "frame " << i;
    gst_caps_unref(caps);
    gst_buffer_unref(b);
  }
  gint depth = 0;
  g_object_set(dec, "depth", 6, nullptr);  // more than the stream has: its smallest size
  // Frame 0 is an intra frame, so it can be decoded again here after frame 5 without any frame
  // before it.
  ASSERT_EQ(gst_harness_push(run.h, gst_buffer_new_memdup(frames[0].data(), frames[0].size())), GST_FLOW_OK);
  GstBuffer* b = gst_harness_pull(run.h);
  GstCaps* caps = gst_pad_get_current_caps(run.h->sinkpad);
  // The variable receives the output width here, not a depth.
  gst_structure_get_int(gst_caps_get_structure(caps, 0), "width", &depth);
  EXPECT_EQ(depth, 12);  // 48 halved twice: the third level
  gst_caps_unref(caps);
  gst_buffer_unref(b);
  gst_object_unref(dec);
}

TEST_F(ElementTest, DamagedFramesAreDroppedWithAWarningAndDecodingGoesOn) {
  std::string stream = ToolEncode(MakeY4m(40, 24, "F25:1 C420jpeg", 9), "--gop 3");
  std::vector<std::string> frames = Frames(stream);
  Y4m tool = ToolDecode(stream);
  struct Case {
    size_t damaged;
    std::vector<size_t> decoded;  // frames that come out
  };
  // An inter frame lost loses only itself; an intra frame lost takes its
  // group's inter frames with it, which would be decoded against another
  // intra frame.
  for (const Case& c : {Case{4, {0, 1, 2, 3, 5, 6, 7, 8}}, Case{3, {0, 1, 2, 6, 7, 8}}, Case{0, {3, 4, 5, 6, 7, 8}}}) {
    SCOPED_TRACE("frame " + std::to_string(c.damaged) + " damaged");
    std::vector<std::string> bad = frames;
    // Byte 60 lies behind the 52-byte header, so the size field stays right and the parser still
    // cuts the frame in the right place. Only the checksum shows the damage.
    bad[c.damaged][60] ^= 0x10;
    std::string joined;
    for (const std::string& f : bad) joined += f;
    Harness run("orvoparse ! orvodec");
    gst_harness_set_src_caps_str(run.h, "video/x-orvo");
    PushBytes(run.h, joined, joined.size());
    std::vector<GstBuffer*> out = PullAll(run.h);
    GstCaps* caps = gst_pad_get_current_caps(run.h->sinkpad);
    ASSERT_EQ(out.size(), c.decoded.size());
    for (size_t i = 0; i < out.size(); ++i) EXPECT_EQ(PackPicture(out[i], caps), tool.frames[c.decoded[i]]);
    gst_caps_unref(caps);
    UnrefAll(out);
    std::vector<std::string> warnings = Messages(run.h, GST_MESSAGE_WARNING);
    // One warning even when an intra frame is lost: the inter frames dropped along with it are not
    // reported one by one.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("checksum"), std::string::npos) << warnings[0];
    EXPECT_TRUE(Messages(run.h, GST_MESSAGE_ERROR).empty());
  }
}

// orvodec decodes a cut last frame as the truncated frame it is, as `orvo
// decode --keep-going` does (which reports it and exits 4).
TEST_F(ElementTest, CutLastFrameDecodesAsTheToolDecodesIt) {
  std::string stream = ToolEncode(MakeY4m(48, 40, "F25:1 C420jpeg", 3), "--gop 3");
  // The last cut removes all but 60 bytes of the third frame, which leaves its 52-byte header and
  // 8 bytes more.
  for (size_t cut : {size_t(1), size_t(150), stream.size() - Frames(stream)[0].size() - Frames(stream)[1].size() - 60}) {
    SCOPED_TRACE("cut by " + std::to_string(cut));
    std::string shorter = stream.substr(0, stream.size() - cut);
    WriteFile(P("dec.orvo"), shorter);
    // Exit code 4 is the expected result here, so the line goes through Sh and the code is
    // compared, where ToolDecode goes through Ok.
    EXPECT_EQ(Sh("orvo decode -q -k dec.orvo dec.y4m").code, 4);
    std::vector<std::string> tool = ParseY4m(ReadFile(P("dec.y4m"))).frames;
    EXPECT_EQ(tool.size(), 3u);
    EXPECT_EQ(GstDecode(shorter), tool);
  }
}

// ---- Encoder -------------------------------------------------------------------

// Pushes the frames of a Y4M stream as raw video of caps into a harness,
// each picture in GStreamer's default layout of those caps.
void PushPictures(GstHarness* h, const Y4m& y4m, const std::string& caps) {
  // May be called again on the same harness to push more pictures. Its ASSERTs return from this
  // helper only, so the calling test goes on after a failure.
  gst_harness_set_src_caps_str(h, caps.c_str());
  GstCaps* c = gst_caps_from_string(caps.c_str());
  GstVideoInfo info;
  ASSERT_TRUE(gst_video_info_from_caps(&info, c));
  gst_caps_unref(c);
  for (const std::string& picture : y4m.frames) {
    // The size includes line padding and so can exceed the packed picture: I420 at 33x17 takes
    // 1008 bytes for 867 bytes of samples.
    GstBuffer* b = gst_buffer_new_allocate(nullptr, info.size, nullptr);
    GstVideoFrame frame;
    ASSERT_TRUE(gst_video_frame_map(&frame, &info, b, GST_MAP_WRITE));
    size_t at = 0;
    for (guint p = 0; p < GST_VIDEO_FRAME_N_PLANES(&frame); ++p) {
      auto* data = static_cast<char*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, p));
      // Uses the plane number as component number and one byte per sample, which holds for I420,
      // Y42B and GRAY8. A packed or deeper format would need different copying.
      const size_t width = size_t(GST_VIDEO_FRAME_COMP_WIDTH(&frame, p));
      for (gint line = 0; line < GST_VIDEO_FRAME_COMP_HEIGHT(&frame, p); ++line, at += width)
        std::memcpy(data + line * GST_VIDEO_FRAME_PLANE_STRIDE(&frame, p), picture.data() + at, width);
    }
    // The mapping has to end before the push, which gives the buffer away.
    gst_video_frame_unmap(&frame);
    // Fails if the caps and the Y4M tags describe different layouts or sizes, which would
    // otherwise show up only as differing frames.
    ASSERT_EQ(at, picture.size());
    ASSERT_EQ(gst_harness_push(h, b), GST_FLOW_OK);
  }
}

TEST_F(ElementTest, EncoderWritesWhatTheToolWrites) {
  struct Case {
    unsigned w, h;
    std::string tags, options, caps, properties;
  };
  // Each raw-video description with the Y4M tags that say the same.
  const Case cases[] = {
      {33, 17, "F30000:1001 Ip A16:15 C420mpeg2", "",
       "format=I420, width=33, height=17, framerate=30000/1001, pixel-aspect-ratio=16/15, chroma-site=mpeg2", ""},
      {64, 48, "F25:1 Ip A1:1 C420jpeg XCOLORRANGE=FULL", "--gop 5",
       "format=I420, width=64, height=48, framerate=25/1, pixel-aspect-ratio=1/1, chroma-site=jpeg, "
       "colorimetry=1:4:0:0",
       "gop=5"},
      {40, 31, "F25:1 Ip C420 XCOLORRANGE=LIMITED", "--gop 4 --levels 2 --inter-kind --change-shift 2",
       "format=I420, width=40, height=31, framerate=25/1, colorimetry=bt601",
       "gop=4 levels=2 inter-kind=true change-shift=2"},
      {46, 30, "F50:1 Ib A12:11 C422", "--rate-divisor 3 --bpp 3.5",
       "format=Y42B, width=46, height=30, framerate=50/1, pixel-aspect-ratio=12/11, interlace-mode=interleaved, "
       "field-order=bottom-field-first",
       "rate-divisor=3 bpp=3.5"},
      {35, 21, "It Cmono", "",
       "format=GRAY8, width=35, height=21, framerate=0/1, interlace-mode=interleaved", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.caps);
    std::string y4m = MakeY4m(c.w, c.h, c.tags, 6);
    std::string tool = ToolEncode(y4m, c.options);
    // The properties must say the same as the tool's options in each row; where both are empty,
    // the defaults of element and tool are compared.
    Harness run(("orvoenc " + c.properties).c_str());
    PushPictures(run.h, ParseY4m(y4m), "video/x-raw, " + c.caps);
    std::vector<GstBuffer*> out = PullAll(run.h);
    std::vector<std::string> frames = Frames(tool);
    ASSERT_EQ(out.size(), frames.size());
    for (size_t i = 0; i < out.size(); ++i) {
      // Compared through FirstDifference so that a failure prints an offset instead of two binary
      // frames.
      EXPECT_EQ(FirstDifference(Joined({out[i]}), frames[i]), "equal") << "frame " << i;
      EXPECT_EQ(GST_BUFFER_FLAG_IS_SET(out[i], GST_BUFFER_FLAG_DELTA_UNIT), !IsIntra(frames[i])) << "frame " << i;
    }
    UnrefAll(out);
  }
}

// With gop=100 no new group is due within 8 frames, so an intra frame after the first can only
// come from the request.
TEST_F(ElementTest, EncoderStartsAGroupWhereAKeyUnitIsAskedFor) {
  Y4m y4m = ParseY4m(MakeY4m(32, 32, "F25:1 C420jpeg", 8));
  Harness run("orvoenc gop=100");
  Y4m first{y4m.header, {y4m.frames.begin(), y4m.frames.begin() + 3}}, rest{y4m.header, {y4m.frames.begin() + 3, y4m.frames.end()}};
  const std::string caps = "video/x-raw, format=I420, width=32, height=32, framerate=25/1";
  PushPictures(run.h, first, caps);
  // Sent after frames 0 to 2 and before the rest, with no running time given, so it applies to the
  // next picture coded, frame 3.
  ASSERT_TRUE(gst_harness_push_upstream_event(
      run.h, gst_video_event_new_upstream_force_key_unit(GST_CLOCK_TIME_NONE, FALSE, 0)));
  // Sets the same caps a second time. That must not restart the encoder, which the frame numbers 1
  // to 8 below confirm.
  PushPictures(run.h, rest, caps);
  std::vector<GstBuffer*> out = PullAll(run.h);
  ASSERT_EQ(out.size(), 8u);
  for (size_t i = 0; i < out.size(); ++i) {
    bool intra = i == 0 || i == 3;
    EXPECT_EQ(IsIntra(Joined({out[i]})), intra) << "frame " << i;
    EXPECT_EQ(GST_BUFFER_FLAG_IS_SET(out[i], GST_BUFFER_FLAG_DELTA_UNIT), !intra) << "frame " << i;
    EXPECT_EQ(DLL_OrvoCheckFrameHead(Joined({out[i]}).data()), int32_t(i + 1));  // one handle counts every frame
  }
  UnrefAll(out);
}

// The first two rows fail on caps: a format the encoder does not take, and an interlace mode it
// does not take. The third has caps that other tests encode, so only bpp=0.1 can cause the
// failure, and it shows as a plain error, not as failed negotiation.
TEST_F(ElementTest, EncoderRefusesWhatItCannotCode) {
  struct Case {
    const char* caps;
    const char* properties;
    GstFlowReturn flow;
  };
  for (Case c : {Case{"video/x-raw, format=RGB, width=32, height=32, framerate=25/1", "", GST_FLOW_NOT_NEGOTIATED},
                 Case{"video/x-raw, format=I420, width=32, height=32, interlace-mode=alternate, framerate=25/1", "",
                      GST_FLOW_NOT_NEGOTIATED},
                 Case{"video/x-raw, format=I420, width=32, height=32, framerate=25/1", "bpp=0.1", GST_FLOW_ERROR}}) {
    SCOPED_TRACE(c.caps);
    Harness run((std::string("orvoenc ") + c.properties).c_str());
    gst_harness_set_src_caps_str(run.h, c.caps);
    // 4096 bytes are more than any of the rows needs, 3072 for RGB and 1536 for I420, so a short
    // buffer can't be the reason for a refusal.
    GstBuffer* b = gst_buffer_new_allocate(nullptr, 32 * 32 * 4, nullptr);
    gst_buffer_memset(b, 0, 100, 32 * 32 * 4);
    EXPECT_EQ(gst_harness_push(run.h, b), c.flow);
    EXPECT_EQ(gst_harness_buffers_received(run.h), 0u);
  }
}

// ---- States --------------------------------------------------------------------

TEST_F(ElementTest, EveryElementGoesToPlayingAndBack) {
  for (const char* name : {"orvoparse", "orvodec", "orvoenc"}) {
    SCOPED_TRACE(name);
    GstElement* e = gst_element_factory_make(name, nullptr);
    ASSERT_TRUE(e);
    // The second round starts from NULL after a complete shutdown, so it shows that an element can
    // be started again. Each round ends in NULL, the state an element must be in before its last
    // reference is dropped.
    for (int round = 0; round < 2; ++round)
      for (GstState s : {GST_STATE_READY, GST_STATE_PAUSED, GST_STATE_PLAYING, GST_STATE_PAUSED, GST_STATE_READY,
                         GST_STATE_NULL}) {
        EXPECT_NE(gst_element_set_state(e, s), GST_STATE_CHANGE_FAILURE);
        GstState now;
        // Waits without a time limit. These elements are neither sources nor sinks and have no
        // preroll to wait for, so SUCCESS is expected even for PAUSED.
        EXPECT_EQ(gst_element_get_state(e, &now, nullptr, GST_CLOCK_TIME_NONE), GST_STATE_CHANGE_SUCCESS);
        EXPECT_EQ(now, s);
      }
    gst_object_unref(e);
  }
}

}  // namespace
