// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target: the encoder with random geometry, formats, budgets, frame
// capacities down to 52 bytes and random pictures.
//
// Input: the geometry prefix (fuzz_common.h), one byte rate divisor, one
// byte opening capacity (52 + n * (w * h / 16 + 4) bytes), then up to
// kMaxFrames frame records of five bytes:
//   byte 0: bits 0-1 frameKind, bits 2-3 reference slot, bit 4 interKind,
//           bits 5-7 picture mode (0 smooth, m > 0 noise of amplitude 2^m,
//           7: the previous picture with one line changed);
//   bytes 1-2: frame capacity 52 + (value mod (4 * w * h + 256)) bytes;
//   byte 3: changeShift; byte 4: picture seed.
// Properties: a frame fits its buffer and its checksum holds (or it carries
// the failure mark); a capacity over the opening one fails with -9; intra
// frames that neither the budget nor the capacity cut decode exactly; two
// fresh handles encode the same input to the same bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_common.h"

using namespace orvo_fuzz;

namespace {

constexpr size_t kMaxFrames = 5;  // an intra frame, inter frames, a new intra frame in another slot

// One frame the input asks for: its kind, slot and encoding parameters.
struct FrameRequest {
  uint32_t kind, slot, interKind, mode, capacity, changeShift, seed;
};

struct Produced {
  ExactBuffer frame;
  int32_t result = 0;
  bool intraUncut = false;
  size_t picture = 0;  // index into the source pictures
};

// The format a picture comes back in for an exact comparison: 0x50 is coded
// as 4:2:2, so it is read back as 4:2:2.
uint32_t ExactOutputFormat(uint32_t format) { return (format & 0x70u) == 0x50u ? 0x00u : format; }

void EncodeAll(const Geometry& g, uint32_t rate, uint32_t openCapacity, const std::vector<FrameRequest>& requests,
               std::vector<HostPicture>& pictures, std::vector<Produced>& out) {
  FrameHeader open = g.OpeningHeader(openCapacity);
  OrvoCodec* encoder = DLL_OrvoCodecOpen(&open, g.pitchArg);
  ORVO_FUZZ_CHECK(encoder != nullptr);
  uint32_t factor = g.width > 32 && g.height > 32 ? 2 : 6;
  uint32_t budget = factor * g.width * g.height / (rate == 0 ? 1 : rate);
  for (size_t i = 0; i < requests.size(); ++i) {
    const FrameRequest& s = requests[i];
    Produced p;
    p.frame = ExactBuffer(s.capacity, 0x5A);
    p.picture = i;
    uint8_t* f = p.frame.data();
    std::memcpy(f, &open, 36);
    StoreLE32(f + 4, s.capacity);
    uint32_t flags = (open.flags & ~ORVO_FLAG_KIND_MASK) | (s.kind << ORVO_FLAG_KIND_SHIFT) |
                     (s.interKind ? ORVO_FLAG_INTER_KIND : 0u);
    StoreLE32(f + 24, flags);
    StoreLE32(f + 32, s.slot);
    EncodeParams ep;
    DLL_OrvoSetEncDefault(&ep);
    ep.rateDivisor = rate;
    ep.changeShift = s.changeShift;
    PictureDesc desc = pictures[i].Desc();
    p.result = DLL_OrvoCodecEncode(encoder, &desc, f, &ep);

    bool overCapacity = (s.capacity - 52) / 4 > (openCapacity - 52) / 4;
    if (overCapacity) {
      ORVO_FUZZ_CHECK(p.result == 0);
      ORVO_FUZZ_CHECK(DLL_OrvoCodecLastError(encoder) == ORVO_ERROR_CAPACITY);
    } else {
      ORVO_FUZZ_CHECK(p.result >= 52);
      ORVO_FUZZ_CHECK(uint32_t(p.result) <= s.capacity);
      ORVO_FUZZ_CHECK(uint32_t(p.result) == LoadLE32(f + 4));
      uint32_t sum = LoadLE32(f + 8);
      bool failed = sum == ORVO_CHECKSUM_FAILED;
      ORVO_FUZZ_CHECK(failed || DLL_OrvoCodecTestCheckSum(f) == ORVO_CHECKSUM_OK);
      uint64_t limit = s.capacity < budget ? s.capacity : budget;
      p.intraUncut = !failed && s.kind == ORVO_KIND_INTRA && uint64_t(p.result) * 5 / 4 + 64 < limit;
    }
    out.push_back(std::move(p));
  }
  DLL_OrvoCodecClose(encoder);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  Geometry g = Geometry::Read(in, 7, kEncodeSide);
  g.UseCpuLevel();
  uint32_t rate = in.U8();
  uint32_t openCapacity = 52 + in.U8() * (g.width * g.height / 16 + 4);
  uint32_t pitch = g.Pitch();

  std::vector<FrameRequest> requests;
  std::vector<HostPicture> pictures;
  while (in.Remaining() >= 5 && requests.size() < kMaxFrames) {
    FrameRequest s;
    uint8_t b0 = in.U8();
    s.kind = b0 & 3u;
    s.slot = (b0 >> 2) & 3u;
    s.interKind = (b0 >> 4) & 1u;
    s.mode = b0 >> 5;
    s.capacity = 52 + in.U16() % (4 * g.width * g.height + 256);
    s.changeShift = in.U8();
    s.seed = in.U8();
    pictures.emplace_back(g.width, g.height, g.format, pitch, g.interlaced, true);
    HostPicture& p = pictures.back();
    if (s.mode == 7 && pictures.size() > 1) {
      HostPicture& prev = pictures[pictures.size() - 2];
      std::memcpy(p.y.data(), prev.y.data(), p.y.size);
      if (p.u.size) std::memcpy(p.u.data(), prev.u.data(), p.u.size);
      if (p.v.size) std::memcpy(p.v.data(), prev.v.data(), p.v.size);
      uint32_t line = s.seed % g.height;
      for (uint32_t x = 0; x < g.width; ++x) p.Y(x, line) = uint8_t(p.Y(x, line) + 40 + x);
    } else {
      FillPicture(p, s.mode == 7 ? 0 : s.mode, s.seed);
    }
    requests.push_back(s);
  }
  if (requests.empty()) return 0;

  std::vector<Produced> first, second;
  EncodeAll(g, rate, openCapacity, requests, pictures, first);
  EncodeAll(g, rate, openCapacity, requests, pictures, second);
  for (size_t i = 0; i < first.size(); ++i) {
    ORVO_FUZZ_CHECK(first[i].result == second[i].result);
    ORVO_FUZZ_CHECK(std::memcmp(first[i].frame.data(), second[i].frame.data(), first[i].frame.size) == 0);
  }

  // Decode the stream in order; intra frames that were not cut come back exact.
  FrameHeader open = g.OpeningHeader(openCapacity);
  OrvoCodec* decoder = DLL_OrvoCodecOpen(&open, g.pitchArg);
  ORVO_FUZZ_CHECK(decoder != nullptr);
  uint32_t outFormat = ExactOutputFormat(g.format);
  uint32_t sink = 0;
  for (Produced& p : first) {
    if (p.result == 0) continue;
    HostPicture out(g.width, g.height, outFormat, pitch, g.interlaced, false);
    PictureDesc desc = out.Desc();
    int32_t r = DLL_OrvoCodecDecodeEx(decoder, &desc, p.frame.data(), nullptr, outFormat);
    sink += out.Sum();
    if (p.intraUncut) {
      ORVO_FUZZ_CHECK(r > 0);
      ORVO_FUZZ_CHECK(SameSamples(out, pictures[p.picture]));
    }
  }
  DLL_OrvoCodecClose(decoder);
  volatile uint32_t keep = sink;
  (void)keep;
  return 0;
}
