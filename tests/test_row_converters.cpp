// SPDX-License-Identifier: BSD-2-Clause
// The finest level's row converters: line order of the position sequence,
// the SampleBlock lanes, the 4:2:0 chroma positions, the columns read past
// the width, and that no line outside the picture is ever read.
#include <gtest/gtest.h>

#include <array>
#include <vector>

#include "api/handle.h"
#include "encoder/forward_transform.h"
#include "orvo/orvo.h"
#include "support/test_frames.h"

namespace {

using orvo_test::HostPicture;
using orvo_test::MakeHeader;

struct Session {
  OrvoCodec* codec;
  Session(uint32_t w, uint32_t h, uint32_t format, bool interlaced, uint32_t levels = 1) {
    FrameHeader open = MakeHeader(w, h, levels, format, interlaced);
    codec = DLL_OrvoCodecOpen(&open, 0);
  }
  ~Session() { DLL_OrvoCodecClose(codec); }
  orvo::Level& finest() { return orvo::ContextOf(codec).Finest(); }
  // Runs the finest level's input conversion of call a on the picture.
  void Convert(HostPicture& pic, int32_t a) {
    orvo::ForwardTransform(orvo::ContextOf(codec), pic.Desc()).ConvertFinest(a);
  }
};

// Lane values of block b of working row `row`.
const int16_t* Block(const orvo::Level& l, uint32_t b, uint32_t row) { return l.WorkingRow(row) + 8 * size_t(b); }

std::array<uint32_t, 5> LinesOfCall(int32_t a, uint32_t h, bool interlaced) {
  std::array<uint32_t, 5> lines{};
  for (int r = 0; r < 5; ++r) lines[size_t(r)] = orvo::InputLineOfPosition(4 * a - 2 + r, h, interlaced);
  return lines;
}

TEST(RowPositions, InterlacedCallsReadEvenFieldThenOddField) {
  using L = std::array<uint32_t, 5>;
  const std::vector<L> sixteen = {{4, 2, 0, 2, 4}, {4, 6, 8, 10, 12}, {12, 14, 1, 3, 5}, {5, 7, 9, 11, 13},
                                  {13, 15, 13, 11, 9}};
  for (int32_t a = 0; a < 5; ++a) EXPECT_EQ(LinesOfCall(a, 16, true), sixteen[size_t(a)]) << "call " << a;
  const std::vector<L> eighteen = {{4, 2, 0, 2, 4},    {4, 6, 8, 10, 12}, {12, 14, 16, 1, 3},
                                   {3, 5, 7, 9, 11},   {11, 13, 15, 17, 15}};
  for (int32_t a = 0; a < 5; ++a) EXPECT_EQ(LinesOfCall(a, 18, true), eighteen[size_t(a)]) << "call " << a;
  // Progressive 18 lines: the further call lies wholly past the end.
  EXPECT_EQ(LinesOfCall(4, 18, false), (L{14, 15, 16, 17, 16}));
  EXPECT_EQ(LinesOfCall(5, 18, false), (L{16, 15, 14, 13, 12}));
  // Heights below four reflect more than once; one line is always line 0.
  EXPECT_EQ(LinesOfCall(1, 2, false), (L{0, 1, 0, 1, 0}));
  EXPECT_EQ(LinesOfCall(1, 3, false), (L{2, 1, 0, 1, 2}));
  EXPECT_EQ(LinesOfCall(2, 1, true), (L{0, 0, 0, 0, 0}));
}

// A 32-pixel 4:2:2 line repeated on every line: highs are 0 and every low
// row (but the first of call 0, which depends on the carry) is the line.
TEST(RowConverters, Planar422LanesOfARepeatedLine) {
  Session s(32, 16, ORVO_FORMAT_422, false);
  HostPicture pic(32, 16, ORVO_FORMAT_422);
  for (uint32_t l = 0; l < 16; ++l) {
    for (uint32_t x = 0; x < 32; ++x) pic.Y(x, l) = uint8_t(128 + x);
    for (uint32_t x = 0; x < 16; ++x) {
      pic.U(x, l) = uint8_t(192 + x);
      pic.V(x, l) = uint8_t(64 - x);
    }
  }
  const std::array<int16_t, 8> block0 = {0, 1, 64, -64, 2, 3, 65, -65};
  for (int32_t a = 0; a <= 4; ++a) {
    s.Convert(pic, a);
    const orvo::Level& l = s.finest();
    for (uint32_t vec = 1; vec <= 4; ++vec) {
      if (a == 0 && vec == 1) continue;
      std::array<int16_t, 8> got;
      std::copy_n(Block(l, 0, vec), 8, got.begin());
      EXPECT_EQ(got, (vec % 2 ? block0 : std::array<int16_t, 8>{})) << "call " << a << " vector " << vec;
    }
    // Block 7: luma 28..31, chroma 14 and 15.
    EXPECT_EQ(Block(l, 7, 3)[0], 28);
    EXPECT_EQ(Block(l, 7, 3)[7], -64 - 15);
  }
}

// The chroma positions of the two low rows of each 4:2:0 call.
TEST(RowConverters, Planar420ChromaLinesPerCall) {
  struct Expect {
    uint32_t height;
    bool interlaced;
    std::vector<std::pair<uint32_t, uint32_t>> lines;
  };
  const std::vector<Expect> cases = {
      {16, false, {{0, 0}, {1, 2}, {3, 4}, {5, 6}, {7, 7}}},
      {16, true, {{0, 0}, {2, 4}, {6, 1}, {3, 5}, {7, 7}}},
      // Six chroma lines: the even field holds ceil(6 / 2) = 3 of them.
      {13, true, {{0, 0}, {2, 4}, {1, 3}, {5, 5}}},
  };
  for (const Expect& c : cases) {
    Session s(16, c.height, ORVO_FORMAT_420, c.interlaced);
    HostPicture pic(16, c.height, ORVO_FORMAT_420, c.interlaced);
    orvo_test::FillRandom(pic, 3);
    for (uint32_t l = 0; l < c.height / 2; ++l)
      for (uint32_t x = 0; x < 8; ++x) {
        pic.U(x, l) = uint8_t(128 + 10 * l);
        pic.V(x, l) = uint8_t(128 - 10 * l);
      }
    for (int32_t a = 0; a < int32_t(c.lines.size()); ++a) {
      s.Convert(pic, a);
      const orvo::Level& l = s.finest();
      const int16_t first = Block(l, 1, 1)[6], second = Block(l, 1, 3)[2];
      EXPECT_EQ(first, int16_t(10 * c.lines[size_t(a)].first)) << c.height << (c.interlaced ? "i" : "p") << " call " << a;
      EXPECT_EQ(second, int16_t(10 * c.lines[size_t(a)].second)) << c.height << (c.interlaced ? "i" : "p") << " call " << a;
      EXPECT_EQ(Block(l, 1, 3)[3], int16_t(-10 * int(c.lines[size_t(a)].second)));
      for (uint32_t vec : {2u, 4u})
        for (int lane : {2, 3, 6, 7}) EXPECT_EQ(Block(l, 1, vec)[lane], 0) << "vertical chroma high";
      for (int lane : {2, 3, 6, 7}) EXPECT_EQ(Block(l, 1, 0)[lane], 0) << "carried chroma";
    }
  }
}

// Width 20: 24 luma bytes and 12 bytes per chroma plane enter every row.
TEST(RowConverters, ReadsThePaddedWidth) {
  Session s(20, 8, ORVO_FORMAT_422, false);
  HostPicture pic(20, 8, ORVO_FORMAT_422, false, 0, 128);
  for (uint32_t l = 0; l < 8; ++l) {
    for (uint32_t x = 20; x < 32; ++x) pic.Y(x, l) = uint8_t(100 + x);
    for (uint32_t x = 10; x < 16; ++x) {
      pic.U(x, l) = uint8_t(100 + x);
      pic.V(x, l) = uint8_t(50 + x);
    }
  }
  s.Convert(pic, 1);
  const orvo::Level& l = s.finest();
  ASSERT_EQ(l.Blocks(), 6u);
  const int16_t* b5 = Block(l, 5, 1);
  EXPECT_EQ(b5[0], 20 - 28);
  EXPECT_EQ(b5[5], 23 - 28);
  EXPECT_EQ(b5[2], 10 - 28);
  EXPECT_EQ(b5[7], 11 - 78);
}

// Lines inside the picture are constant, every byte outside is far off: any
// read outside the picture would show in the outputs of some call.
TEST(RowConverters, NeverReadsALineOutsideThePicture) {
  for (uint32_t format : {ORVO_FORMAT_422, ORVO_FORMAT_420, ORVO_FORMAT_GREY})
    for (bool interlaced : {false, true})
      for (uint32_t h = 1; h <= 9; ++h) {
        Session s(16, h, format, interlaced);
        HostPicture pic(16, h, format, interlaced, 0, 0);
        for (uint32_t l = 0; l < h; ++l)
          for (uint32_t x = 0; x < pic.pitch; ++x) pic.y[pic.LumaLine(l) + x] = 200;
        for (uint32_t l = 0; l < pic.ChromaHeight(); ++l)
          for (uint32_t x = 0; x < pic.pitch / 2; ++x) pic.u[pic.ChromaLine(l) + x] = pic.v[pic.ChromaLine(l) + x] = 60;
        const bool chroma = !(format & 0x20u) && pic.ChromaHeight() > 0;
        for (int32_t a = 0; a <= int32_t(h / 4) + 2; ++a) {
          s.Convert(pic, a);
          const orvo::Level& l = s.finest();
          for (uint32_t b = 0; b < l.Blocks(); ++b)
            for (uint32_t vec = (a == 0 ? 2 : 1); vec <= 4; ++vec)
              for (int lane = 0; lane < 8; ++lane) {
                const bool isChroma = lane == 2 || lane == 3 || lane == 6 || lane == 7;
                const int16_t want = vec % 2 == 0 ? 0 : isChroma ? (chroma ? -68 : 0) : 72;
                ASSERT_EQ(Block(l, b, vec)[lane], want)
                    << "format " << format << (interlaced ? " interlaced" : "") << " height " << h << " call " << a;
              }
        }
      }
}

}  // namespace
