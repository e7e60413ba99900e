// A codec handle driven pass by pass, as the drivers do, for the tests of the
// trit-plane coder: fill the packed planes directly, encode them into a frame
// buffer, decode the payload (whole or cut) into another plane.
#pragma once

#include <cstdint>
#include <cstring>
#include <random>
#include <vector>

#include "coding/bit_io.h"
#include "common/bytes.h"
#include "handle/level.h"
#include "handle/video.h"
#include "orvo/orvo.h"
#include "support/test_frames.h"

namespace orvo_test {

struct CodingHarness {
  OrvoCodec* codec = nullptr;
  std::vector<uint8_t> frame;

  CodingHarness(uint32_t width, uint32_t height, uint32_t levels) {
    FrameHeader h = MakeHeader(width, height, levels, 0x00);
    codec = DLL_OrvoCodecOpen(&h, 0);
  }
  ~CodingHarness() { DLL_OrvoCodecClose(codec); }
  CodingHarness(const CodingHarness&) = delete;
  CodingHarness& operator=(const CodingHarness&) = delete;

  orvo::TVideo& v() { return *reinterpret_cast<orvo::TVideo*>(codec); }
  orvo::TCom3& level(uint32_t index) {
    orvo::TCom3* l = v().chain;
    while (index--) l = l->next;
    return *l;
  }
  orvo::TCom3& finest() {
    orvo::TCom3* l = v().chain;
    while (l->next) l = l->next;
    return *l;
  }
  uint8_t* payload() { return frame.data() + 52; }

  // Points the writer at a frame buffer of `capacity` bytes (header
  // included) with a byte budget (0: no budget), as the encode driver does.
  void StartFrame(size_t capacity, size_t budget = 0) {
    frame.assign(capacity, 0);
    orvo::TVideo& h = v();
    const size_t words = capacity >= 52 ? (capacity - 52) / 4 : 0;
    h.frame = frame.data();
    h.payloadBegin = frame.data() + 52;
    h.payloadEnd = frame.data() + 48 + 4 * words;
    const size_t limit = budget && budget < capacity ? budget : capacity;
    h.budgetEnd = frame.data() + 52 + ((limit - 52) & ~size_t(3));
  }

  // The encode body: map (inter), eight LowPasses, the DetailPasses.
  // Codes plane `from`; returns the checksum (0x80000001 on failure) and the
  // payload bytes.
  uint32_t Encode(size_t* payloadBytes = nullptr, uint32_t from = 0) {
    orvo::TVideo& h = v();
    h.currentPlane = h.planes[from];
    uint32_t s = h.StartWriting();
    bool failed = false;
    if (h.interMode != 0) {
      h.chain->BuildBlockMaps(true);
      s = (s + h.chain->EncodeBlockMap()) & 0x7FFFFFFFu;
    }
    for (int32_t n = 7; n >= 0 && !failed; --n) {
      const int32_t r = h.chain->EncodeLowPass(n);
      if (r < 0)
        failed = true;
      else
        s = (s + uint32_t(r)) & 0x7FFFFFFFu;
    }
    for (int32_t i = int32_t(h.tritPlaneCount) - 1; i >= -int32_t(h.levels) && !failed; --i)
      s = (s + h.chain->EncodeDetailPass(i)) & 0x7FFFFFFFu;
    const uint32_t f = h.FinishWriting();
    if (payloadBytes) *payloadBytes = size_t(h.bitPointer - h.payloadBegin);
    return failed ? 0x80000001u : (s + f) & 0x7FFFFFFFu;
  }

  // The decode body over the first `bytes` payload bytes, into plane `into`.
  uint32_t Decode(size_t bytes, uint32_t into, uint32_t tritPlanes) {
    orvo::TVideo& h = v();
    h.payloadBegin = frame.data() + 52;
    h.readLimit = h.payloadBegin + bytes;
    h.payloadEnd = h.payloadBegin + (bytes & ~size_t(3)) + 4;
    h.currentPlane = h.planes[into];
    std::memset(h.currentPlane, 0, h.planeBytes);
    h.tritPlaneCount = tritPlanes;
    uint32_t s = h.StartReading();
    if (h.interMode != 0) {
      s = (s + h.chain->DecodeBlockMap()) & 0x7FFFFFFFu;
      h.chain->BuildBlockMaps(false);
    }
    h.chain->PrepareLowAreas(h.interMode);
    for (int32_t n = 7; n >= 0; --n) s = (s + h.chain->DecodeLowPass(n)) & 0x7FFFFFFFu;
    for (int32_t i = int32_t(h.tritPlaneCount) - 1; i >= -int32_t(h.levels); --i)
      s = (s + h.chain->DecodeDetailPass(i)) & 0x7FFFFFFFu;
    return (s + h.FinishReading()) & 0x7FFFFFFFu;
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
  for (orvo::TCom3* l = c.v().chain; l; l = l->next) {
    for (uint32_t p = 0; p < 8; ++p) {
      uint32_t categories = 0;
      for (uint32_t j = 0; j < 8; ++j) {
        if (j >= 6 && !l->IsCoarsest()) continue;
        uint8_t* area = j < 6 ? l->DetailArea(plane, j) : l->LowArea(plane, j - 6);
        const bool any = p < planesUsed && FillArea(rng, area, l->areaBytes, p, busy, density);
        if (p >= planesUsed) FillArea(rng, area, l->areaBytes, p, 0.0, 0.0);
        if (any) categories |= 1u << j;
      }
      l->planeCategories[p] = categories;
    }
  }
}

}  // namespace orvo_test
