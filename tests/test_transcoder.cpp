// SPDX-License-Identifier: BSD-2-Clause
// The downscaling transcoder: kept levels, output geometry and header, and
// that the output decodes, for the kept levels, to exactly the coefficients
// the source decodes to (whole, cut at any word, intra and inter).
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "api/handle.h"
#include "format/frame_header.h"
#include "support/codec_session.h"
#include "transcoder/transcoder.h"

using namespace orvo_test;

namespace {

// Opens a new transcoder for the one call, so no earlier frame can influence the result. The frame
// comes in by value because the transcoder rewrites the buffer in place, which leaves the caller's
// source intact for comparison. A result of 0 or less becomes an empty frame, and callers test for
// that with empty().
Frame Downscale(const FrameHeader& open, uint32_t drop, Frame f, int32_t* result = nullptr) {
  FrameHeader h = open;
  // Starts at 99 so that the check for 0 proves the open call wrote the status itself.
  int32_t status = 99;
  Handle ds(DLL_OrvoCodecOpenDS(&h, drop, &status));
  EXPECT_EQ(status, 0);
  if (!ds.codec) return {};
  int32_t r = DLL_OrvoCodecDownscale(ds.codec, f.data(), &status);
  if (result) *result = r;
  f.resize(r > 0 ? size_t(r) : 0);
  return f;
}

// The kept count is the stream's levels less the drop, but at least one: 4 levels with drop 1 keep
// 3, with drop 9 keep 1. The drop of 0xFFFFFFFF catches a plain unsigned subtraction, since 4
// minus that value wraps to 5.
TEST(Transcoder, KeptLevels) {
  struct Case {
    uint32_t drop, kept;
  } cases[] = {{0, 4}, {1, 3}, {3, 1}, {9, 1}, {0xFFFFFFFFu, 1}};
  for (const Case& c : cases) {
    FrameHeader h = MakeHeader(64, 48, 4, 0x00);
    int32_t status = 0;
    Handle ds(DLL_OrvoCodecOpenDS(&h, c.drop, &status));
    ASSERT_NE(ds.codec, nullptr);
    EXPECT_EQ(orvo::HandleOf(ds.codec)->transcoder->keptLevels, c.kept) << c.drop;
    EXPECT_EQ(ds.context().mode, uint32_t(orvo::kModeTranscoding));
  }
}

// The expected sizes halve once per dropped level, rounding up, and then go up to an even number:
// 33x17 with drop 1 gives 17x9 and so 18x10. Drop 0 rounds as well, turning 33x17 into 34x18.
TEST(Transcoder, OutputGeometryAndHeader) {
  struct Case {
    uint32_t w, h, levels, format, drop, outW, outH, outLevels;
  } cases[] = {
      {640, 360, 3, 0x00, 1, 320, 180, 2}, {640, 360, 3, 0x10, 2, 160, 90, 1},
      {33, 17, 3, 0x10, 1, 18, 10, 2},     {33, 17, 3, 0x00, 0, 34, 18, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << " drop " << c.drop);
    FrameHeader open = MakeHeader(c.w, c.h, c.levels, c.format);
    Handle enc(DLL_OrvoCodecOpen(&open, 0));
    HostPicture pic(c.w, c.h, c.format);
    FillSmooth(pic);
    Frame src = EncodeFrame(enc.codec, open, pic);
    ASSERT_FALSE(src.empty());
    Frame out = Downscale(open, c.drop, src);
    ASSERT_FALSE(out.empty());
    FrameHeader oh = HeaderOf(out), sh = HeaderOf(src);
    EXPECT_EQ(oh.width, c.outW);
    EXPECT_EQ(oh.height, c.outH);
    // The low three bits of flags hold the level count, which has to follow the drop; the other
    // bits must come through from the source header.
    EXPECT_EQ(oh.flags & 7u, c.outLevels);
    EXPECT_EQ(oh.flags & ~7u, sh.flags & ~7u);
    // Bit 0 of codingFlags stays set only when no level is dropped. The next check covers the
    // other seven bits of the low byte, which must match the source.
    EXPECT_EQ(oh.codingFlags & 1u, c.drop ? 0u : 1u);
    EXPECT_EQ(oh.codingFlags & 0xFEu, sh.codingFlags & 0xFEu);
    EXPECT_EQ(oh.planeInfo, sh.planeInfo);
    EXPECT_LE(oh.totalSize, sh.totalSize);
    // Header and payload both change in place, so this holds only if the checksum matches the
    // rewritten frame.
    EXPECT_EQ(DLL_OrvoCodecTestCheckSum(out.data()), 1);
  }
}

TEST(Transcoder, StatusCodes) {
  FrameHeader open = MakeHeader(32, 32, 2, 0x00);
  Handle plain(DLL_OrvoCodecOpen(&open, 0));
  Frame f(64, 0);
  int32_t status = 0;
  // Both handle errors return 0, so only the status tells a plain codec handle from a null one.
  EXPECT_EQ(DLL_OrvoCodecDownscale(plain.codec, f.data(), &status), 0);
  EXPECT_EQ(status, ORVO_DS_NOT_TRANSCODER);
  EXPECT_EQ(DLL_OrvoCodecDownscale(nullptr, f.data(), &status), 0);
  EXPECT_EQ(status, ORVO_DS_NULL_HANDLE);
  // A frame of another stream is refused untouched.
  Handle enc(DLL_OrvoCodecOpen(&open, 0));
  HostPicture pic(32, 32, 0x00);
  FillSmooth(pic);
  Frame src = EncodeFrame(enc.codec, open, pic);
  // Differs from the encoded stream in height alone, 48 against 32, which is enough for the frame
  // to count as another stream's.
  FrameHeader other = MakeHeader(32, 48, 2, 0x00);
  Handle ds(DLL_OrvoCodecOpenDS(&other, 1, &status));
  Frame copy = src;
  EXPECT_EQ(DLL_OrvoCodecDownscale(ds.codec, copy.data(), &status), 0);
  EXPECT_EQ(copy, src);
  int32_t d1, d2, d3;
  EXPECT_EQ(DLL_OrvoCodecLastErrorEx(ds.codec, &d1, &d2, &d3), ORVO_ERROR_WRONG_STREAM);
  EXPECT_EQ(d1, 2);
  // The mask drops the bit at position 24, so the expected value is 2.
  EXPECT_EQ(d2, int32_t(1u << 24 | 2u) & 0xFFFF);
}

// A frame a decoder refuses for its checksum is refused untouched, with the
// decoder's record: one damaged in its payload, one damaged in its checksum
// field, and one whose whole checksum holds but whose codes end a word
// before its end (the word after them is not among the words decoded).
TEST(Transcoder, RefusesTheFramesADecoderRefusesForTheirChecksum) {
  FrameHeader open = MakeHeader(64, 48, 3, 0x00);
  Handle enc(DLL_OrvoCodecOpen(&open, 0));
  HostPicture pic(64, 48, 0x00);
  FillSmooth(pic);
  const Frame good = EncodeFrame(enc.codec, open, pic);
  ASSERT_GT(good.size(), 60u);
  Frame payload = good, field = good, longer = good;
  // The header takes 52 bytes, so byte 56 opens the second payload word; the size check above
  // guarantees that it exists.
  payload[56] ^= 0x10;
  field[8] ^= 1;
  const uint32_t extra = 0x01020304u;
  // These are the bytes of extra in little-endian order, so the appended word reads back as
  // 0x01020304.
  longer.insert(longer.end(), {0x04, 0x03, 0x02, 0x01});
  orvo::Put32(longer.data(), orvo::hdr::kTotalSize, uint32_t(longer.size()));
  // Adding one word raises the checksum by that word's value, kept to 31 bits. The assertion below
  // confirms that the longer frame passes the whole-frame check, so a refusal must come from the
  // check on the decoded words.
  orvo::Put32(longer.data(), orvo::hdr::kCheckSum, (orvo::Get32(longer.data(), orvo::hdr::kCheckSum) + extra) & 0x7FFFFFFFu);
  ASSERT_EQ(DLL_OrvoCodecTestCheckSum(longer.data()), 1);
  for (const Frame* bad : {&payload, &field, &longer}) {
    // A new decoder and a new transcoder for each bad frame keep the error records from carrying
    // over, so want and got both describe this frame.
    Handle dec(DLL_OrvoCodecOpen(&open, 0));
    PictureDesc none = {{nullptr, nullptr, nullptr}};
    ASSERT_EQ(DLL_OrvoCodecDecode(dec.codec, &none, bad->data(), nullptr), 0);
    int32_t want[3], got[3];
    ASSERT_EQ(DLL_OrvoCodecLastErrorEx(dec.codec, &want[0], &want[1], &want[2]), ORVO_ERROR_CHECKSUM);
    int32_t status = 0;
    Handle ds(DLL_OrvoCodecOpenDS(&open, 1, &status));
    Frame copy = *bad;
    EXPECT_EQ(DLL_OrvoCodecDownscale(ds.codec, copy.data(), &status), 0);
    EXPECT_EQ(copy, *bad);
    EXPECT_EQ(DLL_OrvoCodecLastErrorEx(ds.codec, &got[0], &got[1], &got[2]), ORVO_ERROR_CHECKSUM);
    EXPECT_EQ(std::vector<int32_t>(got, got + 3), std::vector<int32_t>(want, want + 3));
  }
}

// Decodes a stream without output and returns, per frame, the decoded plane.
struct PlaneDecoder {
  // One decoder serves the whole sequence, because an inter frame needs the state left by the
  // frames before it. It is opened from the first frame's own header, so the same type fits source
  // frames and the smaller transcoded ones.
  Handle dec;
  explicit PlaneDecoder(const Frame& first) {
    FrameHeader h = HeaderOf(first);
    dec.codec = DLL_OrvoCodecOpen(&h, 0);
  }
  // The plane the frame was decoded into (before the next call).
  const uint8_t* Decode(const Frame& f, int32_t* result) {
    // Null plane pointers ask for no picture output; the tests look at the coefficient plane
    // inside the decoder instead.
    PictureDesc none = {{nullptr, nullptr, nullptr}};
    *result = DLL_OrvoCodecDecode(dec.codec, &none, f.data(), nullptr);
    return dec.DecodedPlane();
  }
};

// The kept levels' coefficient areas of two decoded planes agree.
void ExpectSameKeptCoefficients(orvo::CodecContext& source, const uint8_t* sp, orvo::CodecContext& output,
                                const uint8_t* op, uint32_t kept) {
  // The area accessors take a mutable pointer; the planes are only read here.
  uint8_t* sPlane = const_cast<uint8_t*>(sp);
  uint8_t* oPlane = const_cast<uint8_t*>(op);
  const orvo::Level& s0 = source.level[0];
  // Low-pass coefficients are compared at level 0 alone, the coarsest one. The factor 2 spans both
  // LL areas in one comparison, as the factor 6 below spans the six detail areas.
  ASSERT_EQ(std::memcmp(s0.LowArea(sPlane, 0), output.level[0].LowArea(oPlane, 0), 2 * s0.areaBytes), 0)
      << "LL areas";
  // Levels count from the coarsest, so dropping the finest ones leaves indices 0 to kept - 1
  // meaning the same level in both planes.
  for (uint32_t j = 0; j < kept; ++j) {
    const orvo::Level& s = source.level[j];
    const orvo::Level& o = output.level[j];
    ASSERT_EQ(s.areaBytes, o.areaBytes);
    ASSERT_EQ(std::memcmp(s.DetailArea(sPlane, 0), o.DetailArea(oPlane, 0), 6 * s.areaBytes), 0) << "level " << j;
  }
}

struct StreamCase {
  uint32_t w, h, levels, format, drop;
  bool interlaced;
  // One letter per frame, so the string's length also sets how many frames are coded.
  const char* kinds;  // I intra, P inter
};

class TranscoderStream : public testing::TestWithParam<StreamCase> {};

// Encodes the whole sequence, passes it through one transcoder in coding order, then decodes
// source and output side by side with a decoder each. Keeping the order matters because inter
// frames depend on their predecessors. Agreement is checked after every frame, so drift shows at
// the frame where it starts.
TEST_P(TranscoderStream, DecodesToTheSourceCoefficientsOfTheKeptLevels) {
  const StreamCase c = GetParam();
  FrameHeader open = MakeHeader(c.w, c.h, c.levels, c.format, c.interlaced);
  Handle enc(DLL_OrvoCodecOpen(&open, 0));
  std::vector<Frame> frames;
  for (uint32_t i = 0; c.kinds[i]; ++i) {
    HostPicture pic(c.w, c.h, c.format, c.interlaced);
    // Frames 0 and 1 share seed 7, frames 2 and 3 seed 8: in "IPPI" the first P repeats its
    // predecessor's picture and the second brings a new one.
    FillRandom(pic, 7 + i / 2, 30);  // pairs of equal pictures give sparse change maps
    frames.push_back(EncodeFrame(enc.codec, open, pic, c.kinds[i] == 'I' ? ORVO_KIND_INTRA : ORVO_KIND_INTER));
    ASSERT_FALSE(frames.back().empty());
  }
  FrameHeader dsOpen = open;
  int32_t status = 0;
  Handle ds(DLL_OrvoCodecOpenDS(&dsOpen, c.drop, &status));
  ASSERT_NE(ds.codec, nullptr);
  // Taken from the transcoder because levels minus drop fails for the case with 5 levels and drop
  // 9, where one level remains.
  const uint32_t kept = orvo::HandleOf(ds.codec)->transcoder->keptLevels;
  std::vector<Frame> outs;
  for (const Frame& f : frames) {
    Frame o = f;
    int32_t r = DLL_OrvoCodecDownscale(ds.codec, o.data(), &status);
    ASSERT_GT(r, 0);
    o.resize(size_t(r));
    EXPECT_LE(o.size(), f.size());
    EXPECT_EQ(DLL_OrvoCodecTestCheckSum(o.data()), 1);
    outs.push_back(o);
  }
  PlaneDecoder sd(frames[0]), od(outs[0]);
  for (size_t i = 0; i < frames.size(); ++i) {
    SCOPED_TRACE(i);
    int32_t rs = 0, ro = 0;
    const uint8_t* sp = sd.Decode(frames[i], &rs);
    const uint8_t* op = od.Decode(outs[i], &ro);
    ASSERT_GT(rs, 0);
    ASSERT_GT(ro, 0) << DLL_OrvoCodecLastError(od.dec.codec);
    ExpectSameKeptCoefficients(sd.dec.context(), sp, od.dec.context(), op, kept);
  }
}

INSTANTIATE_TEST_SUITE_P(Streams, TranscoderStream,
                         testing::Values(StreamCase{64, 48, 3, 0x00, 1, false, "IPPI"},
                                         StreamCase{33, 17, 3, 0x10, 1, true, "IPP"},
                                         StreamCase{72, 40, 4, 0x50, 2, false, "IPIP"},
                                         StreamCase{48, 32, 2, 0x00, 0, false, "IP"},
                                         StreamCase{40, 40, 5, 0x10, 9, false, "IPP"}));

// Tries each cut from the bare 52-byte header up to the full frame in 4-byte steps. Picture a is
// always coded and transcoded first, so that an inter frame of b has its reference on both the
// source and the output side.
TEST(Transcoder, CutSourcesAtEveryWordDecodeLikeTheCutSource) {
  for (uint32_t kind : {ORVO_KIND_INTRA, ORVO_KIND_INTER}) {
    FrameHeader open = MakeHeader(40, 24, 3, 0x00);
    Handle enc(DLL_OrvoCodecOpen(&open, 0));
    HostPicture a(40, 24, 0x00), b(40, 24, 0x00);
    FillRandom(a, 3, 40);
    FillRandom(b, 4, 40);
    Frame ref = EncodeFrame(enc.codec, open, a);
    Frame full = EncodeFrame(enc.codec, open, b, kind);
    for (uint32_t size = 52; size <= full.size(); size += 4) {
      SCOPED_TRACE(testing::Message() << "kind " << kind << " size " << size);
      Frame cut = full;
      Handle any(DLL_OrvoCodecOpen(&open, 0));
      DLL_OrvoCodecTruncate(any.codec, cut.data(), size, 0);
      cut.resize(size);
      int32_t status = 0;
      Handle ds(DLL_OrvoCodecOpenDS(&open, 1, &status));
      // The reference goes through the same transcoder before the cut frame, and a new transcoder
      // per size keeps one cut from affecting the next.
      Frame refOut = ref;
      int32_t r = DLL_OrvoCodecDownscale(ds.codec, refOut.data(), &status);
      ASSERT_GT(r, 0);
      refOut.resize(size_t(r));
      Frame out = cut;
      r = DLL_OrvoCodecDownscale(ds.codec, out.data(), &status);
      ASSERT_GT(r, 0);
      out.resize(size_t(r));
      ASSERT_LE(out.size(), cut.size());
      ASSERT_EQ(DLL_OrvoCodecTestCheckSum(out.data()), 1);
      PlaneDecoder sd(ref), od(refOut);
      int32_t rs, ro;
      // These two decodes only set up the reference state; their results are overwritten by the
      // decodes of the cut frame.
      sd.Decode(ref, &rs);
      od.Decode(refOut, &ro);
      const uint8_t* sp = sd.Decode(cut, &rs);
      const uint8_t* op = od.Decode(out, &ro);
      ASSERT_GT(ro, 0);
      // Three levels less the one dropped leave 2 to compare.
      ExpectSameKeptCoefficients(sd.dec.context(), sp, od.dec.context(), op, 2);
    }
  }
}

// Payload bit k of a frame.
int Bit(const Frame& f, int64_t k) { return (f[52 + size_t(k / 8)] >> (7 - k % 8)) & 1; }

TEST(Transcoder, IntraOutputStartsWithTheSourceLowPassBitsAndEmptyPassesAreSixBits) {
  FrameHeader open = MakeHeader(64, 64, 3, 0x00);
  Handle enc(DLL_OrvoCodecOpen(&open, 0));
  HostPicture flat(64, 64, 0x00, false, 0, 200);  // flat: each detail pass is its six flag bits
  Frame src = EncodeFrame(enc.codec, open, flat);
  ASSERT_FALSE(src.empty());
  int32_t status = 0;
  Handle ds(DLL_OrvoCodecOpenDS(&open, 1, &status));
  Frame out = src;
  ASSERT_GT(DLL_OrvoCodecDownscale(ds.codec, out.data(), &status), 0);
  // The pass ranges read below are those left by the Downscale call just made, so they must be
  // read before this handle takes another frame.
  const orvo::Transcoder& t = *orvo::HandleOf(ds.codec)->transcoder;
  const orvo::CodecContext& v = ds.context();
  for (uint32_t j = 0; j < v.levels; ++j) {
    // Each range gives the first bit of a detail pass and the bit just past it, so the difference
    // is the pass length in bits.
    for (uint32_t p = 0; p < v.frame.tritPlaneCount; ++p)
      EXPECT_EQ(t.ranges[j].end[p] - t.ranges[j].start[p], 6) << j << " " << p;
  }
  // The eight LowPasses come first, unchanged.
  const int64_t llBits = t.ranges[0].start[v.frame.tritPlaneCount - 1];
  // The highest plane of level 0 is the first detail pass, so its start position equals the number
  // of low-pass bits before it.
  ASSERT_GT(llBits, 0);
  // Compared bit by bit because the low-pass part need not end on a byte boundary. Bits count from
  // the top of byte 52: k = 9 is bit 6 of byte 53.
  for (int64_t k = 0; k < llBits; ++k) ASSERT_EQ(Bit(out, k), Bit(src, k)) << k;
}

}  // namespace
