// The payload of a frame read back into c.frame.currentPlane, the mirror of
// payload_writer.h: in inter mode the finest block map (and the coarser maps
// derived from it), the preparation of the plane, the eight LowPasses and
// the DetailPasses. A frame that ends early (a cut frame) leaves the rest of
// the plane as prepared.
#pragma once

#include "coding/bit_reader.h"
#include "context/codec_context.h"

namespace orvo {

void ReadPayload(CodecContext& c, BitReader& r);

// The plane before the passes: LL areas cleared; detail tiles cleared, or in
// inter mode copied from c.frame.referencePlane where the block map says the
// tile is unchanged (unless c.frame.clearUnchanged).
void PreparePlane(CodecContext& c);

}  // namespace orvo
