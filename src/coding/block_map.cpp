// Inter-frame block maps: one byte per tile and level telling whether the
// tile changed against the reference picture. The finest map is graded from
// the ReducedLuma of the current and the reference plane (encoder) or read
// from the payload (decoder); each coarser map is the 2x2 maximum of the
// finer one. The map of the finest coded level is sent as one bit and the
// Elias gamma codes of its runs.
#include <algorithm>
#include <bit>
#include <cstdlib>

#include "coding/area_writer.h"
#include "coding/bit_io.h"
#include "handle/level.h"

namespace orvo {

namespace {

constexpr uint32_t kMask = 0x7FFFFFFFu;
constexpr uint8_t kChanged = 0x7F;

// The change grade of one finest tile: its 4x4 ReducedLuma samples with a
// border of two on every side, compared sample by sample; bit s of the grade
// is set when some difference reaches 2^s.
uint8_t ChangeGrade(const uint8_t* current, const uint8_t* reference, size_t stride) {
  uint32_t any = 0;
  for (int r = 0; r < 8; ++r) {
    const uint8_t* c = current + stride * size_t(r);
    const uint8_t* f = reference + stride * size_t(r);
    for (int x = 0; x < 8; ++x) {
      const int d = std::clamp(int(int8_t(c[x])) - int(int8_t(f[x])), -128, 127);
      any |= uint32_t(std::min(std::abs(d), 127));
    }
  }
  return uint8_t((1u << std::bit_width(any)) - 1);
}

void GradeFinestMap(TCom3& level) {
  const TVideo& v = *level.owner;
  uint8_t* map = level.GetBlockMap();
  const size_t stride = level.ReducedLumaStride();
  const size_t mapStride = level.BlockMapStride();
  // Window of tile (k, t): rows 4k - 2 .. 4k + 5, columns 4t - 2 .. 4t + 5;
  // the margin, the spare bytes after each row and the guard rows read as 0.
  const uint8_t* current = level.ReducedLuma(v.currentPlane) - 2 * stride - 2;
  const uint8_t* reference = level.ReducedLuma(v.referencePlane) - 2 * stride - 2;
  for (uint32_t k = 0; k < level.RowGroups(); ++k)
    for (uint32_t t = 0; t < level.TilesAcross(); ++t) {
      const size_t offset = 4 * stride * k + 4 * size_t(t);
      map[mapStride * k + t] = ChangeGrade(current + offset, reference + offset, stride);
    }
}

// This level's map from the finer one: the maximum of each 2x2 group; the
// finer map's padding column and guard row supply zeros at odd edges.
void ReduceMap(TCom3& level, const uint8_t* finer, size_t finerStride) {
  uint8_t* map = level.GetBlockMap();
  const size_t stride = level.BlockMapStride();
  const uint32_t across = level.TilesAcross();
  const uint32_t rows = level.RowGroups();
  for (uint32_t k = 0; k < rows; ++k) {
    const uint8_t* a = finer + finerStride * (2 * size_t(k));
    const uint8_t* b = a + finerStride;
    uint8_t* out = map + stride * k;
    for (uint32_t t = 0; t < across; ++t)
      out[t] = std::max(std::max(a[2 * t], a[2 * t + 1]), std::max(b[2 * t], b[2 * t + 1]));
    if (across & 1u) out[across] = 0;
  }
  if (rows & 1u)
    for (size_t x = 0; x < stride; ++x) map[stride * rows + x] = 0;
}

}  // namespace

uint8_t* TCom3::BuildBlockMaps(bool encoding) {
  if (next) {
    const uint8_t* finer = next->BuildBlockMaps(encoding);
    ReduceMap(*this, finer, next->BlockMapStride());
  } else if (encoding) {
    GradeFinestMap(*this);
  }
  return GetBlockMap();
}

uint32_t TCom3::EncodeBlockMap() {
  if (levelDepth != 0 && next) return next->EncodeBlockMap();
  TVideo& v = *owner;
  if (v.bitPointer >= v.payloadEnd) return 0;
  const uint32_t start = v.wordSum;
  const uint8_t bit = uint8_t(1u << (v.changeShift < 7 ? v.changeShift : 7));
  const uint8_t* map = GetBlockMap();
  const size_t stride = BlockMapStride();
  const uint32_t across = TilesAcross();
  const uint32_t rows = RowGroups();
  bool value = false;
  uint32_t run = 0;
  bool full = false;
  for (uint32_t k = 0; k < rows && !full; ++k)
    for (uint32_t t = 0; t < across && !full; ++t) {
      const bool changed = (map[stride * k + t] & bit) != 0;
      if (k == 0 && t == 0) {
        value = changed;
        full = v.PutBits(changed ? 1u : 0u, 1);
        run = 1;
      } else if (changed == value) {
        ++run;
      } else {
        full = PutGammaCode(v, run);
        value = changed;
        run = 1;
      }
    }
  if (!full && run > 0) PutGammaCode(v, run);
  return (v.wordSum - start) & kMask;
}

uint32_t TCom3::DecodeBlockMap() {
  if (next) return next->DecodeBlockMap();
  TVideo& v = *owner;
  const uint32_t start = v.wordSum;
  uint8_t* map = GetBlockMap();
  const size_t stride = BlockMapStride();
  const uint32_t across = TilesAcross();
  const uint32_t rows = RowGroups();
  const bool first = (v.PeekWord() >> 31) != 0;
  if (v.SkipBits(1)) {
    bool value = !first;  // the first run toggles it to the first tile's value
    uint32_t pending = 0;
    for (uint32_t k = 0; k < rows; ++k) {
      for (uint32_t t = 0; t < across; ++t) {
        if (pending > 0) {
          --pending;
        } else {
          const uint32_t w = v.PeekWord();
          if (w == 0) {
            v.readEnded = true;  // no 1 bit within reach: the data has ended
            return (v.wordSum - start) & kMask;
          }
          const int m = std::countl_zero(w);
          uint32_t r = 0;
          if (m < 16) {
            r = w >> (31 - 2 * m);
            if (!v.SkipBits(2 * m + 1)) return (v.wordSum - start) & kMask;
          } else {
            if (!v.SkipBits(m)) return (v.wordSum - start) & kMask;
            r = v.PeekWord() >> (31 - m);
            if (!v.SkipBits(m + 1)) return (v.wordSum - start) & kMask;
          }
          value = !value;
          pending = r - 1;
        }
        map[stride * k + t] = value ? kChanged : 0;
      }
    }
  }
  return (v.wordSum - start) & kMask;
}

}  // namespace orvo
