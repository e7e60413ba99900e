// SPDX-License-Identifier: BSD-2-Clause
// What the frame of the current call is, decided once when the call begins.
#pragma once

#include <cstdint>

#include "format/payload_span.h"

namespace orvo {

struct FrameState {
  uint32_t kind = 0;            // frameKind of the frame's flags
  uint32_t interMode = 0;       // 0 intra; 1 or 2 coded against the reference
  uint32_t tritPlaneCount = 0;  // trit planes in use (the encoder counts them after the transform)
  // Decoder: the finest level of a chain of two or more levels is stored one
  // trit plane higher (codingFlags bit 0; the encoder always stores it so).
  bool finestShifted = false;
  uint32_t changeShift = 0;       // encoder: changes below 2^changeShift keep a tile
  bool clearUnchanged = false;    // decoder: clear unchanged tiles of an inter frame, not copy them
  PayloadSpan payload;
  uint8_t* currentPlane = nullptr;    // the plane coded or decoded into
  uint8_t* referencePlane = nullptr;  // the plane of the frame's reference slot
};

}  // namespace orvo
