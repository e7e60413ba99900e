// SPDX-License-Identifier: BSD-2-Clause
// The payload of a frame, written from the packed trit planes of
// c.frame.currentPlane: in inter mode the finest block map, then the eight
// LowPasses (trit planes 7 down to 0 of the LL areas), then the DetailPasses
// in the order of coding/pass_order.h.
//
// The budget is tested before every pass and every area: once it is
// reached nothing more is begun, so the payload is a prefix of the
// unlimited one. A store that fills the buffer stops a pass at once.
#pragma once

#include "coding/bit_writer.h"
#include "context/codec_context.h"

namespace orvo {

// Writes the payload (without the final flush). False when a LowPass failed:
// the buffer filled during one, or a PlanePair held a trit code 11; the
// frame then carries the checksum ORVO_CHECKSUM_FAILED.
bool WritePayload(CodecContext& c, BitWriter& w);

}  // namespace orvo
