// Input row converters: the finest level reads the host's planes, turns each
// byte into a signed sample (b - 128) in the SampleBlock layout and lifts the
// five rows of a call vertically on the way; coarser levels lift the LL rows
// they pull from their finer neighbour.
#include "encoder/row_converters.h"

#include <cstddef>
#include <cstdint>

#include "encoder/lifting_kernels.h"
#include "encoder/row_positions.h"
#include "handle/level.h"

namespace orvo {

namespace {

inline int16_t Sample(uint8_t b) { return int16_t(int8_t(b ^ 0x80u)); }

enum class Layout { k422, k420, kGrey };

// Byte offsets of a line in the luma and the chroma planes.
struct LineAddressing {
  size_t q, u;
  bool interlaced;
  size_t Luma(uint32_t line) const {
    return interlaced ? 4 * q * (line & 1u) + 4 * u * (line >> 1) : 4 * q * size_t(line);
  }
  size_t Chroma(uint32_t line) const {
    return interlaced ? 2 * q * (line & 1u) + 2 * u * (line >> 1) : 2 * q * size_t(line);
  }
};

// Block i of one line: four luma bytes and two bytes of each chroma plane.
inline void LoadBlock(const uint8_t* y, const uint8_t* u, const uint8_t* v, uint32_t i, int16_t* lanes) {
  const uint8_t* yy = y + 4 * size_t(i);
  lanes[0] = Sample(yy[0]);
  lanes[1] = Sample(yy[1]);
  lanes[4] = Sample(yy[2]);
  lanes[5] = Sample(yy[3]);
  if (u) {
    const uint8_t* uu = u + 2 * size_t(i);
    const uint8_t* vv = v + 2 * size_t(i);
    lanes[2] = Sample(uu[0]);
    lanes[3] = Sample(vv[0]);
    lanes[6] = Sample(uu[1]);
    lanes[7] = Sample(vv[1]);
  } else {
    lanes[2] = lanes[3] = lanes[6] = lanes[7] = 0;
  }
}

template <Layout kLayout>
void ConvertHost(TCom3& level) {
  const TVideo& video = *level.owner;
  const int32_t a = level.rowCounter;
  const uint32_t n = level.Blocks();
  const uint32_t h = level.height;
  const bool interlaced = video.interlaced != 0;
  const LineAddressing at{size_t(level.pitch >> 2), size_t(level.pitch >> 1), interlaced};
  const uint8_t* planeY = video.picturePlanes[0];
  const uint8_t* planeU = kLayout == Layout::kGrey ? nullptr : video.picturePlanes[1];
  const uint8_t* planeV = kLayout == Layout::kGrey ? nullptr : video.picturePlanes[2];

  // The five input rows of the call. In 4:2:0 the chroma planes are not
  // lifted vertically: the rows carry luma only.
  const uint8_t* y[5];
  const uint8_t* u[5] = {};
  const uint8_t* v[5] = {};
  for (int r = 0; r < 5; ++r) {
    const uint32_t line = LineOfPosition(int64_t(4) * a - 2 + r, h, interlaced);
    y[r] = planeY + at.Luma(line);
    if (kLayout == Layout::k422) {
      u[r] = planeU + at.Chroma(line);
      v[r] = planeV + at.Chroma(line);
    }
  }
  // 4:2:0: the two low rows take chroma positions 2a-1 and 2a directly. A
  // picture of one line has no chroma lines; its chroma is taken as 0.
  const uint32_t chromaLines = h / 2;
  const uint8_t* lowU[2] = {};
  const uint8_t* lowV[2] = {};
  if (kLayout == Layout::k420 && chromaLines > 0) {
    for (int r = 0; r < 2; ++r) {
      const uint32_t line = ChromaLineOfPosition(int64_t(2) * a - 1 + r, chromaLines, interlaced);
      lowU[r] = planeU + at.Chroma(line);
      lowV[r] = planeV + at.Chroma(line);
    }
  }

  for (uint32_t i = 0; i < n; ++i) {
    int16_t x[5][kLanes];
    for (int r = 0; r < 5; ++r) LoadBlock(y[r], u[r], v[r], i, x[r]);
    int16_t* carry = level.RowBlock(i, 0);
    int16_t* out = level.RowBlock(i, 1);
    if (kLayout == Layout::k420) carry[2] = carry[3] = carry[6] = carry[7] = 0;
    LiftVerticalBlock(x[0], x[1], x[2], x[3], x[4], carry, out);
    if (kLayout == Layout::k420) {
      for (int r = 0; r < 2; ++r) {
        int16_t* low = out + 16 * r;  // vectors 1 and 3
        if (lowU[r]) {
          const uint8_t* uu = lowU[r] + 2 * size_t(i);
          const uint8_t* vv = lowV[r] + 2 * size_t(i);
          low[2] = Sample(uu[0]);
          low[3] = Sample(vv[0]);
          low[6] = Sample(uu[1]);
          low[7] = Sample(vv[1]);
        } else {
          low[2] = low[3] = low[6] = low[7] = 0;
        }
      }
    }
  }
}

}  // namespace

void ConvertPlanar422(TCom3& level) { ConvertHost<Layout::k422>(level); }
void ConvertPlanar420(TCom3& level) { ConvertHost<Layout::k420>(level); }
void ConvertGrey(TCom3& level) { ConvertHost<Layout::kGrey>(level); }

void ConvertFromLowRing(TCom3& level) {
  TCom3& finer = *level.next;
  finer.AdvanceTwoRowGroups();
  int16_t* rows[5];
  finer.GetLowRows(rows);
  const uint32_t n = level.Blocks();
  for (uint32_t i = 0; i < n; ++i) {
    const size_t at = 8 * size_t(i);
    LiftVerticalBlock(rows[0] + at, rows[1] + at, rows[2] + at, rows[3] + at, rows[4] + at, level.RowBlock(i, 0),
                      level.RowBlock(i, 1));
  }
}

}  // namespace orvo
