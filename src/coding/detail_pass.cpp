// DetailPass coding: for one step i, every level codes its detail trit plane
// levelIndex + i (when the frame has it) with six flag bits and the AreaCode
// of each present category, then hands the step on to the finer level.
#include <cstring>

#include "coding/area_writer.h"
#include "coding/bit_io.h"
#include "coding/pass_reader.h"
#include "handle/level.h"

namespace orvo {

namespace {
constexpr uint32_t kMask = 0x7FFFFFFFu;
}

uint32_t TCom3::EncodeDetailPass(int32_t i) {
  TVideo& v = *owner;
  const uint32_t start = v.wordSum;
  const int64_t p = int64_t(levelIndex) + i;
  if (p >= 0 && p < int64_t(v.tritPlaneCount)) {
    if (v.bitPointer >= v.payloadEnd) return 0;
    if (v.bitPointer < v.budgetEnd) {
      // Only eight trit planes exist in a tile; higher ones are empty.
      const uint32_t flags = p < 8 ? planeCategories[p] & 63u : 0u;
      AreaShape shape{TilesAcross(), RowGroups(), nullptr, 0, 0};
      if (v.interMode != 0) {
        shape.map = GetBlockMap();
        shape.mapStride = BlockMapStride();
        shape.changedMask = uint8_t(1u << (v.changeShift < 7 ? v.changeShift : 7));
      }
      if (!v.PutBits(flags, 6)) {
        for (uint32_t j = 0; j < 6; ++j) {
          if (v.bitPointer >= v.budgetEnd) break;
          if (((flags >> j) & 1u) &&
              WriteAreaCode(v, DetailArea(v.currentPlane, j), uint32_t(p), shape) != AreaWrite::kDone)
            break;
        }
      }
    }
  }
  uint32_t sum = (v.wordSum - start) & kMask;
  if (next) sum = (sum + next->EncodeDetailPass(i)) & kMask;
  return sum;
}

uint32_t TCom3::DecodeDetailPass(int32_t i) {
  uint32_t sum = ReadDetailPassOfLevel(*this, i, true, nullptr, nullptr);
  if (next) sum = (sum + next->DecodeDetailPass(i)) & kMask;
  return sum;
}

int32_t TCom3::PrepareDetailAreas(uint32_t interModeArg) {
  const TVideo& v = *owner;
  const bool clearAll = interModeArg == 0 || v.decodeOption != 0 || v.referencePlane == nullptr;
  const uint32_t across = TilesAcross();
  const uint32_t rows = RowGroups();
  const uint8_t* map = GetBlockMap();
  const size_t stride = BlockMapStride();
  for (uint32_t j = 0; j < 6; ++j) {
    uint8_t* area = DetailArea(v.currentPlane, j);
    if (clearAll) {
      std::memset(area, 0, size_t(areaBytes));
      continue;
    }
    const uint8_t* reference = DetailArea(v.referencePlane, j);
    for (uint32_t k = 0; k < rows; ++k) {
      for (uint32_t t = 0; t < across; ++t) {
        const size_t offset = 32 * (size_t(k) * across + t);
        if (map[stride * k + t] != 0)
          std::memset(area + offset, 0, 32);
        else
          std::memcpy(area + offset, reference + offset, 32);
      }
    }
  }
  if (next) next->PrepareDetailAreas(interModeArg);
  return 0;
}

}  // namespace orvo
