/*
 * Turns one coded frame into coefficients in the handle's current plane and, if the caller
 * supplies a first output plane, into a picture. Decode matches the frame against the opening
 * header and sets up the payload pointers and inter mode; DecodeBody then runs the passes along
 * the level chain. The passes share one bit reader, so they must run in the order EncodeBody wrote
 * them. The checksum accumulates during decoding and is compared only once the plane has been
 * filled.
 */
#include <algorithm>
#include <cstring>

#include "format/frame_header.h"
#include "handle/level.h"

namespace orvo {

int32_t TVideo::SetOutputFormat(uint32_t format) {
  // Grey codes are stored whole; the others are reduced to bits 4 to 6.
  if (format & 0x20u) {
    pixelFormat = format;
    return 1;
  }
  uint32_t code = format & 0x70u;
  if (code != 0x00u && code != 0x10u && code != 0x50u) return 0;
  pixelFormat = code;
  return 1;
}

uint32_t TVideo::Decode(const PictureDesc* picture, const uint8_t* frameBuffer, DecodeParams* params) {
  if (!picture || !frameBuffer || !params) return 0;
  // The decoder only reads the frame; the handle keeps one frame pointer for
  // every kind of call.
  frame = const_cast<uint8_t*>(frameBuffer);
  if (mode == kModeFresh) {
    std::memcpy(header + 36, frame + 36, 16);
    buildNumber = Get16(frame, hdr::kBuildNumber);
  }
  mode = kModeDecoding;
  if (Get32(frame, hdr::kMagic) != hdr::kMagicValue || frame[hdr::kVersionCode] != hdr::kVersionValue) return 0;

  const uint32_t planeInfo = Get32(frame, hdr::kPlaneInfo);
  frameCounter = planeInfo >> 8;
  decodeParams = params;
  error = ErrorRecord{};
  outputDepth = std::min<uint32_t>(params->outputDepth, levels);

  // A size below the header counts as a frame without payload; the reader
  // never loads a byte at or past readLimit.
  const uint32_t total = std::max<uint32_t>(Get32(frame, hdr::kTotalSize), hdr::kSize);
  payloadBegin = frame + hdr::kSize;
  // One word past the last whole payload word, for the reader's look-ahead: a total of 61 gives 64
  // here, while readLimit stays at 61.
  payloadEnd = frame + (total & ~3u) + 4;
  readLimit = frame + total;

  const uint32_t flags = Get32(frame, hdr::kFlags);
  const uint32_t openFlags = Get32(header, hdr::kFlags);
  if (((flags ^ openFlags) & 0xFu) != 0 || frame[hdr::kVersionCode] != versionCode ||
      Get16(frame, hdr::kWidth) != width || Get16(frame, hdr::kHeight) != height) {
    error = ErrorRecord{ORVO_ERROR_WRONG_STREAM, int32_t(openFlags & 0xFFFFu), int32_t(flags & 0xFFFFu), 0};
    return 0;
  }

  SelectPlanes(Get32(frame, hdr::kRefSlotIndex));
  const uint32_t kind = hdr::FrameKind(flags);
  interMode = 0;
  if (kind != 1 && (flags & hdr::kFlagInterCoded)) interMode = (flags & hdr::kFlagInterKind) ? 2 : 1;
  decodeOption = (params->frameReport >> 12) & 1u;
  tritPlaneCount = (planeInfo & 15u) + 1;

  const bool repeat = (flags & hdr::kFlagRepeat) != 0;
  // A repeat frame skips the clearing and the passes, so it needs a picture decoded earlier; it
  // returns that frame's byte count.
  if (repeat && !decodedPicture) {
    error = ErrorRecord{ORVO_ERROR_NOTHING_TO_REPEAT, 0, 0, 0};
    return 0;
  }
  if (!repeat) std::memset(currentPlane, 0, planeBytes);
  chain->SetupDecode(picture);
  for (int k = 0; k < 3; ++k) picturePlanes[k] = picture->planes[k];

  if (!repeat) {
    const uint32_t checksum = DecodeBody();
    lastDecodedBytes = uint32_t(bitPointer - payloadBegin) & ~3u;
    if (interMode != 0)
      params->frameReport &= ~0x80u;
    else
      params->frameReport = (params->frameReport & ~0x7Fu) | 0x80u;
    const uint32_t stored = Get32(frame, hdr::kCheckSum);
    // Returning here keeps a damaged frame from replacing the reference.
    if (checksum != stored) {
      error = ErrorRecord{ORVO_ERROR_CHECKSUM, int32_t(stored), int32_t(checksum), 0};
      return 0;
    }
    decodedPicture = true;
  }
  if (params->stageCallback) params->stageCallback(0);
  if (picture->planes[0]) chain->ReconstructPicture();
  if (!repeat && (interMode == 0 || kind != 0)) UpdateReference();
  return lastDecodedBytes;
}

uint32_t TVideo::DecodeBody() {
  constexpr uint32_t kMask = 0x7FFFFFFFu;
  uint32_t s = StartReading();
  if (interMode != 0) {
    s = (s + chain->DecodeBlockMap()) & kMask;
    chain->BuildBlockMaps(false);
  }
  chain->PrepareLowAreas(interMode);
  for (int32_t n = 7; n >= 0; --n) s = (s + chain->DecodeLowPass(n)) & kMask;
  // With 3 trit planes and 2 levels, i runs 2, 1, 0, -1, -2.
  for (int32_t i = int32_t(tritPlaneCount) - 1; i >= -int32_t(levels); --i)
    s = (s + chain->DecodeDetailPass(i)) & kMask;
  return (s + FinishReading()) & kMask;
}

}  // namespace orvo
