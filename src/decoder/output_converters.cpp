// Output converters of the inverse transform. Each runs the vertical inverse
// step over the level row and then disposes of the four rebuilt rows
// 4c-2 .. 4c+1 (c the level's row counter): into the finer level's LowRing,
// or into the host picture as bytes. Only rows 0 .. h-1 of the output level
// reach the host, so no line outside the picture is ever written.
//
// Host lines, with q = P >> 2 and u = P >> 1 for the pitch P: progressive
// luma line L at 4q * L, chroma line L at 2q * L; interlaced luma line L at
// 4q * (L mod 2) + 4u * (L div 2), chroma at 2q * (L mod 2) + 2u * (L div 2).
// Interlaced rows are numbered field by field: the first ceil(h / 2) rows
// are the even lines, the rest the odd lines.
#include "decoder/output_converters.h"

#include "decoder/vertical_step.h"
#include "handle/level.h"

namespace orvo {

namespace {

size_t LumaLineOffset(const TCom3& level, uint32_t line) {
  const size_t q = level.pitch >> 2, u = level.pitch >> 1;
  return level.owner->interlaced ? 4 * q * (line & 1) + 4 * u * (line >> 1) : 4 * q * line;
}

size_t ChromaLineOffset(const TCom3& level, uint32_t line) {
  const size_t q = level.pitch >> 2, u = level.pitch >> 1;
  return level.owner->interlaced ? 2 * q * (line & 1) + 2 * u * (line >> 1) : 2 * q * line;
}

// Position p of a sequence of `count` rows to its line.
uint32_t LineOfPosition(bool interlaced, uint32_t p, uint32_t count) {
  if (!interlaced) return p;
  const uint32_t firstField = (count + 1) / 2;
  return p < firstField ? 2 * p : 2 * (p - firstField) + 1;
}

// Which of the call's four rows reach the host, and at which luma line.
struct CallLines {
  uint8_t* luma[4] = {};
  uint8_t* u[4] = {};
  uint8_t* v[4] = {};
};

enum class Chroma { kNone, kEveryRow, kEvenRows };

CallLines HostLines(const TCom3& level, Chroma chroma) {
  CallLines lines;
  const TVideo& owner = *level.owner;
  const bool interlaced = owner.interlaced != 0;
  const int64_t h = level.height;
  const int64_t first = 4 * int64_t(level.rowCounter) - 2;
  for (int i = 0; i < 4; ++i) {
    const int64_t r = first + i;
    if (r < 0 || r >= h) continue;
    lines.luma[i] = owner.picturePlanes[0] + LumaLineOffset(level, LineOfPosition(interlaced, uint32_t(r), uint32_t(h)));
    int64_t chromaLine = -1;
    if (chroma == Chroma::kEveryRow) {
      chromaLine = LineOfPosition(interlaced, uint32_t(r), uint32_t(h));
    } else if (chroma == Chroma::kEvenRows && (r & 1) == 0 && r / 2 < h / 2) {
      // Row 2i carries chroma position i of h / 2 chroma lines.
      chromaLine = LineOfPosition(interlaced, uint32_t(r / 2), uint32_t(h / 2));
    }
    if (chromaLine >= 0) {
      const size_t off = ChromaLineOffset(level, uint32_t(chromaLine));
      lines.u[i] = owner.picturePlanes[1] + off;
      lines.v[i] = owner.picturePlanes[2] + off;
    }
  }
  return lines;
}

// Vertical step over the level row and the byte output of the rows that
// reach the host. Block b: luma lanes 0, 1, 4, 5 to bytes 4b .. 4b+3 of the
// luma line; U lanes 2, 6 and V lanes 3, 7 to bytes 2b, 2b+1 of their lines.
void WriteHost(TCom3& level, Chroma chroma) {
  const CallLines lines = HostLines(level, chroma);
  const uint32_t n = level.Blocks();
  int16_t rows[4][8];
  for (uint32_t b = 0; b < n; ++b) {
    VerticalStep(level.RowBlock(b, 0), rows);
    for (int i = 0; i < 4; ++i) {
      const int16_t* s = rows[i];
      if (uint8_t* y = lines.luma[i]) {
        uint8_t* p = y + 4 * size_t(b);
        p[0] = SampleByte(s[0]);
        p[1] = SampleByte(s[1]);
        p[2] = SampleByte(s[4]);
        p[3] = SampleByte(s[5]);
      }
      if (uint8_t* u = lines.u[i]) {
        u[2 * size_t(b)] = SampleByte(s[2]);
        u[2 * size_t(b) + 1] = SampleByte(s[6]);
        uint8_t* v = lines.v[i];
        v[2 * size_t(b)] = SampleByte(s[3]);
        v[2 * size_t(b) + 1] = SampleByte(s[7]);
      }
    }
  }
}

}  // namespace

// A block of this level is, lane for lane, the LL values of two blocks of
// the finer level (Y(2b'), Y(2b'+1), U(b'), V(b') for b' = 2b and 2b+1), so
// it is stored unchanged at values 8b .. 8b+7 of the target ring row. Rows
// the finer level does not keep have a null target and are dropped.
void PassToFinerLevel(TCom3& level) {
  TCom3* finer = level.next;
  const uint32_t n = level.Blocks();
  int16_t rows[4][8];
  if (!finer) {
    for (uint32_t b = 0; b < n; ++b) VerticalStep(level.RowBlock(b, 0), rows);
    return;
  }
  int16_t* targets[4];
  finer->GetLowRowTargets(targets);
  for (uint32_t b = 0; b < n; ++b) {
    VerticalStep(level.RowBlock(b, 0), rows);
    for (int i = 0; i < 4; ++i)
      if (targets[i])
        for (int l = 0; l < 8; ++l) targets[i][8 * size_t(b) + l] = rows[i][l];
  }
  finer->TakeLowRows();
}

void OutputPlanar422(TCom3& level) { WriteHost(level, Chroma::kEveryRow); }
void OutputPlanar420(TCom3& level) { WriteHost(level, Chroma::kEvenRows); }
void OutputGrey(TCom3& level) { WriteHost(level, Chroma::kNone); }

}  // namespace orvo
