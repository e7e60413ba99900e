#include "coding/bit_io.h"

namespace orvo {

uint32_t TVideo::StartWriting() {
  bitPointer = payloadBegin;
  bitWindow = 0;
  bitCount = 32;
  wordSum = 0;
  return 0;
}

uint32_t TVideo::FinishWriting() {
  if (bitCount >= 32) return 0;
  const uint32_t word = uint32_t(bitWindow << bitCount);
  bitWindow = 0;
  bitCount = 32;
  // The passes keep the word at payloadEnd free for this flush; a buffer with
  // no payload word at all gets nothing.
  if (bitPointer > payloadEnd) return 0;
  StoreBE32(bitPointer, word);
  bitPointer += 4;
  return ByteSwap32(word) & 0x7FFFFFFFu;
}

}  // namespace orvo
