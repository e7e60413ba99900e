// SPDX-License-Identifier: BSD-2-Clause
#include "context/codec_context.h"

#include <cstdlib>
#include <cstring>
#include <limits>

#include "context/large_pages.h"
#include "context/memory_plan.h"
#include "format/frame_header.h"

namespace orvo {

CodecContext::~CodecContext() { std::free(memory.block); }

int32_t OpenContext(CodecContext& c, const uint8_t* openHeader, uint32_t pitchArgument) {
  std::memcpy(c.header, openHeader, hdr::kHostPartBytes);
  const uint32_t flags = Get32(c.header, hdr::kFlags);
  c.interlaced = (flags & ORVO_FLAG_INTERLACED) != 0;
  c.versionCode = c.header[hdr::kVersionCode];
  c.levels = hdr::LevelsOfFlags(flags);
  c.width = Get16(c.header, hdr::kWidth);
  c.height = Get16(c.header, hdr::kHeight);
  const uint32_t rounded = (c.width + 15u) & ~15u;
  c.pitch = pitchArgument > rounded ? pitchArgument : rounded;
  // An opening size below the header admits no payload at all.
  c.capacityWords = PayloadWords(Get32(c.header, hdr::kTotalSize));
  c.pixelFormat = flags & ORVO_FLAG_FORMAT_MASK;
  if (c.width == 0 || c.height == 0) return ORVO_OPEN_NO_MEMORY;

  // Levels from the finest (the picture's size) to the coarsest, each
  // (w + 1) / 2 by (h + 1) / 2 of the one below.
  uint32_t w = c.width, h = c.height;
  for (uint32_t d = 0; d < c.levels; ++d) {
    Level& l = c.level[c.levels - 1 - d];
    l.index = c.levels - 1 - d;
    l.width = w;
    l.height = h;
    l.areaBytes = 32 * ((uint64_t(w) + 7) / 8) * ((uint64_t(h) + 7) / 8);
    w = (w + 1) / 2;
    h = (h + 1) / 2;
  }
  const MemoryPlan plan = PlanMemory(c.level, c.levels);
  // Every size is computed in 64 bits and must fit the address space.
  const uint64_t bytes = 5 * 4 * plan.planeUnits + 4 * plan.rowUnits;
  if (plan.planeUnits > (uint64_t(1) << 40) || plan.rowUnits > (uint64_t(1) << 40) ||
      bytes + 16 > uint64_t(std::numeric_limits<size_t>::max()) ||
      bytes + 16 > uint64_t(std::numeric_limits<ptrdiff_t>::max()))
    return ORVO_OPEN_NO_MEMORY;
  WorkingMemory& m = c.memory;
  m.planeBytes = size_t(4 * plan.planeUnits);
  m.bytes = size_t(bytes);
  // calloc gives the block already zeroed: the row memory is planned far
  // larger than the rows use, and untouched zero pages cost nothing.
  m.block = std::calloc(1, m.bytes + 16);
  if (!m.block) return ORVO_OPEN_NO_MEMORY;
  const uintptr_t raw = reinterpret_cast<uintptr_t>(m.block);
  m.base = static_cast<uint8_t*>(m.block) + ((16 - (raw & 15)) & 15);
  for (uint32_t k = 0; k < kPlaneCount; ++k) m.planes[k] = m.base + size_t(k) * m.planeBytes;
  // The coefficient planes are written densely, frame after frame; the
  // row memory after them is used sparsely and keeps small pages.
  AdviseLargePages(m.base, kPlaneCount * m.planeBytes);
  m.rowMemory = m.base + kPlaneCount * m.planeBytes;
  for (uint32_t i = 0; i < c.levels; ++i) {
    Level& l = c.level[i];
    l.blockMap = m.rowMemory + 4 * size_t(l.blockMapOffset);
    l.lowRing = reinterpret_cast<int16_t*>(m.rowMemory + 4 * size_t(l.lowRingOffset));
    l.rowArea = reinterpret_cast<int16_t*>(m.rowMemory + 4 * size_t(l.rowAreaOffset));
  }
  // The kept regions: from 1024 bytes per column of the finest level's row
  // area on (its rows use about 52), the rest split five ways.
  const Level& finest = c.Finest();
  uint8_t* kept = reinterpret_cast<uint8_t*>(finest.rowArea) + 1024 * size_t(finest.width);
  m.keptBytes = (8192 * size_t(finest.width) / kPlaneCount) & ~size_t(63);
  for (uint32_t k = 0; k < kPlaneCount; ++k) {
    m.kept[k] = reinterpret_cast<KeptRegion*>(kept + k * m.keptBytes);
    c.planeLevels[k].stored = c.levels;
  }
  c.frame.currentPlane = c.frame.referencePlane = m.planes[c.currentPlaneIndex];
  c.kernels = &dsp::ChosenKernels();
  return 0;
}

void SelectPlanes(CodecContext& c, uint32_t frameRefSlot) {
  c.refSlotIndex = frameRefSlot & 3u;
  c.frame.referencePlane = c.memory.planes[c.refSlots[c.refSlotIndex]];
  c.frame.currentPlane = c.memory.planes[c.currentPlaneIndex];
}

void UpdateReference(CodecContext& c) {
  const uint32_t old = c.refSlots[c.refSlotIndex];
  c.refSlots[c.refSlotIndex] = c.currentPlaneIndex;
  c.currentPlaneIndex = old;
}

bool FrameOfStream(CodecContext& c, const uint8_t* frame) {
  const uint32_t flags = Get32(frame, hdr::kFlags);
  const uint32_t openFlags = Get32(c.header, hdr::kFlags);
  if (((flags ^ openFlags) & 0xFu) == 0 && frame[hdr::kVersionCode] == c.versionCode &&
      Get16(frame, hdr::kWidth) == c.width && Get16(frame, hdr::kHeight) == c.height)
    return true;
  c.error = ErrorRecord{ORVO_ERROR_WRONG_STREAM, int32_t(openFlags & 0xFFFFu), int32_t(flags & 0xFFFFu), 0};
  return false;
}

}  // namespace orvo
