// SPDX-License-Identifier: BSD-2-Clause
// Helpers shared by the tests: opening headers, host picture buffers laid
// out at a pitch, and small picture generators.
#pragma once

#include <cstdint>
#include <algorithm>
#include <cstring>
#include <random>
#include <vector>

#include "orvo/orvo.h"

namespace orvo_test {

// An opening header as a host fills it.
inline FrameHeader MakeHeader(uint32_t width, uint32_t height, uint32_t levels, uint32_t format,
                              bool interlaced = false, uint32_t capacity = 0) {
  FrameHeader h;
  std::memset(&h, 0, sizeof h);
  h.marker = 0xFFFFFFFFu;
  h.totalSize = capacity ? capacity : 52 + 16 * width * height;
  h.checkByte = 36;
  h.versionCode = 0x71;
  h.flags = (levels & 7u) | format | (interlaced ? ORVO_FLAG_INTERLACED : 0u);
  h.width = uint16_t(width);
  h.height = uint16_t(height);
  return h;
}

// Chroma geometry of a pixel format: columns ceil(w/2); lines h, h/2 or none.
inline uint32_t ChromaLines(uint32_t format, uint32_t height) {
  if (format & 0x20u) return 0;
  return (format & 0x70u) == 0x10u ? height / 2 : height;
}

// A host picture: three planes at pitch P (luma) and P/2 (chroma), with
// `slack` extra lines so that converters may read and write whole blocks.
struct HostPicture {
  uint32_t width = 0, height = 0, format = 0, pitch = 0;
  bool interlaced = false;
  std::vector<uint8_t> y, u, v;

  HostPicture(uint32_t w, uint32_t h, uint32_t fmt, bool inter = false, uint32_t pitchArg = 0, uint8_t pad = 128)
      : width(w), height(h), format(fmt), interlaced(inter) {
    uint32_t rounded = (w + 15) & ~15u;
    pitch = pitchArg > rounded ? pitchArg : rounded;
    y.assign(size_t(pitch) * (h + 2), pad);
    u.assign(size_t(pitch / 2) * (h + 2), pad);
    v.assign(size_t(pitch / 2) * (h + 2), pad);
  }
  // Byte offset of luma line L and chroma line L, as the codec addresses them.
  size_t LumaLine(uint32_t line) const {
    size_t q = pitch >> 2, half = pitch >> 1;
    return interlaced ? 4 * q * (line % 2) + 4 * half * (line / 2) : 4 * q * line;
  }
  size_t ChromaLine(uint32_t line) const {
    size_t q = pitch >> 2, half = pitch >> 1;
    return interlaced ? 2 * q * (line % 2) + 2 * half * (line / 2) : 2 * q * line;
  }
  uint8_t& Y(uint32_t x, uint32_t line) { return y[LumaLine(line) + x]; }
  uint8_t& U(uint32_t x, uint32_t line) { return u[ChromaLine(line) + x]; }
  uint8_t& V(uint32_t x, uint32_t line) { return v[ChromaLine(line) + x]; }
  uint32_t ChromaWidth() const { return (width + 1) / 2; }
  uint32_t ChromaHeight() const { return ChromaLines(format, height); }
  PictureDesc Desc() { return PictureDesc{{y.data(), u.data(), v.data()}}; }

  // Repeats the last sample of every line across the rest of its pitch, as a
  // host pads lines (the padding is coded, and repeating costs least).
  void ReplicateEdges() {
    for (uint32_t l = 0; l < height; ++l) {
      size_t o = LumaLine(l);
      for (uint32_t x = width; x < pitch; ++x) y[o + x] = y[o + width - 1];
    }
    for (uint32_t l = 0; l < ChromaHeight(); ++l) {
      size_t o = ChromaLine(l);
      for (uint32_t x = ChromaWidth(); x < pitch / 2; ++x) {
        u[o + x] = u[o + ChromaWidth() - 1];
        v[o + x] = v[o + ChromaWidth() - 1];
      }
    }
  }

  // The picture's samples (inside width x height and the chroma size) equal.
  bool SameContent(const HostPicture& o) const {
    for (uint32_t l = 0; l < height; ++l)
      if (std::memcmp(&y[LumaLine(l)], &o.y[o.LumaLine(l)], width) != 0) return false;
    for (uint32_t l = 0; l < ChromaHeight(); ++l) {
      if (std::memcmp(&u[ChromaLine(l)], &o.u[o.ChromaLine(l)], ChromaWidth()) != 0) return false;
      if (std::memcmp(&v[ChromaLine(l)], &o.v[o.ChromaLine(l)], ChromaWidth()) != 0) return false;
    }
    return true;
  }
};

// Smooth content (gentle triangle ramps), cheap to code losslessly.
inline void FillSmooth(HostPicture& p, uint32_t seed = 1) {
  auto ramp = [](uint32_t v) { v %= 400; return uint8_t(28 + (v < 200 ? v : 400 - v) / 2); };
  for (uint32_t l = 0; l < p.height; ++l)
    for (uint32_t x = 0; x < p.width; ++x) p.Y(x, l) = ramp(x * 3 + l * 2 + seed * 17);
  for (uint32_t l = 0; l < p.ChromaHeight(); ++l)
    for (uint32_t x = 0; x < p.ChromaWidth(); ++x) {
      p.U(x, l) = uint8_t(100 + ((x + seed) % 40));
      p.V(x, l) = uint8_t(160 - ((l + seed) % 50));
    }
}

// Random content of a given amplitude around mid-grey.
inline void FillRandom(HostPicture& p, uint32_t seed, int amplitude = 127) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> d(-amplitude, amplitude);
  auto px = [&] { return uint8_t(std::clamp(128 + d(rng), 0, 255)); };
  for (uint32_t l = 0; l < p.height; ++l)
    for (uint32_t x = 0; x < p.width; ++x) p.Y(x, l) = px();
  for (uint32_t l = 0; l < p.ChromaHeight(); ++l)
    for (uint32_t x = 0; x < p.ChromaWidth(); ++x) {
      p.U(x, l) = px();
      p.V(x, l) = px();
    }
}

// A frame buffer of `capacity` bytes whose first 36 bytes come from the
// opening header, with the per-frame kind and slot.
inline std::vector<uint8_t> MakeFrameBuffer(const FrameHeader& open, uint32_t kind = ORVO_KIND_INTRA,
                                            uint32_t slot = 0, uint32_t capacity = 0) {
  uint32_t size = capacity ? capacity : open.totalSize;
  std::vector<uint8_t> buffer(size, 0);
  FrameHeader h = open;
  h.totalSize = size;
  h.flags = (h.flags & ~ORVO_FLAG_KIND_MASK) | (kind << ORVO_FLAG_KIND_SHIFT);
  h.refSlotIndex = slot;
  std::memcpy(buffer.data(), &h, buffer.size() < 36 ? buffer.size() : 36);
  return buffer;
}

}  // namespace orvo_test
