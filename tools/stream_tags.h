// What a .orvo stream carries of its Y4M source in the ten host bytes of
// every frame header (offsets 14-23):
//
//   byte 14-15  frame-rate numerator, 16-bit little-endian   (0: none, F25:1)
//   byte 16-17  frame-rate denominator, 16-bit little-endian
//   byte 18-19  pixel-aspect numerator, 16-bit little-endian (0:0: no A tag)
//   byte 20-21  pixel-aspect denominator, 16-bit little-endian
//   byte 22     bits 0-2: C tag (0 none, 1 420jpeg, 2 420mpeg2, 3 420paldv,
//                         4 420, 5 422, 6 mono)
//               bits 3-5: I tag (0 none, 1 p, 2 t, 3 b, 4 m)
//               bit 6:    the coded height is one line more than the picture's
//               bit 7:    the coded width is one column more than the picture's
//   byte 23     bits 0-3: layout version, 1 (0: the bytes carry nothing)
//               bits 4-5: XCOLORRANGE tag (0 none, 1 LIMITED, 2 FULL)
//               bit 6:    XYSCSS tag present (its value follows from the C tag)
//               bit 7:    0
//
// Rates and aspects that do not fit 16 bits are stored as the closest
// fraction that does. A header whose host bytes are all zero gets defaults.
#pragma once

#include <cstdint>

#include "y4m.h"

namespace orvo::tool {

struct StreamTags {
  uint32_t rateNum = 0, rateDen = 0;
  uint32_t aspectNum = 0, aspectDen = 0;
  Chroma chroma = Chroma::kNone;
  Interlace interlace = Interlace::kNone;
  bool extraLine = false, extraColumn = false;
  uint8_t colorRange = 0;  // 0 none, 1 LIMITED, 2 FULL
  bool yscss = false;
  bool present = false;  // layout version 1 found

  void Pack(uint8_t bytes[10]) const;
  static StreamTags Unpack(const uint8_t bytes[10]);
};

// The closest fraction num/den with both terms at most limit (den >= 1).
void ApproximateRatio(uint32_t& num, uint32_t& den, uint32_t limit = 65535);

}  // namespace orvo::tool
