// SPDX-License-Identifier: BSD-2-Clause
// The streaming forward transform against a whole-array model: textbook 2-D
// 5/3 lifting of every level on full arrays (whole-sample symmetric
// extension at both ends, horizontally at the padded width 8 * ceil(w / 8)),
// compared with the coefficients read back from the packed trit planes.
//
// Rows compared: on the finest level, and on every coarser level whose
// input is complete and whose height is a multiple of four, every row of the
// level's real size. A coarser level of another height extends its bottom
// with rows the finer level computed past its own size, so there only the
// rows whose lifting reads no input row at or past the last valid one are
// compared (low and high row j with 2j + 2 < valid rows), and the next
// coarser level's valid input shrinks to those LL rows.
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "api/handle.h"
#include "common/bytes.h"
#include "dsp/kernels.h"
#include "encoder/forward_transform.h"
#include "orvo/orvo.h"
#include "support/test_frames.h"

namespace {

using orvo_test::HostPicture;
using orvo_test::MakeHeader;

// ---- The model ------------------------------------------------------------

struct Array2 {
  uint32_t rows = 0, cols = 0;
  std::vector<int16_t> v;
  Array2() = default;
  Array2(uint32_t r, uint32_t c) : rows(r), cols(c), v(size_t(r) * c, 0) {}
  int16_t& at(uint32_t r, uint32_t c) { return v[size_t(r) * cols + c]; }
  int16_t at(uint32_t r, uint32_t c) const { return v[size_t(r) * cols + c]; }
};

// Whole-sample symmetric extension, reflected as often as needed.
int64_t Mirror(int64_t p, int64_t n) {
  if (n == 1) return 0;
  while (p < 0 || p >= n) p = p < 0 ? -p : 2 * (n - 1) - p;
  return p;
}

int16_t W16(int v) { return int16_t(uint16_t(v)); }

// Textbook 1-D 5/3 lifting on the extended sequence.
void Lift1D(const std::vector<int16_t>& x, std::vector<int16_t>& low, std::vector<int16_t>& high) {
  const int64_t n = int64_t(x.size());
  auto X = [&](int64_t p) { return int(x[size_t(Mirror(p, n))]); };
  auto d = [&](int64_t j) { return int(W16(X(2 * j + 1) - (W16(X(2 * j) + X(2 * j + 2)) >> 1))); };
  low.assign(size_t((n + 1) / 2), 0);
  high.assign(size_t(n / 2), 0);
  for (int64_t j = 0; j < n / 2; ++j) high[size_t(j)] = W16(d(j));
  for (int64_t j = 0; j < (n + 1) / 2; ++j) low[size_t(j)] = W16(X(2 * j) + (W16(d(j - 1) + d(j) + 2) >> 2));
}

struct Bands {
  Array2 ll, hl, lh, hh;
};

// One component of one level. verticalLow, when given, replaces the vertical
// stage: those rows are the low band and the high band is zero.
Bands TransformComponent(const Array2& in, const Array2* verticalLow) {
  Array2 lo, hi;
  if (verticalLow) {
    lo = *verticalLow;
    hi = Array2(in.rows / 2, in.cols);
  } else {
    lo = Array2((in.rows + 1) / 2, in.cols);
    hi = Array2(in.rows / 2, in.cols);
    std::vector<int16_t> col(in.rows), l, h;
    for (uint32_t c = 0; c < in.cols; ++c) {
      for (uint32_t r = 0; r < in.rows; ++r) col[r] = in.at(r, c);
      Lift1D(col, l, h);
      for (uint32_t r = 0; r < lo.rows; ++r) lo.at(r, c) = l[r];
      for (uint32_t r = 0; r < hi.rows; ++r) hi.at(r, c) = h[r];
    }
  }
  Bands b{Array2(lo.rows, in.cols / 2), Array2(lo.rows, in.cols / 2), Array2(hi.rows, in.cols / 2),
          Array2(hi.rows, in.cols / 2)};
  auto horizontal = [&](const Array2& src, Array2& low, Array2& high) {
    std::vector<int16_t> row(src.cols), l, h;
    for (uint32_t r = 0; r < src.rows; ++r) {
      for (uint32_t c = 0; c < src.cols; ++c) row[c] = src.at(r, c);
      Lift1D(row, l, h);
      for (uint32_t c = 0; c < low.cols; ++c) low.at(r, c) = l[c];
      for (uint32_t c = 0; c < high.cols; ++c) high.at(r, c) = h[c];
    }
  };
  horizontal(lo, b.ll, b.hl);
  horizontal(hi, b.lh, b.hh);
  return b;
}

uint32_t Blocks(uint32_t w) { return 2 * ((w + 7) / 8); }

// Levels finest first: bands[level][component].
std::vector<std::array<Bands, 3>> ModelTransform(const HostPicture& pic, uint32_t levels) {
  const uint32_t h = pic.height;
  const bool hasChroma = !(pic.format & 0x20u);
  const bool is420 = (pic.format & 0x70u) == 0x10u;
  auto position = [&](uint32_t p, uint32_t n) {  // position sequence -> line
    if (!pic.interlaced) return p;
    const uint32_t evens = (n + 1) / 2;
    return p < evens ? 2 * p : 2 * (p - evens) + 1;
  };
  auto sample = [](uint8_t b) { return int16_t(int(b) - 128); };
  uint32_t n = Blocks(pic.width);
  std::array<Array2, 3> in{Array2(h, 4 * n), Array2(h, 2 * n), Array2(h, 2 * n)};
  for (uint32_t p = 0; p < h; ++p) {
    const uint32_t line = position(p, h);
    for (uint32_t c = 0; c < 4 * n; ++c) in[0].at(p, c) = sample(pic.y[pic.LumaLine(line) + c]);
    if (hasChroma && !is420)
      for (uint32_t c = 0; c < 2 * n; ++c) {
        in[1].at(p, c) = sample(pic.u[pic.ChromaLine(line) + c]);
        in[2].at(p, c) = sample(pic.v[pic.ChromaLine(line) + c]);
      }
  }
  // 4:2:0: vertical low row j takes chroma position j, clamped.
  std::array<Array2, 2> chromaLow{Array2((h + 1) / 2, 2 * n), Array2((h + 1) / 2, 2 * n)};
  const uint32_t hc = h / 2;
  if (is420 && hc > 0)
    for (uint32_t j = 0; j < chromaLow[0].rows; ++j) {
      const uint32_t line = position(std::min(j, hc - 1), hc);
      for (uint32_t c = 0; c < 2 * n; ++c) {
        chromaLow[0].at(j, c) = sample(pic.u[pic.ChromaLine(line) + c]);
        chromaLow[1].at(j, c) = sample(pic.v[pic.ChromaLine(line) + c]);
      }
    }

  std::vector<std::array<Bands, 3>> out;
  uint32_t w = pic.width, height = h;
  for (uint32_t level = 0; level < levels; ++level) {
    std::array<Bands, 3> b;
    for (int comp = 0; comp < 3; ++comp) {
      const Array2* vlow = (level == 0 && is420 && comp > 0) ? &chromaLow[size_t(comp - 1)] : nullptr;
      b[size_t(comp)] = TransformComponent(in[size_t(comp)], vlow);
    }
    out.push_back(b);
    // The next level's input: the LL rows, zero past the written width.
    w = (w + 1) / 2;
    height = (height + 1) / 2;
    n = Blocks(w);
    for (int comp = 0; comp < 3; ++comp) {
      const Array2& ll = b[size_t(comp)].ll;
      Array2 next(height, comp == 0 ? 4 * n : 2 * n);
      for (uint32_t r = 0; r < height; ++r)
        for (uint32_t c = 0; c < ll.cols && c < next.cols; ++c) next.at(r, c) = ll.at(r, c);
      in[size_t(comp)] = next;
    }
  }
  return out;
}

// ---- Reading packed coefficients ------------------------------------------

// Coefficient (row, col) of component comp (0 Y, 1 U, 2 V) from the tiles of
// an area; ok is cleared on a code 11 or, when shifted, a trit in plane 0.
int ReadCoefficient(const uint8_t* area, uint32_t n, uint32_t row, uint32_t col, int comp, bool shifted, bool& ok) {
  const uint32_t second = row & 1u, lowerWord = (row & 3u) >= 2 ? 1 : 0;
  uint32_t tile, field;
  if (comp == 0) {
    tile = col / 4;
    const uint32_t cc = col % 4;
    field = (cc >= 2 ? 4 : 0) + 2 * second + (cc & 1u);
  } else {
    tile = col / 2;
    field = 4 * (col % 2) + 2 * second + (comp == 2 ? 1 : 0);
  }
  const uint8_t* t = area + 16 * size_t(n) * (row / 4) + 32 * size_t(tile);
  int value = 0, weight = 1;
  for (int p = 0; p < 8; ++p, weight *= 3) {
    const uint32_t f = (orvo::LoadLE16(t + 4 * p + 2 * lowerWord) >> (2 * field)) & 3u;
    if (f == 3) ok = false;
    value += (f == 1 ? 1 : f == 2 ? -1 : 0) * weight;
  }
  if (shifted) {
    if (value % 3 != 0) ok = false;
    value /= 3;
  }
  return value;
}

struct Case {
  uint32_t format;
  bool interlaced;
  uint32_t levels, width, height, pitch;
};

std::string Describe(const Case& c) {
  std::ostringstream s;
  s << "format 0x" << std::hex << c.format << std::dec << (c.interlaced ? " interlaced" : " progressive") << " "
    << c.width << "x" << c.height << " pitch " << c.pitch << " levels " << c.levels;
  return s.str();
}

// Compares one picture; returns a description of the first mismatch or "".
std::string Compare(orvo::CodecContext& v, const HostPicture& pic, const Case& c) {
  const auto model = ModelTransform(pic, v.levels);
  std::vector<orvo::Level*> levels;  // finest first
  for (uint32_t i = 0; i < v.levels; ++i) levels.insert(levels.begin(), &v.level[i]);
  uint8_t* plane = v.frame.currentPlane;
  uint32_t valid = c.height;  // input rows of the level known to match the model
  bool exact = true;
  for (uint32_t d = 0; d < levels.size(); ++d) {
    orvo::Level& level = *levels[d];
    const uint32_t H = level.height;
    if (d > 0) exact = exact && valid == H && H % 4 == 0;
    const uint32_t usable = std::min(valid, H);
    const uint32_t safe = exact ? ~0u : (usable >= 1 ? (usable - 1) / 2 : 0);
    const uint32_t n = level.Blocks();
    const bool shifted = d == 0 && levels.size() > 1;
    struct Band {
      const char* name;
      int band;  // 0 HL, 1 LH, 2 HH, 3 LL
    };
    for (const Band& band : {Band{"HL", 0}, Band{"LH", 1}, Band{"HH", 2}, Band{"LL", 3}}) {
      if (band.band == 3 && level.index != 0) continue;
      for (int comp = 0; comp < 3; ++comp) {
        const Bands& m = model[d][size_t(comp)];
        const Array2& ref = band.band == 0 ? m.hl : band.band == 1 ? m.lh : band.band == 2 ? m.hh : m.ll;
        const uint8_t* area =
            band.band == 3 ? level.LowArea(plane, comp == 0 ? 0 : 1)
                           : level.DetailArea(plane, uint32_t(band.band) + (comp == 0 ? 0 : 3));
        const uint32_t rows = std::min(ref.rows, safe);
        for (uint32_t r = 0; r < rows; ++r)
          for (uint32_t col = 0; col < ref.cols; ++col) {
            bool ok = true;
            const int got = ReadCoefficient(area, n, r, col, comp, shifted && band.band != 3, ok);
            if (!ok || got != ref.at(r, col)) {
              std::ostringstream s;
              s << Describe(c) << ": depth " << d << " " << band.name << " comp " << comp << " row " << r
                << " col " << col << ": packed " << got << (ok ? "" : " (bad code)") << ", model "
                << ref.at(r, col);
              return s.str();
            }
          }
      }
    }
    valid = exact ? (H + 1) / 2 : std::min(safe, (H + 1) / 2);
  }
  return "";
}

class StreamingTransform : public ::testing::TestWithParam<uint32_t> {};

// Every format, both line orders, 1 to 7 levels, heights 1 to 40. Each case
// transforms two pictures in the same handle and checks the second, so left
// over ring and staging contents of the first cannot reach real coefficients.
TEST_P(StreamingTransform, MatchesWholeArrayModel) {
  const uint32_t format = GetParam();
  struct Width {
    uint32_t width, pitch;
  };
  const Width widths[] = {{8, 0}, {20, 0}, {33, 53}, {36, 0}, {64, 70}};
  int failures = 0;
  for (bool interlaced : {false, true})
    for (uint32_t levels = 1; levels <= 7; ++levels)
      for (uint32_t height = 1; height <= 40; ++height)
        for (const Width& w : widths) {
          const Case c{format, interlaced, levels, w.width, height, w.pitch};
          FrameHeader open = MakeHeader(w.width, height, levels, format, interlaced);
          OrvoCodec* codec = DLL_OrvoCodecOpen(&open, w.pitch);
          ASSERT_NE(codec, nullptr) << Describe(c);
          orvo::CodecContext& v = orvo::ContextOf(codec);
          HostPicture first(w.width, height, format, interlaced, w.pitch, 200);
          orvo_test::FillRandom(first, height * 131 + levels);
          orvo::TransformPicture(v, first.Desc());
          HostPicture pic(w.width, height, format, interlaced, w.pitch, 77);
          orvo_test::FillRandom(pic, height * 7 + levels * 1000 + w.width);
          orvo::TransformPicture(v, pic.Desc());
          const std::string mismatch = Compare(v, pic, c);
          DLL_OrvoCodecClose(codec);
          if (!mismatch.empty()) {
            ADD_FAILURE() << mismatch;
            if (++failures >= 5) return;
          }
        }
}

INSTANTIATE_TEST_SUITE_P(Formats, StreamingTransform, ::testing::Values(0x00u, 0x10u, 0x20u),
                         [](const auto& info) {
                           return info.param == 0x00u ? std::string("Planar422")
                                  : info.param == 0x10u ? std::string("Planar420")
                                                        : std::string("Grey");
                         });

}  // namespace

namespace {

// Coarse levels can hold values whose lifting sums pass 16 bits: each sum
// wraps before it is shifted, the same as the inverse transform does. Every
// CPU level's lifting kernels are checked against the portable ones by
// test_kernels; these cases pin the portable ones to the rule.
TEST(LiftingKernels, SumsWrapBeforeTheShift) {
  const orvo::dsp::Kernels& k = orvo::dsp::KernelsFor(orvo::dsp::CpuLevel::kPortable);
  struct Case {
    int16_t a, b, c;  // even, odd, next even (vertically: rows 4a-2 .. 4a)
  };
  const Case cases[] = {{20000, 0, 20000}, {-20000, 5, -20000}, {32767, -32768, 1}, {-300, 40, 500}};
  for (const Case& t : cases) {
    SCOPED_TRACE(testing::Message() << t.a << " " << t.b << " " << t.c);
    const int16_t d = W16(t.b - (W16(t.a + t.c) >> 1));
    // One block of five rows a, b, c, b, a with the carried row d.
    int16_t x[5][8], rows[5][8];
    for (int l = 0; l < 8; ++l) {
      x[0][l] = t.a, x[1][l] = t.b, x[2][l] = t.c, x[3][l] = t.b, x[4][l] = t.a, rows[0][l] = d;
    }
    const int16_t* const in[5] = {x[0], x[1], x[2], x[3], x[4]};
    int16_t* const out[5] = {rows[0], rows[1], rows[2], rows[3], rows[4]};
    k.liftVertical(in, out, 1);
    EXPECT_EQ(rows[orvo::dsp::kHigh0][0], d);
    EXPECT_EQ(rows[orvo::dsp::kLow0][0], W16(t.a + (W16(2 * d + 2) >> 2)));
    // Horizontally: a row of one block, whose luma pairs are (a, b) and
    // (c, b), the next even sample mirrored; its low half lands in the ring.
    int16_t block[8] = {t.a, t.b, t.a, t.a, t.c, t.b, t.b, t.b};
    const int16_t* const four[4] = {block, block, block, block};
    int16_t kept[4] = {}, staging[24], ring[4];
    k.liftHorizontal(four, kept, staging, nullptr, ring, 1);
    EXPECT_EQ(kept[0], d);
    EXPECT_EQ(ring[0], W16(t.a + (W16(2 * d + 2) >> 2)));
  }
}

}  // namespace
