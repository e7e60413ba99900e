// SPDX-License-Identifier: BSD-2-Clause
#include <algorithm>
#include <cstring>

#include "coding/bit_reader.h"
#include "coding/payload_reader.h"
#include "decoder/decoder.h"
#include "decoder/inverse_transform.h"
#include "format/frame_rules.h"

namespace orvo {

int32_t SetOutputFormat(CodecContext& c, uint32_t format) {
  if (IsGreyFormat(format)) {
    c.pixelFormat = format;
    return 1;
  }
  // A refused code leaves the earlier format in place.
  if (!IsChromaFormat(format)) return 0;
  c.pixelFormat = format & ORVO_FLAG_FORMAT_MASK;
  return 1;
}

uint32_t Decode(CodecContext& c, const PictureDesc* picture, const uint8_t* frameBuffer, DecodeParams* params) {
  if (!picture || !frameBuffer || !params) return 0;
  // The decoder only reads the frame.
  uint8_t* frame = const_cast<uint8_t*>(frameBuffer);
  // Only a fresh handle takes the coded header part and build number from the frame; once
  // decoding, it keeps them.
  if (c.mode == kModeFresh) {
    std::memcpy(c.header + hdr::kMagic, frame + hdr::kMagic, hdr::kCodedPartBytes);
    c.buildNumber = Get16(frame, hdr::kBuildNumber);
  }
  c.mode = kModeDecoding;
  if (Get32(frame, hdr::kMagic) != ORVO_MAGIC || frame[hdr::kVersionCode] != ORVO_VERSION_CODE) return 0;

  // The low four bits hold the trit planes less one, the rest the frame counter: 0x507 gives
  // counter 5 and 8 planes.
  const uint32_t planeInfo = Get32(frame, hdr::kPlaneInfo);
  c.frameCounter = planeInfo >> 8;
  c.error = ErrorRecord{};
  if (!FrameOfStream(c, frame)) return 0;

  FrameState& f = c.frame;
  // Cleared first so that no field of the previous call survives.
  f = FrameState{};
  f.payload = ReadingSpan(frame, Get32(frame, hdr::kTotalSize));
  SelectPlanes(c, Get32(frame, hdr::kRefSlotIndex));
  const uint32_t flags = Get32(frame, hdr::kFlags);
  f.kind = hdr::FrameKind(flags);
  f.interMode = InterModeOfCodedFrame(flags);
  f.clearUnchanged = (params->frameReport & ORVO_DECODE_OPTION) != 0;
  f.tritPlaneCount = (planeInfo & 15u) + 1;
  f.finestShifted = c.levels >= 2 && (frame[hdr::kCodingFlags] & hdr::kCodingFinestShifted) != 0;

  const bool repeat = (flags & ORVO_FLAG_REPEAT) != 0;
  if (repeat && !c.decodedPicture) {
    c.error = ErrorRecord{ORVO_ERROR_NOTHING_TO_REPEAT, 0, 0, 0};
    return 0;
  }
  // With 3 levels a depth of 9 becomes 3, which the inverse transform takes as full size.
  const uint32_t depth = std::min<uint32_t>(params->outputDepth, c.levels);
  // The levels the picture needs; the others are only parsed, and kept for
  // a later call that needs them. Once the stream has shown an inter frame,
  // the frames it may be coded against store every level.
  const uint32_t needed = picture->planes[0] ? StoredLevels(c, depth) : 0;
  if (!repeat) {
    // Set before the payload is read, so that this inter frame already stores every level.
    if (f.interMode != 0) c.decodedInterFrame = true;
    BitReader r = BitReader::Start(f.payload);
    ReadPayload(c, r, c.currentPlaneIndex, c.decodedInterFrame ? c.levels : needed);
    // Rounded down to whole 4-byte words: 10 bytes loaded count as 8.
    c.lastDecodedBytes = uint32_t(r.BytesLoaded()) & ~3u;
    ReportFrameKind(params->frameReport, f.interMode);
    // Compared only after the payload has been read into the current plane; a mismatch returns
    // before the picture is written or the reference updated.
    const uint32_t stored = Get32(frame, hdr::kCheckSum);
    if (r.Checksum() != stored) {
      c.error = ErrorRecord{ORVO_ERROR_CHECKSUM, int32_t(stored), int32_t(r.Checksum()), 0};
      return 0;
    }
    c.decodedPicture = true;
  } else {
    CompletePlane(c, c.currentPlaneIndex, needed);
  }
  if (params->stageCallback) params->stageCallback(0);
  if (picture->planes[0]) ReconstructPicture(c, *picture, depth, f.finestShifted);
  // Runs after the picture is rebuilt. A repeat leaves the reference alone and returns the byte
  // count of the last payload read.
  if (!repeat && ReplacesReference(f.interMode, f.kind)) UpdateReference(c);
  return c.lastDecodedBytes;
}

}  // namespace orvo
