// SPDX-License-Identifier: BSD-2-Clause
#include "format/frame_header.h"

namespace orvo {

uint32_t PayloadChecksum(const uint8_t* frame, uint32_t words) {
  const uint8_t* p = frame + hdr::kSize;
  // Two words per load, in independent sums: a pair's high word is added
  // at the end, and the low words' carries above bit 31 fall away with the
  // modulus.
  uint64_t low[2] = {}, high[2] = {};
  uint32_t i = 0;
  for (; i + 4 <= words; i += 4)
    for (int k = 0; k < 2; ++k) {
      const uint64_t pair = LoadLE64(p + 4 * size_t(i) + 8 * size_t(k));
      low[k] += pair & 0xFFFFFFFFu;
      high[k] += pair >> 32;
    }
  uint32_t sum = uint32_t(low[0] + low[1] + high[0] + high[1]);
  for (; i < words; ++i) sum += LoadLE32(p + 4 * size_t(i));
  return MaskChecksum(sum);
}

int32_t CheckFrameHead(const uint8_t* frame) {
  if (!frame) return 0;
  if (Get32(frame, hdr::kMarker) != ORVO_MARKER) return 0;
  if (frame[hdr::kVersionCode] != ORVO_VERSION_CODE) return 0;
  if (Get32(frame, hdr::kMagic) != ORVO_MAGIC) return 0;
  return int32_t(Get32(frame, hdr::kPlaneInfo) >> 8);
}

int32_t TestCheckSum(const uint8_t* frame) {
  if (!frame) return ORVO_CHECKSUM_NULL_FRAME;
  uint32_t stored = Get32(frame, hdr::kCheckSum);
  if (stored == ORVO_CHECKSUM_NONE) return ORVO_CHECKSUM_ABSENT;
  uint32_t sum = PayloadChecksum(frame, PayloadWords(Get32(frame, hdr::kTotalSize)));
  return sum == stored ? ORVO_CHECKSUM_OK : ORVO_CHECKSUM_MISMATCH;
}

uint32_t TruncateFrame(uint8_t* frame, uint32_t newSize) {
  uint32_t total = Get32(frame, hdr::kTotalSize);
  if (total <= newSize) return total;
  // A size below the header would leave no header: refuse and keep the frame.
  if (newSize < hdr::kSize) return 0;
  Put32(frame, hdr::kTotalSize, newSize);
  Put32(frame, hdr::kCheckSum, PayloadChecksum(frame, PayloadWords(newSize)));
  return newSize;
}

}  // namespace orvo
