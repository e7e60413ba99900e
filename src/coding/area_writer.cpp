#include "coding/area_writer.h"

#include "coding/code_tables.h"
#include "common/bytes.h"

namespace orvo {

namespace {

constexpr uint32_t kAllMinusWord = 0xAAAAAAAAu;

inline AreaWrite WriteArea(BitWriter& w, const uint8_t* area, uint32_t plane, const AreaShape& shape) {
  const CodeTable* table = &kCodeTableB;
  uint32_t codedBits = 0;
  uint32_t zeroGroups = 0;
  uint32_t run = 0;
  const uint8_t* row = area + 4 * size_t(plane);
  for (uint32_t k = 0; k < shape.rowGroups; ++k, row += 32 * size_t(shape.tilesAcross)) {
    const uint8_t* mapRow = shape.map ? shape.map + shape.mapStride * k : nullptr;
    for (uint32_t t = 0; t < shape.tilesAcross; ++t) {
      if (mapRow && (mapRow[t] & shape.changedMask) == 0) continue;
      const uint32_t u = LoadLE32(row + 32 * size_t(t));
      if (u == 0) {
        ++run;
        continue;
      }
      if (run > 0) {
        if (PutRunCode(w, run)) return AreaWrite::kFull;
        run = 0;
        if (codedBits != 0) {
          table = ChooseTableA(codedBits, zeroGroups) ? &kCodeTableA : &kCodeTableB;
          codedBits = 0;
          zeroGroups = 0;
        }
      }
      if (u == kAllMinusWord) {
        if (w.Put(2, 32)) return AreaWrite::kFull;
        codedBits += 32;
        continue;
      }
      const uint32_t top = u >> 30;
      if (top == 3) return AreaWrite::kInvalid;
      const GroupCode hi = (*table)[(u >> 20) & 1023u];
      const GroupCode mid = (*table)[(u >> 10) & 1023u];
      const GroupCode lo = (*table)[u & 1023u];
      if (hi.length == 0 || mid.length == 0 || lo.length == 0) return AreaWrite::kInvalid;
      const int length = 2 + hi.length + mid.length + lo.length;
      uint32_t code = top ^ 3u;
      code = (code << hi.length) | hi.code;
      code = (code << mid.length) | mid.code;
      code = (code << lo.length) | lo.code;
      if (w.Put(code, length)) return AreaWrite::kFull;
      codedBits += uint32_t(length);
      zeroGroups += (((u >> 20) & 1023u) == 0) + (((u >> 10) & 1023u) == 0) + ((u & 1023u) == 0);
    }
  }
  if (run > 0 && PutRunCode(w, run)) return AreaWrite::kFull;
  return AreaWrite::kDone;
}

}  // namespace

AreaWrite WriteAreaCode(BitWriter& writer, const uint8_t* area, uint32_t plane, const AreaShape& shape) {
  // The writer in locals for the area: stores into the frame cannot then
  // make the compiler reload it for every code.
  BitWriter w = writer;
  const AreaWrite result = WriteArea(w, area, plane, shape);
  writer = w;
  return result;
}

}  // namespace orvo
