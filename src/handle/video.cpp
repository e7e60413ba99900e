/*
 * Reads the stream geometry from an opening header, builds the level chain and carves one zeroed
 * allocation into five planes and the row memory. The constructor only parses; Setup must succeed
 * before planes are selected. For a frame, SelectPlanes turns slot numbers into pointers, and
 * UpdateReference then trades the finished plane for the one in the chosen slot.
 */
#include "handle/video.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "format/frame_header.h"
#include "handle/level.h"

namespace orvo {

TVideo::TVideo(const uint8_t* openHeader, uint32_t pitchArgument) {
  std::memcpy(header, openHeader, 36);
  uint32_t flags = Get32(header, hdr::kFlags);
  interlaced = (flags >> 8) & 1u;
  versionCode = header[hdr::kVersionCode];
  levels = flags & 7u;
  // A count of 0 becomes 1 because BuildChain computes n - 1 on unsigned values.
  if (levels == 0) levels = 1;
  width = Get16(header, hdr::kWidth);
  height = Get16(header, hdr::kHeight);
  uint32_t rounded = (width + 15u) & ~15u;
  // The pitch is at least the width rounded up to 16: width 100 with argument 0 gives 112.
  pitch = pitchArgument > rounded ? pitchArgument : rounded;
  uint32_t total = Get32(header, hdr::kTotalSize);
  // An opening size below the header admits no payload at all.
  capacityWords = PayloadWords(total);
}

TVideo::~TVideo() {
  std::free(memoryBlock);
  delete chain;
}

TCom3* TVideo::CreateLevel(uint32_t levelIndex, uint32_t levelDepth, uint32_t levelPitch, uint32_t levelWidth,
                           uint32_t levelHeight, TCom3* nextLevel) {
  return new TCom3(this, levelIndex, levelDepth, levelPitch, levelWidth, levelHeight, nextLevel);
}

// Builds from finest to coarsest, since each level takes its finer neighbour as next, and returns
// the coarsest. With 3 levels and width 101, indices 2, 1, 0 get depths 0, 1, 2 and widths 101,
// 51, 26.
TCom3* TVideo::BuildChain(uint32_t chainWidth, uint32_t chainHeight, uint32_t chainPitch) {
  uint32_t n = levels;
  TCom3* level = CreateLevel(n - 1, 0, chainPitch, chainWidth, chainHeight, nullptr);
  uint32_t w = (chainWidth + 1) / 2;
  uint32_t h = (chainHeight + 1) / 2;
  try {
    for (uint32_t d = 1; d < n; ++d) {
      level = CreateLevel(n - 1 - d, d, chainPitch, w, h, level);
      w = (w + 1) / 2;
      h = (h + 1) / 2;
    }
  } catch (...) {
    delete level;  // destroys the finer levels built so far
    throw;
  }
  return level;
}

int32_t TVideo::Setup() {
  if (width == 0 || height == 0) return ORVO_OPEN_NO_MEMORY;
  chain = BuildChain(width, height, pitch);
  if (!chain) return ORVO_OPEN_NO_MEMORY;
  uint64_t planeUnits = chain->PlanPlane(0);
  uint64_t rowUnits = chain->PlanRows(0);
  // Every size is computed in 64 bits and must fit the address space.
  uint64_t bytes = 5 * 4 * planeUnits + 4 * rowUnits;
  if (planeUnits > (uint64_t(1) << 40) || rowUnits > (uint64_t(1) << 40) ||
      bytes + 16 > uint64_t(std::numeric_limits<size_t>::max()) ||
      bytes + 16 > uint64_t(std::numeric_limits<ptrdiff_t>::max()))
    return ORVO_OPEN_NO_MEMORY;
  planeBytes = size_t(4 * planeUnits);
  memoryBytes = size_t(bytes);
  // calloc gives the block already zeroed: the row memory is planned far
  // larger than the rows use, and untouched zero pages cost nothing.
  memoryBlock = std::calloc(1, memoryBytes + 16);
  if (!memoryBlock) return ORVO_OPEN_NO_MEMORY;
  uintptr_t raw = reinterpret_cast<uintptr_t>(memoryBlock);
  // Moves up to the next 16-byte boundary, by at most 15 bytes, which the extra 16 allocated
  // cover. An address ending in 8 moves by 8. Only memoryBlock may go to free.
  memoryBase = static_cast<uint8_t*>(memoryBlock) + ((16 - (raw & 15)) & 15);
  for (int k = 0; k < 5; ++k) planes[k] = memoryBase + size_t(k) * planeBytes;
  rowMemory = memoryBase + 5 * planeBytes;
  for (uint32_t s = 0; s < 4; ++s) refSlots[s] = s;
  currentPlaneIndex = 4;
  currentPlane = referencePlane = planes[4];
  pixelFormat = Get32(header, hdr::kFlags) & 0x70u;
  return 0;
}

uint32_t TVideo::Truncate(uint8_t* frameBuffer, uint32_t newSize) {
  frame = frameBuffer;
  return TruncateFrame(frameBuffer, newSize);
}

int32_t TVideo::GetLastErrorEx(int32_t* d1, int32_t* d2, int32_t* d3) const {
  if (d1) *d1 = error.detail1;
  if (d2) *d2 = error.detail2;
  if (d3) *d3 = error.detail3;
  return error.code;
}

void TVideo::SelectPlanes(uint32_t frameRefSlot) {
  refSlotIndex = frameRefSlot & 3u;
  referencePlane = planes[refSlots[refSlotIndex]];
  currentPlane = planes[currentPlaneIndex];
}

// An exchange, so the four slots and currentPlaneIndex together still name each of the five planes
// once. From the initial state with slot 0 selected, slot 0 gets plane 4 and plane 0 becomes the
// next to write. The plane pointers stay as they are until the next SelectPlanes.
void TVideo::UpdateReference() {
  uint32_t old = refSlots[refSlotIndex];
  refSlots[refSlotIndex] = currentPlaneIndex;
  currentPlaneIndex = old;
}

}  // namespace orvo
