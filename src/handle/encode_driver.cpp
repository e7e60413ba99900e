#include <algorithm>
#include <bit>
#include <cstring>

#include "format/frame_header.h"
#include "handle/level.h"

namespace orvo {

uint32_t TVideo::Encode(const PictureDesc* picture, uint8_t* frameBuffer, EncodeParams* params) {
  // Small pictures get a larger budget per pixel.
  const uint64_t factor = (width > 32 && height > 32) ? 2 : 6;
  if (!picture || !frameBuffer || !params) return 0;

  frame = frameBuffer;
  if (mode == kModeFresh) {
    Put32(header, hdr::kMagic, hdr::kMagicValue);
    Put16(header, hdr::kBuildNumber, hdr::kBuildValue);
    buildNumber = hdr::kBuildValue;
  }
  mode = kModeEncoding;
  const uint32_t total = Get32(frame, hdr::kTotalSize);
  ++frameCounter;
  encodeParams = params;
  error = ErrorRecord{};
  // A buffer that cannot even hold the header is refused before it is touched.
  if (total < hdr::kSize) {
    error = ErrorRecord{ORVO_ERROR_CAPACITY, 0, int32_t(capacityWords), 0};
    return 0;
  }
  std::memcpy(frame + 36, header + 36, 16);
  Put32(frame, hdr::kPlaneInfo, (frameCounter << 8) | (Get32(frame, hdr::kPlaneInfo) & 0xFFu));

  const uint32_t words = PayloadWords(total);
  if (words > capacityWords) {
    error = ErrorRecord{ORVO_ERROR_CAPACITY, int32_t(words), int32_t(capacityWords), 0};
    return 0;
  }
  payloadBegin = frame + hdr::kSize;
  payloadEnd = frame + 48 + 4 * size_t(words);  // the last whole word is kept for the flush

  rateDivisor = params->rateDivisor ? params->rateDivisor : 1;
  const uint64_t budget = factor * width * height / rateDivisor;
  const uint64_t limit = std::min<uint64_t>(budget, total);
  budgetEnd = limit < hdr::kSize ? payloadBegin : frame + hdr::kSize + ((size_t(limit) - hdr::kSize) & ~size_t(3));

  const uint32_t flags = Get32(frame, hdr::kFlags);
  const uint32_t kind = hdr::FrameKind(flags);
  interMode = kind == 1 ? 0 : ((flags & hdr::kFlagInterKind) ? 2 : 1);

  frame[hdr::kVersionCode] = uint8_t(versionCode);
  Put16(frame, hdr::kBuildNumber, Get16(header, hdr::kBuildNumber));
  SelectPlanes(Get32(frame, hdr::kRefSlotIndex));
  for (int k = 0; k < 3; ++k) picturePlanes[k] = picture->planes[k];

  changeShift = std::min<uint32_t>(params->changeShift, 6);
  uint32_t planeInfo = Get32(frame, hdr::kPlaneInfo);
  Put32(frame, hdr::kPlaneInfo, (planeInfo & ~0xF0u) | (changeShift << 4));
  frame[hdr::kCodingFlags] = uint8_t(1u | ((flags & 7u) << 1) | (changeShift << 4));

  tritPlaneCount = 0;
  if (!chain->SetupEncode(picture, 0)) return 0;
  chain->TransformPicture();
  // The planes in use are 0 to the highest one any category needs.
  tritPlaneCount = uint32_t(std::bit_width(chain->CollectPlaneMask() & 0xFFu));
  Put32(frame, hdr::kMagic, hdr::kMagicValue);
  planeInfo = Get32(frame, hdr::kPlaneInfo);
  Put32(frame, hdr::kPlaneInfo, (planeInfo & ~0xFu) | ((tritPlaneCount - 1) & 15u));

  if (params->stageCallback) params->stageCallback(0);
  const uint32_t checksum = EncodeBody();
  // The frame is still returned (its checksum marks it), and the error says so.
  if (checksum == hdr::kChecksumFailed)
    error = ErrorRecord{ORVO_ERROR_CODING_FAILED, int32_t(words), int32_t(capacityWords), 0};

  // Every frame coded in inter mode is marked, whatever its kind, so that a
  // decoder reads it the way it was written.
  uint32_t outFlags = Get32(frame, hdr::kFlags) & ~hdr::kFlagInterCoded;
  if (interMode != 0) {
    outFlags |= hdr::kFlagInterCoded;
    params->frameReport &= ~0x80u;
  } else {
    params->frameReport = (params->frameReport & ~0x7Fu) | 0x80u;
  }
  Put32(frame, hdr::kFlags, outFlags);
  const uint32_t size = hdr::kSize + uint32_t(bitPointer - payloadBegin);
  Put32(frame, hdr::kTotalSize, size);
  Put32(frame, hdr::kCheckSum, checksum);
  if (interMode == 0 || kind != 0) UpdateReference();
  return size;
}

uint32_t TVideo::EncodeBody() {
  constexpr uint32_t kMask = 0x7FFFFFFFu;
  uint32_t s = StartWriting();
  bool failed = false;
  if (interMode != 0) {
    chain->BuildBlockMaps(true);
    s = (s + chain->EncodeBlockMap()) & kMask;
  }
  for (int32_t n = 7; n >= 0 && !failed; --n) {
    int32_t r = chain->EncodeLowPass(n);
    if (r < 0)
      failed = true;
    else
      s = (s + uint32_t(r)) & kMask;
  }
  for (int32_t i = int32_t(tritPlaneCount) - 1; i >= -int32_t(levels) && !failed; --i)
    s = (s + chain->EncodeDetailPass(i)) & kMask;
  const uint32_t f = FinishWriting();
  return failed ? hdr::kChecksumFailed : (s + f) & kMask;
}

}  // namespace orvo
