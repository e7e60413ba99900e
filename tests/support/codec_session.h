// SPDX-License-Identifier: BSD-2-Clause
// Small RAII wrappers over the C interface for tests: an encoder that turns
// HostPictures into frames, and a decoder that turns frames back.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "api/handle.h"
#include "coding/payload_reader.h"
#include "orvo/orvo.h"
#include "support/test_frames.h"

namespace orvo_test {

struct Handle {
  OrvoCodec* codec = nullptr;
  Handle() = default;
  explicit Handle(OrvoCodec* c) : codec(c) {}
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { DLL_OrvoCodecClose(codec); }
  orvo::CodecContext& context() { return orvo::ContextOf(codec); }
  // The plane the last decode read its payload into, with every level (a
  // decode without a picture or of a reduced one only parses some).
  uint8_t* DecodedPlane() {
    orvo::CodecContext& c = context();
    for (uint32_t k = 0; k < orvo::kPlaneCount; ++k)
      if (c.memory.planes[k] == c.frame.currentPlane) orvo::CompletePlane(c, k, c.levels);
    return c.frame.currentPlane;
  }
};

using Frame = std::vector<uint8_t>;

inline uint32_t TotalSize(const Frame& f) {
  uint32_t v;
  std::memcpy(&v, f.data() + 4, 4);
  return v;
}

// Encodes one picture; the returned frame is cut to its totalSize.
inline Frame EncodeFrame(OrvoCodec* enc, const FrameHeader& open, HostPicture& pic, uint32_t kind = ORVO_KIND_INTRA,
                         uint32_t slot = 0, EncodeParams* params = nullptr, uint32_t extraFlags = 0) {
  Frame f = MakeFrameBuffer(open, kind, slot);
  uint32_t flags;
  std::memcpy(&flags, f.data() + 24, 4);
  flags |= extraFlags;
  std::memcpy(f.data() + 24, &flags, 4);
  PictureDesc d = pic.Desc();
  int32_t size = DLL_OrvoCodecEncode(enc, &d, f.data(), params);
  f.resize(size > 0 ? size_t(size) : 0);
  return f;
}

}  // namespace orvo_test

namespace orvo_test {

// A frame that neither the budget nor the capacity can have cut: every
// budget test saw the writer before the budget's last whole word.
inline bool Uncut(const Frame& f, uint32_t width, uint32_t height, uint32_t capacity, uint32_t rateDivisor = 0) {
  uint32_t checksum;
  std::memcpy(&checksum, f.data() + 8, 4);
  uint64_t limit = std::min<uint64_t>(OrvoFrameBudget(width, height, rateDivisor), capacity);
  uint64_t budgetEnd = limit < 52 ? 52 : 52 + ((limit - 52) & ~uint64_t(3));
  return !f.empty() && checksum != ORVO_CHECKSUM_FAILED && f.size() < budgetEnd && f.size() + 4 < capacity;
}

// The header of a coded frame.
inline FrameHeader HeaderOf(const Frame& f) {
  FrameHeader h;
  std::memcpy(&h, f.data(), 52);
  return h;
}

// Decodes a frame into a fresh host picture of the output size.
inline int32_t DecodeInto(OrvoCodec* dec, const Frame& f, HostPicture& out, DecodeParams* params = nullptr) {
  PictureDesc d = out.Desc();
  return DLL_OrvoCodecDecode(dec, &d, f.data(), params);
}

}  // namespace orvo_test
