// Entry points of the downscaling transcoder for the exports.
#pragma once

#include <cstdint>

namespace orvo {

class TVideo;

// Creates a transcoder handle (TVideoDS) that keeps all but dropLevels
// levels; runs its Setup. Returns null with *status = ORVO_OPEN_NO_MEMORY when
// the handle cannot be made.
TVideo* OpenTranscoder(const uint8_t* openHeader, uint32_t dropLevels, int32_t* status);
// Rewrites frame in place; returns its new totalSize, or 0 (see ErrorRecord).
// The handle must be a transcoder handle (mode 3).
uint32_t TranscodeFrame(TVideo* handle, uint8_t* frame);

}  // namespace orvo
