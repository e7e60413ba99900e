// SPDX-License-Identifier: BSD-2-Clause
// A codec context driven pass by pass, as the drivers do, for the tests of
// the trit-plane coder: fill the packed planes directly, write them into a
// frame buffer, read the payload (whole or cut) into another plane.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "api/handle.h"
#include "coding/bit_reader.h"
#include "coding/bit_writer.h"
#include "coding/payload_reader.h"
#include "coding/payload_writer.h"
#include "common/bytes.h"
#include "format/payload_span.h"
#include "orvo/orvo.h"
#include "support/test_frames.h"

namespace orvo_test {

struct CodingHarness {
  OrvoCodec* codec = nullptr;
  std::vector<uint8_t> frame;
  orvo::BitWriter writer;  // set by StartFrame and Encode
  orvo::BitReader reader;  // set by StartReading and Decode

  CodingHarness(uint32_t width, uint32_t height, uint32_t levels) {
    FrameHeader h = MakeHeader(width, height, levels, 0x00);
    codec = DLL_OrvoCodecOpen(&h, 0);
  }
  ~CodingHarness() { DLL_OrvoCodecClose(codec); }
  CodingHarness(const CodingHarness&) = delete;
  CodingHarness& operator=(const CodingHarness&) = delete;

  orvo::CodecContext& c() { return orvo::ContextOf(codec); }
  orvo::FrameState& f() { return c().frame; }
  uint8_t* plane(uint32_t k) { return c().memory.planes[k]; }
  size_t planeBytes() { return c().memory.planeBytes; }
  orvo::Level& level(uint32_t index) { return c().level[index]; }
  orvo::Level& finest() { return c().Finest(); }
  uint8_t* payload() { return frame.data() + 52; }

  // A frame buffer of `capacity` bytes (header included) with a byte budget
  // (0: none), and a writer at its payload, as the encode driver sets them.
  orvo::BitWriter& StartFrame(size_t capacity, size_t budget = 0) {
    frame.assign(capacity, 0);
    f().payload = orvo::WritingSpan(frame.data(), uint32_t(capacity), budget ? budget : capacity);
    writer = orvo::BitWriter::Start(f().payload);
    return writer;
  }

  // A reader over the first `bytes` payload bytes, as the decode driver sets
  // it for a frame of 52 + bytes bytes.
  orvo::BitReader& StartReading(size_t bytes) {
    reader = orvo::BitReader::Start(orvo::ReadingSpan(frame.data(), uint32_t(52 + bytes)));
    return reader;
  }

  // The payload of plane `from` (block map in inter mode, LowPasses,
  // DetailPasses) and its flush; returns the checksum (ORVO_CHECKSUM_FAILED
  // on failure) and the payload bytes.
  uint32_t Encode(size_t* payloadBytes = nullptr, uint32_t from = 0) {
    f().currentPlane = plane(from);
    writer = orvo::BitWriter::Start(f().payload);
    const bool coded = orvo::WritePayload(c(), writer);
    writer.Finish();
    if (payloadBytes) *payloadBytes = size_t(writer.pointer - f().payload.begin);
    return coded ? writer.Checksum() : ORVO_CHECKSUM_FAILED;
  }

  // The payload's first `bytes` bytes read into plane `into`; returns the
  // checksum of the words read.
  uint32_t Decode(size_t bytes, uint32_t into, uint32_t tritPlanes) {
    f().currentPlane = plane(into);
    std::memset(f().currentPlane, 0, planeBytes());
    f().tritPlaneCount = tritPlanes;
    orvo::ReadPayload(c(), StartReading(bytes));
    return reader.Checksum();
  }
};

// A random valid PlanePair: each of the sixteen trits is non-zero with
// probability `density` (then +1 or -1 alike).
inline uint32_t RandomPlanePair(std::mt19937& rng, double density) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  uint32_t pair = 0;
  for (int f = 0; f < 16; ++f)
    if (u(rng) < density) pair |= uint32_t(u(rng) < 0.5 ? 1 : 2) << (2 * f);
  return pair;
}

// Fills plane p of an area with random PlanePairs (a fraction `busy` of the
// tiles non-zero); returns whether any is non-zero.
inline bool FillArea(std::mt19937& rng, uint8_t* area, uint64_t areaBytes, uint32_t p, double busy,
                     double density) {
  std::uniform_real_distribution<double> u(0.0, 1.0);
  bool any = false;
  for (uint64_t offset = 0; offset < areaBytes; offset += 32) {
    uint32_t pair = 0;
    if (u(rng) < busy) {
      pair = RandomPlanePair(rng, density);
      if (u(rng) < 0.02) pair = 0xAAAAAAAAu;
    }
    orvo::StoreLE32(area + offset + 4 * p, pair);
    any |= pair != 0;
  }
  return any;
}

// Fills every area of `plane` for planes 0 .. planesUsed - 1 and sets the
// levels' planeCategories to match.
inline void FillPlanes(CodingHarness& c, uint8_t* plane, uint32_t planesUsed, uint32_t seed, double busy = 0.3,
                       double density = 0.3) {
  std::mt19937 rng(seed);
  for (uint32_t i = 0; i < c.c().levels; ++i) {
    orvo::Level& l = c.level(i);
    for (uint32_t p = 0; p < 8; ++p) {
      uint32_t categories = 0;
      for (uint32_t j = 0; j < 8; ++j) {
        if (j >= 6 && i != 0) continue;
        uint8_t* area = j < 6 ? l.DetailArea(plane, j) : l.LowArea(plane, j - 6);
        const bool any = p < planesUsed && FillArea(rng, area, l.areaBytes, p, busy, density);
        if (p >= planesUsed) FillArea(rng, area, l.areaBytes, p, 0.0, 0.0);
        if (any) categories |= 1u << j;
      }
      l.planeCategories[p] = categories;
    }
  }
}

}  // namespace orvo_test
