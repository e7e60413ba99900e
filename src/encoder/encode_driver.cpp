// SPDX-License-Identifier: BSD-2-Clause
#include <algorithm>
#include <bit>
#include <cstring>

#include "coding/bit_writer.h"
#include "coding/payload_writer.h"
#include "encoder/encoder.h"
#include "encoder/forward_transform.h"
#include "format/frame_rules.h"

namespace orvo {

uint32_t Encode(CodecContext& c, const PictureDesc* picture, uint8_t* frame, EncodeParams* params) {
  if (!picture || !frame || !params) return 0;
  if (c.mode == kModeFresh) {
    Put32(c.header, hdr::kMagic, ORVO_MAGIC);
    Put16(c.header, hdr::kBuildNumber, ORVO_BUILD_NUMBER);
    c.buildNumber = ORVO_BUILD_NUMBER;
  }
  c.mode = kModeEncoding;
  const uint32_t total = Get32(frame, hdr::kTotalSize);
  ++c.frameCounter;
  c.error = ErrorRecord{};
  // A buffer that cannot even hold the header is refused before it is touched.
  if (total < hdr::kSize) {
    c.error = ErrorRecord{ORVO_ERROR_CAPACITY, 0, int32_t(c.capacityWords), 0};
    return 0;
  }
  std::memcpy(frame + hdr::kMagic, c.header + hdr::kMagic, hdr::kCodedPartBytes);
  Put32(frame, hdr::kPlaneInfo, (c.frameCounter << 8) | (Get32(frame, hdr::kPlaneInfo) & 0xFFu));
  const uint32_t words = PayloadWords(total);
  if (words > c.capacityWords) {
    c.error = ErrorRecord{ORVO_ERROR_CAPACITY, int32_t(words), int32_t(c.capacityWords), 0};
    return 0;
  }

  FrameState& f = c.frame;
  f = FrameState{};
  f.payload = WritingSpan(frame, total, OrvoFrameBudget(c.width, c.height, params->rateDivisor));
  const uint32_t flags = Get32(frame, hdr::kFlags);
  f.kind = hdr::FrameKind(flags);
  f.interMode = InterModeOfKind(flags);
  frame[hdr::kVersionCode] = uint8_t(c.versionCode);
  Put16(frame, hdr::kBuildNumber, Get16(c.header, hdr::kBuildNumber));
  SelectPlanes(c, Get32(frame, hdr::kRefSlotIndex));
  // An intra frame reads no reference and always becomes its slot's, so it
  // is coded straight into the slot's plane: the free plane then stays as it
  // is, and the handle touches one plane where it would alternate between
  // two. Only a repeated frame of a decode could see the difference (it
  // shows the free plane), and it needs a picture decoded before.
  const bool inPlace = f.interMode == 0 && !c.decodedPicture;
  const uint32_t planeIndex = inPlace ? c.refSlots[c.refSlotIndex] : c.currentPlaneIndex;
  f.currentPlane = c.memory.planes[planeIndex];

  f.changeShift = std::min<uint32_t>(params->changeShift, 6);
  Put32(frame, hdr::kPlaneInfo, (Get32(frame, hdr::kPlaneInfo) & ~0xF0u) | (f.changeShift << 4));
  // The encoder always stores the finest level of a chain one plane higher.
  frame[hdr::kCodingFlags] =
      uint8_t(hdr::kCodingFinestShifted | ((flags & ORVO_FLAG_LEVELS_MASK) << 1) | (f.changeShift << 4));

  // The planes in use are 0 to the highest one any category needs.
  f.tritPlaneCount = uint32_t(std::bit_width(TransformPicture(c, *picture) & 0xFFu));
  // The transform wrote every area of the plane.
  c.planeLevels[planeIndex] = PlaneLevels{c.levels, 0};
  Put32(frame, hdr::kMagic, ORVO_MAGIC);
  Put32(frame, hdr::kPlaneInfo, (Get32(frame, hdr::kPlaneInfo) & ~0xFu) | ((f.tritPlaneCount - 1) & 15u));

  if (params->stageCallback) params->stageCallback(0);
  BitWriter w = BitWriter::Start(f.payload);
  const bool coded = WritePayload(c, w);
  w.Finish();
  // The frame is still returned (its checksum marks it), and the error says so.
  if (!coded) c.error = ErrorRecord{ORVO_ERROR_CODING_FAILED, int32_t(words), int32_t(c.capacityWords), 0};

  // Every frame coded in inter mode is marked, whatever its kind, so that a
  // decoder reads it the way it was written.
  uint32_t outFlags = Get32(frame, hdr::kFlags) & ~ORVO_FLAG_INTER_CODED;
  if (f.interMode != 0) outFlags |= ORVO_FLAG_INTER_CODED;
  ReportFrameKind(params->frameReport, f.interMode);
  Put32(frame, hdr::kFlags, outFlags);
  const uint32_t size = hdr::kSize + uint32_t(w.pointer - f.payload.begin);
  Put32(frame, hdr::kTotalSize, size);
  Put32(frame, hdr::kCheckSum, coded ? w.Checksum() : ORVO_CHECKSUM_FAILED);
  if (!inPlace && ReplacesReference(f.interMode, f.kind)) UpdateReference(c);
  return size;
}

}  // namespace orvo
