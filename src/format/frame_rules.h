// SPDX-License-Identifier: BSD-2-Clause
// What a frame's header and the parameter records say about how a frame is
// coded: the inter mode, whether the frame replaces its slot's reference,
// the report of its kind, and the pixel-format codes.
#pragma once

#include <cstdint>

#include "format/frame_header.h"

namespace orvo {

// The inter mode a frame of these flags is coded in: 0 for an intra frame,
// otherwise 1, or 2 with interKind. The encoder and the transcoder go by the
// kind alone.
inline uint32_t InterModeOfKind(uint32_t flags) {
  if (hdr::FrameKind(flags) == ORVO_KIND_INTRA) return 0;
  return (flags & ORVO_FLAG_INTER_KIND) ? 2 : 1;
}

// The decoder reads a frame in inter mode only when the encoder marked it
// inter-coded.
inline uint32_t InterModeOfCodedFrame(uint32_t flags) {
  return (flags & ORVO_FLAG_INTER_CODED) ? InterModeOfKind(flags) : 0;
}

// Whether the frame just coded becomes its slot's reference: every frame but
// an inter frame of frameKind 0.
inline bool ReplacesReference(uint32_t interMode, uint32_t kind) {
  return interMode == 0 || kind != ORVO_KIND_INTER;
}

// The frameReport of the parameter records after a coded frame: an intra
// frame sets bit 7 and clears bits 0-6; an inter frame clears bit 7 only.
inline void ReportFrameKind(uint32_t& frameReport, uint32_t interMode) {
  if (interMode != 0)
    frameReport &= ~ORVO_REPORT_INTRA;
  else
    frameReport = (frameReport & ~0xFFu) | ORVO_REPORT_INTRA;
}

// ---- Pixel formats --------------------------------------------------------

enum class PictureLayout { kPlanar422, kPlanar420, kGrey };

// Any code with bit 0x20 is luma only, whatever its other bits.
inline bool IsGreyFormat(uint32_t format) { return (format & ORVO_FORMAT_GREY) != 0; }

// 0x00, 0x10 and 0x50: the formats with chroma.
inline bool IsChromaFormat(uint32_t format) {
  const uint32_t code = format & ORVO_FLAG_FORMAT_MASK;
  return code == ORVO_FORMAT_422 || code == ORVO_FORMAT_420 || code == ORVO_FORMAT_422_AS_420;
}

// The open functions accept the formats with chroma, and the plain ones
// every grey format too.
inline bool AcceptedAtOpen(uint32_t flags, bool transcoder) {
  return IsChromaFormat(flags) || (!transcoder && IsGreyFormat(flags));
}

// How the encoder reads a picture of this format: 0x50 is coded like 0x00.
inline PictureLayout InputLayout(uint32_t format) {
  if (IsGreyFormat(format)) return PictureLayout::kGrey;
  return (format & ORVO_FLAG_FORMAT_MASK) == ORVO_FORMAT_420 ? PictureLayout::kPlanar420 : PictureLayout::kPlanar422;
}

// How the decoder writes a picture of this format: 0x50 is written as 4:2:0.
inline PictureLayout OutputLayout(uint32_t format) {
  if (IsGreyFormat(format)) return PictureLayout::kGrey;
  return (format & ORVO_FLAG_FORMAT_MASK) == ORVO_FORMAT_422 ? PictureLayout::kPlanar422 : PictureLayout::kPlanar420;
}

}  // namespace orvo
