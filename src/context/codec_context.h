// SPDX-License-Identifier: BSD-2-Clause
// The codec context behind every handle: the stream geometry from the
// opening header, the levels, the one working block (five coefficient
// planes and the row memory), the reference slots, the state of the current
// frame, the last error and the kernel table. The encoder, the decoder and
// the transcoder each drive it; it holds no behaviour of theirs.
#pragma once

#include <cstddef>
#include <cstdint>

#include "context/frame_state.h"
#include "context/level.h"
#include "context/plane_levels.h"
#include "dsp/kernels.h"

namespace orvo {

constexpr uint32_t kMaxLevels = 7;
constexpr uint32_t kPlaneCount = 5;
constexpr uint32_t kReferenceSlots = 4;

struct ErrorRecord {
  int32_t code = 0;
  int32_t detail1 = 0;
  int32_t detail2 = 0;
  int32_t detail3 = 0;
};

enum HandleMode : uint32_t { kModeFresh = 0, kModeEncoding = 1, kModeDecoding = 2, kModeTranscoding = 3 };

// The one allocation of a context: five coefficient planes, then the row
// memory of every level; zeroed when made.
struct WorkingMemory {
  void* block = nullptr;    // as the allocator returned it
  uint8_t* base = nullptr;  // its first 16-byte aligned byte
  size_t bytes = 0;         // from base
  size_t planeBytes = 0;    // one plane, a multiple of 64
  uint8_t* planes[kPlaneCount] = {};
  uint8_t* rowMemory = nullptr;
  // The kept regions, one per plane, in the finest level's row area beyond
  // what its rows use (its plan gives every sample column 2304 units, the
  // rows about 13).
  KeptRegion* kept[kPlaneCount] = {};
  size_t keptBytes = 0;  // one region, its table included
};

struct CodecContext {
  CodecContext() = default;
  ~CodecContext();
  CodecContext(const CodecContext&) = delete;
  CodecContext& operator=(const CodecContext&) = delete;

  // ---- The stream ---------------------------------------------------------
  // Bytes 0-35 of the opening header; bytes 36-51 are the encoder's values,
  // the first decoded frame's, or (transcoder) the opening header's.
  uint8_t header[52] = {};
  uint32_t versionCode = 0;
  uint32_t levels = 1;
  uint32_t width = 0, height = 0;
  // The larger of the pitch given at open and the width rounded up to 16.
  uint32_t pitch = 0;
  bool interlaced = false;
  uint32_t capacityWords = 0;  // the largest payload the encoder accepts
  // The pixel format of the opening header; the output format of DecodeEx
  // replaces it.
  uint32_t pixelFormat = 0;

  Level level[kMaxLevels];  // the coarsest first, `levels` of them
  WorkingMemory memory;
  const dsp::Kernels* kernels = nullptr;

  // ---- Reference slots ----------------------------------------------------
  uint32_t refSlots[kReferenceSlots] = {0, 1, 2, 3};  // plane index of each slot's reference
  uint32_t currentPlaneIndex = 4;                    // the free plane the next frame is coded into
  uint32_t refSlotIndex = 0;                         // slot of the current frame
  PlaneLevels planeLevels[kPlaneCount];              // what each plane holds
  // An inter frame was decoded: the stream has some, so the frames they may
  // be coded against keep every level.
  bool decodedInterFrame = false;

  // ---- Calls --------------------------------------------------------------
  FrameState frame;
  uint32_t mode = kModeFresh;
  uint32_t buildNumber = 0;
  uint32_t frameCounter = 0;
  ErrorRecord error;
  uint32_t lastDecodedBytes = 0;  // payload bytes the last decode that read a payload loaded
  // A payload was decoded and its checksum held, so a repeated frame has a
  // picture to give.
  bool decodedPicture = false;

  Level& Coarsest() { return level[0]; }
  Level& Finest() { return level[levels - 1]; }
  const Level& Finest() const { return level[levels - 1]; }
};

// Reads the stream geometry from the opening header (which has passed the
// open tests), plans and allocates the working block and takes the kernel
// table of the chosen CPU level. 0, or ORVO_OPEN_NO_MEMORY when the geometry
// cannot be served or the memory cannot be had.
int32_t OpenContext(CodecContext& c, const uint8_t* openHeader, uint32_t pitchArgument);

// The planes of a frame naming reference slot frameRefSlot (low 2 bits).
void SelectPlanes(CodecContext& c, uint32_t frameRefSlot);
// The plane just coded becomes its slot's reference; the slot's old plane
// is the free one for the next frame.
void UpdateReference(CodecContext& c);

// Whether a frame belongs to the stream: the low nibble of its flags, its
// versionCode, width and height are the opening header's. If not, the error
// record says so (the two flag words in its details).
bool FrameOfStream(CodecContext& c, const uint8_t* frame);

}  // namespace orvo
