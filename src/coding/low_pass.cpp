// LowPass coding of the coarsest level's two LL areas, one trit plane per
// pass: two flag bits (LL_UV present, LL_Y present), then the AreaCode of
// each present area.
#include <cstring>

#include "coding/area_writer.h"
#include "coding/bit_io.h"
#include "coding/pass_reader.h"
#include "handle/level.h"

namespace orvo {

namespace {
constexpr uint32_t kMask = 0x7FFFFFFFu;
constexpr uint32_t kFailed = 0x80000000u;
}  // namespace

int32_t TCom3::EncodeLowPass(int32_t n) {
  if (n < 0 || n > 7) return 0;
  TVideo& v = *owner;
  if (v.bitPointer >= v.payloadEnd) return int32_t(kFailed);
  if (v.bitPointer >= v.budgetEnd) return 0;
  const uint32_t start = v.wordSum;
  auto result = [&](bool failed) {
    const uint32_t sum = (v.wordSum - start) & kMask;
    return int32_t(failed ? sum | kFailed : sum);
  };
  const uint32_t flags = (planeCategories[n] >> 6) & 3u;
  if (v.PutBits(flags, 2)) return result(true);
  const AreaShape shape{TilesAcross(), RowGroups(), nullptr, 0, 0};
  for (uint32_t j = 0; j < 2; ++j) {
    if (v.bitPointer >= v.budgetEnd) break;
    if ((flags >> j) & 1u) {
      if (WriteAreaCode(v, LowArea(v.currentPlane, j), uint32_t(n), shape) != AreaWrite::kDone)
        return result(true);
    }
  }
  return result(false);
}

uint32_t TCom3::DecodeLowPass(int32_t n) { return ReadLowPass(*this, n, true); }

int32_t TCom3::PrepareLowAreas(uint32_t interModeArg) {
  // An intra or inter frame alike codes the LL areas in full.
  std::memset(LowArea(owner->currentPlane, 0), 0, 2 * size_t(areaBytes));
  return PrepareDetailAreas(interModeArg);
}

}  // namespace orvo
