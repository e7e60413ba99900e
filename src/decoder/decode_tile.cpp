/*
 * Decodes a tile lane by lane in portable code, and on x86 chooses once between that and the SSE2
 * kernel.
 */
#include "decoder/decode_tile.h"

#include <cstring>

#include "common/cpu_features.h"

namespace orvo {

namespace {
constexpr int8_t kTrit[4] = {0, 1, -1, -1};
}  // namespace

bool DecodeTilePortable(const uint8_t* tile, int lowPlane, int16_t* out) {
  uint16_t words[8][2];
  const int top = TopPlane(tile, lowPlane, words);
  if (top < 0) {
    std::memset(out, 0, 32);
    return false;
  }
  for (int half = 0; half < 2; ++half)
    for (int lane = 0; lane < 8; ++lane) {
      int v = 0;
      // Each step multiplies by 3 and adds the next lower trit: +1, -1, 0 give 1, 2, 6; with
      // lowPlane 1 the value stays 2.
      for (int p = top; p >= lowPlane; --p) v = 3 * v + kTrit[(words[p][half] >> (2 * lane)) & 3];
      out[8 * half + lane] = int16_t(v);
    }
  return true;
}

DecodeTileFn ChosenDecodeTile() {
#if defined(__x86_64__) || defined(__i386__)
  static const DecodeTileFn chosen = CpuHasSse2() ? DecodeTileSse2 : DecodeTilePortable;
  return chosen;
#else
  return DecodeTilePortable;
#endif
}

}  // namespace orvo
