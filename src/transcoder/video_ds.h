// TVideoDS: the downscaling transcoder's handle, and TComDS, its level.
// A transcoder rewrites a frame in place with its finest levels dropped,
// without decoding a coefficient: the scans record where each level's pass of
// each trit plane lies, and the kept ranges are copied in decoder order.
#pragma once

#include <cstdint>

#include "handle/level.h"
#include "handle/video.h"

namespace orvo {

class TComDS : public TCom3 {
 public:
  using TCom3::TCom3;
  ~TComDS() override = default;

  // The scans read exactly what the decoder reads and store nothing.
  uint32_t DecodeLowPass(int32_t n) override { return ScanLowPass(n); }
  uint32_t DecodeDetailPass(int32_t i) override { return ScanDetailPass(i); }
  uint32_t ScanLowPass(int32_t n);
  uint32_t ScanDetailPass(int32_t i);

  // Bit positions of this level's detail pass of each trit plane. A frame
  // has at most 16 trit planes (a count nibble of 15).
  int64_t rangeStart[16] = {};
  int64_t rangeEnd[16] = {};
};

class TVideoDS : public TVideo {
 public:
  TVideoDS(const uint8_t* openHeader, uint32_t dropLevels);
  ~TVideoDS() override = default;

  int32_t Setup() override;
  TCom3* CreateLevel(uint32_t levelIndex, uint32_t levelDepth, uint32_t levelPitch, uint32_t levelWidth,
                     uint32_t levelHeight, TCom3* nextLevel) override;

  uint32_t Transcode(uint8_t* source);
  // Appends source payload bits [start, end) to the output; returns the sum of
  // the words stored, masked to 31 bits.
  uint32_t CopyBitRange(int64_t start, int64_t end);

  uint32_t keptLevels = 1;
  TComDS* levelTable[8] = {};

 private:
  // The output may never grow past the source's whole payload words.
  bool outputFull = false;
};

}  // namespace orvo
