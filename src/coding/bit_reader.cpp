#include "coding/bit_io.h"

namespace orvo {

uint32_t TVideo::StartReading() {
  readEnded = false;
  bitPointer = payloadBegin;
  const uint32_t w = LoadWord(bitPointer);
  bitWindow = uint64_t(w) << 32;
  bitCount = 32;
  bitPointer += 4;
  lastLoaded = w;
  wordSum = 0;
  return ByteSwap32(w);
}

// Removes the look-ahead word (the last one loaded) from the frame's sum.
uint32_t TVideo::FinishReading() { return 0u - ByteSwap32(lastLoaded); }

}  // namespace orvo
