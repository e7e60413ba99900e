// SPDX-License-Identifier: BSD-2-Clause
// Shared pieces of the fuzz targets: a reader over the fuzz input, the
// geometry prefix with the CPU level, host pictures allocated at exactly the bytes the codec may
// touch (so AddressSanitizer sees one byte too far), and the frame records.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "common/bytes.h"
#include "dsp/cpu.h"
#include "orvo/orvo.h"

namespace orvo_fuzz {

// Stops the run with a report when a property of the codec is violated: the
// condition is printed, then the program traps, which the fuzzer reports as a
// crash with its input.
#define ORVO_FUZZ_CHECK(condition)                                                              \
  do {                                                                                          \
    if (!(condition)) {                                                                         \
      std::fprintf(stderr, "property violated: %s (%s:%d)\n", #condition, __FILE__, __LINE__); \
      __builtin_trap();                                                                         \
    }                                                                                           \
  } while (0)

// Consumes the fuzz input front to back; past its end every read gives 0.
class ByteReader {
 public:
  ByteReader(const uint8_t* data, size_t size) : data_(data), size_(size) {}
  size_t Remaining() const { return size_ - pos_; }
  const uint8_t* Here() const { return data_ + pos_; }
  void Skip(size_t n) { pos_ += n < Remaining() ? n : Remaining(); }
  uint8_t U8() { return pos_ < size_ ? data_[pos_++] : 0; }
  uint16_t U16() { return uint16_t(U8() | U8() << 8); }
  uint32_t U32() { return uint32_t(U16()) | uint32_t(U16()) << 16; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t pos_ = 0;
};

// Header fields are little-endian words at any address.
using orvo::LoadLE32;
using orvo::StoreLE32;

// Every pixel-format code the open functions accept, the transcoder's three first.
constexpr uint32_t kFormats[7] = {0x00, 0x10, 0x50, 0x20, 0x30, 0x60, 0x70};

// Largest picture side of the decode and transcode inputs, and of the encode
// inputs (each encode input codes its frames twice and decodes them once):
// small enough for tens of millions of executions, large enough for several
// row groups and tiles, and for seven levels to reach a 1x1 coarsest level.
constexpr uint32_t kDecodeSide = 48;
constexpr uint32_t kEncodeSide = 40;

// The geometry prefix (5 bytes) of the decode, transcode and encode inputs:
//   byte 0: width - 1 (mod maxSide); byte 1: height - 1 (mod maxSide);
//   byte 2: bits 0-2 level bits of flags, bit 3 interlaced, bits 4-7 format
//           index (mod formatCount) into kFormats;
//   byte 3: 0 gives pitch argument 0, n > 0 gives width rounded to 16 + n - 1;
//   byte 4: the CPU level of the input's handles (mod 3: portable, sse2,
//           avx2; a level the processor lacks runs as the highest it has).
struct Geometry {
  uint32_t width = 1, height = 1, levelBits = 0, format = 0, pitchArg = 0, cpuLevel = 0;
  bool interlaced = false;

  static Geometry Read(ByteReader& in, uint32_t formatCount, uint32_t maxSide) {
    Geometry g;
    g.width = in.U8() % maxSide + 1;
    g.height = in.U8() % maxSide + 1;
    uint8_t b = in.U8();
    g.levelBits = b & 7u;
    g.interlaced = (b & 8u) != 0;
    g.format = kFormats[(b >> 4) % formatCount];
    uint8_t p = in.U8();
    g.pitchArg = p == 0 ? 0 : ((g.width + 15) & ~15u) + p - 1;
    g.cpuLevel = in.U8() % orvo::dsp::kCpuLevelCount;
    return g;
  }
  // Caps the kernel tables of the handles opened from now on at cpuLevel.
  void UseCpuLevel() const { orvo::dsp::SetCpuMask(orvo::dsp::FlagsOfLevel(orvo::dsp::CpuLevel(cpuLevel))); }
  uint32_t Levels() const { return levelBits == 0 ? 1 : levelBits; }
  uint32_t Pitch() const {
    uint32_t rounded = (width + 15) & ~15u;
    return pitchArg > rounded ? pitchArg : rounded;
  }
  FrameHeader OpeningHeader(uint32_t capacity) const {
    FrameHeader h;
    std::memset(&h, 0, sizeof h);
    h.marker = ORVO_MARKER;
    h.totalSize = capacity;
    h.checkByte = 36;
    h.versionCode = ORVO_VERSION_CODE;
    h.flags = levelBits | format | (interlaced ? ORVO_FLAG_INTERLACED : 0u);
    h.width = uint16_t(width);
    h.height = uint16_t(height);
    return h;
  }
};

// Size of the level `depth` steps coarser than the picture.
inline uint32_t Reduced(uint32_t size, uint32_t depth) {
  for (uint32_t d = 0; d < depth; ++d) size = (size + 1) / 2;
  return size;
}

// A heap block of exactly n bytes (ASan reports any access past it).
struct ExactBuffer {
  std::unique_ptr<uint8_t[]> bytes;
  size_t size = 0;
  explicit ExactBuffer(size_t n = 0, uint8_t fill = 0xA5) : bytes(new uint8_t[n]), size(n) {
    if (n) std::memset(bytes.get(), fill, n);
  }
  uint8_t* data() { return bytes.get(); }
  uint32_t Sum() const {
    uint32_t s = 0;
    for (size_t i = 0; i < size; ++i) s += bytes[i];
    return s;
  }
};

// Byte offset of line L of a plane whose luma pitch is P (chroma: quarter
// step 2q instead of 4q), progressive or interlaced.
inline size_t LineOffset(uint32_t pitch, bool interlaced, bool chroma, uint32_t line) {
  size_t q = pitch >> 2, u = pitch >> 1, k = chroma ? 2 : 4;
  return interlaced ? k * q * (line % 2) + k * u * (line / 2) : k * q * line;
}

// A host picture of w x h in `format` at `pitch`, each plane exactly as long
// as the codec's line addressing and column count need. An input picture
// (`input`) is read as the encoder reads it: 0x50 as 4:2:2, and 4:2:0 with at
// least one chroma line (positions are clamped to line 0 for a one-line
// picture); an output picture as the decoder writes it (0x50 as 4:2:0).
struct HostPicture {
  uint32_t width, height, format, pitch;
  bool interlaced;
  uint32_t chromaLines;
  ExactBuffer y, u, v;

  static uint32_t ChromaLinesOf(uint32_t format, uint32_t height, bool input) {
    if (format & 0x20u) return 0;
    uint32_t f = format & 0x70u;
    if (f == 0x10u || (f == 0x50u && !input)) {
      uint32_t lines = height / 2;
      return lines == 0 && input ? 1 : lines;
    }
    return height;
  }
  static size_t PlaneBytes(uint32_t lines, uint32_t pitch, bool interlaced, bool chroma, uint32_t columns) {
    size_t end = 0;
    for (uint32_t l = 0; l < lines; ++l) {
      size_t e = LineOffset(pitch, interlaced, chroma, l) + columns;
      if (e > end) end = e;
    }
    return end;
  }
  HostPicture(uint32_t w, uint32_t h, uint32_t fmt, uint32_t p, bool inter, bool input)
      : width(w),
        height(h),
        format(fmt),
        pitch(p),
        interlaced(inter),
        chromaLines(ChromaLinesOf(fmt, h, input)),
        y(PlaneBytes(h, p, inter, false, 8 * ((w + 7) / 8))),
        u((fmt & 0x20u) ? 0 : PlaneBytes(chromaLines, p, inter, true, 4 * ((w + 7) / 8))),
        v((fmt & 0x20u) ? 0 : PlaneBytes(chromaLines, p, inter, true, 4 * ((w + 7) / 8))) {}
  bool Grey() const { return (format & 0x20u) != 0; }
  PictureDesc Desc() {
    PictureDesc d;
    d.planes[0] = y.data();
    d.planes[1] = Grey() ? nullptr : u.data();
    d.planes[2] = Grey() ? nullptr : v.data();
    return d;
  }
  uint8_t& Y(uint32_t x, uint32_t line) { return y.data()[LineOffset(pitch, interlaced, false, line) + x]; }
  uint8_t& U(uint32_t x, uint32_t line) { return u.data()[LineOffset(pitch, interlaced, true, line) + x]; }
  uint8_t& V(uint32_t x, uint32_t line) { return v.data()[LineOffset(pitch, interlaced, true, line) + x]; }
  uint32_t Sum() const { return y.Sum() + u.Sum() + v.Sum(); }
};

// Fills a picture's every addressable byte from a small generator: mode 0
// gives smooth gradients, mode m > 0 noise of amplitude 2^m around grey.
inline void FillPicture(HostPicture& p, uint32_t mode, uint32_t seed) {
  uint32_t state = seed * 2654435761u + 12345u;
  auto next = [&state] {
    state ^= state << 13;
    state ^= state >> 17;
    state ^= state << 5;
    return state;
  };
  auto fill = [&](ExactBuffer& plane, uint32_t bias) {
    for (size_t i = 0; i < plane.size; ++i) {
      if (mode == 0) {
        plane.data()[i] = uint8_t(bias + (i % 97) * 2 + (i / 97) * 3 + seed * 7);
      } else {
        uint32_t amplitude = 1u << (mode > 7 ? 7 : mode);
        int value = 128 + int(next() % (2 * amplitude + 1)) - int(amplitude);
        plane.data()[i] = uint8_t(value < 0 ? 0 : value > 255 ? 255 : value);
      }
    }
  };
  fill(p.y, 0);
  fill(p.u, 90);
  fill(p.v, 170);
}

// Same samples inside the picture (columns 0..w-1 of every line; chroma
// columns 0..ceil(w/2)-1 of every chroma line) of a and b, which share a
// geometry. Chroma is compared only when both carry it.
inline bool SameSamples(HostPicture& a, HostPicture& b) {
  for (uint32_t l = 0; l < a.height; ++l)
    if (std::memcmp(&a.Y(0, l), &b.Y(0, l), a.width) != 0) return false;
  if (a.Grey() || b.Grey()) return true;
  uint32_t lines = a.chromaLines < b.chromaLines ? a.chromaLines : b.chromaLines;
  uint32_t cw = (a.width + 1) / 2;
  for (uint32_t l = 0; l < lines; ++l) {
    if (std::memcmp(&a.U(0, l), &b.U(0, l), cw) != 0) return false;
    if (std::memcmp(&a.V(0, l), &b.V(0, l), cw) != 0) return false;
  }
  return true;
}

// The output picture a decode writes: full size, or reduced by outputDepth
// (taken as the decoder takes it: at most levels; levels itself means full).
inline HostPicture OutputPicture(uint32_t width, uint32_t height, uint32_t levels, uint32_t outputDepth,
                                 uint32_t outputFormat, uint32_t pitch, bool interlaced) {
  uint32_t d = outputDepth < levels ? outputDepth : 0;
  return HostPicture(Reduced(width, d), Reduced(height, d), outputFormat, pitch, interlaced, false);
}

// The format a handle writes after SetOutputFormat(format) on a stream of
// `current` format: the rules of DLL_OrvoCodecDecodeEx.
inline uint32_t EffectiveOutputFormat(uint32_t current, uint32_t requested, bool* accepted) {
  *accepted = true;
  if (requested & 0x20u) return requested;
  uint32_t f = requested & 0x70u;
  if (f == 0x00u || f == 0x10u || f == 0x50u) return requested;
  *accepted = false;
  return current;
}

// Frame record of the decode and transcode inputs:
//   byte 0: bits 0-2 outputDepth, bit 3 decodeOption, bits 4-5 both set: no
//           picture (PictureDesc word 0 = 0), bit 6 use DecodeEx, bit 7 take
//           the header as it is (no fix-ups);
//   byte 1: output format for DecodeEx (any byte);
//   byte 2: bit 0 keep the stored checksum (else it is recomputed);
//   then the frame: 52 header bytes and its payload. The frame takes
//   min(totalSize, bytes left) bytes of the input, at least 52 (zero-padded);
//   a totalSize larger than what is left is lowered to it.
struct FrameRecord {
  uint32_t outputDepth = 0;
  bool decodeOption = false, noPicture = false, useDecodeEx = false, rawHeader = false, keepChecksum = false;
  uint32_t outputFormat = 0;
  ExactBuffer frame;

  // False when fewer than 52 bytes of frame are left.
  bool Read(ByteReader& in) {
    if (in.Remaining() < 3 + 52) return false;
    uint8_t c0 = in.U8();
    outputDepth = c0 & 7u;
    decodeOption = (c0 & 8u) != 0;
    noPicture = (c0 & 0x30u) == 0x30u;
    useDecodeEx = (c0 & 0x40u) != 0;
    rawHeader = (c0 & 0x80u) != 0;
    outputFormat = in.U8();
    keepChecksum = (in.U8() & 1u) != 0;
    uint32_t total = LoadLE32(in.Here() + 4);
    size_t left = in.Remaining();
    size_t take = total < left ? total : left;
    size_t length = take < 52 ? 52 : take;
    frame = ExactBuffer(length, 0);
    std::memcpy(frame.data(), in.Here(), take < 52 ? 52 : take);
    in.Skip(length);
    if (total > left) StoreLE32(frame.data() + 4, uint32_t(length));
    return true;
  }
  uint32_t TotalSize() { return LoadLE32(frame.data() + 4); }

  // Makes the frame one of the stream's (marker, version, magic, geometry,
  // low flag nibble) and recomputes its checksum, unless told not to.
  void FixUp(const FrameHeader& open) {
    uint8_t* f = frame.data();
    if (!rawHeader) {
      StoreLE32(f + 0, ORVO_MARKER);
      f[13] = ORVO_VERSION_CODE;
      StoreLE32(f + 24, (LoadLE32(f + 24) & ~0xFu) | (open.flags & 0xFu));
      f[28] = uint8_t(open.width);
      f[29] = uint8_t(open.width >> 8);
      f[30] = uint8_t(open.height);
      f[31] = uint8_t(open.height >> 8);
      StoreLE32(f + 36, ORVO_MAGIC);
    }
    if (!keepChecksum) {
      uint32_t total = TotalSize();
      uint32_t words = total < 52 ? 0 : (total - 52) / 4;
      uint32_t sum = 0;
      for (uint32_t i = 0; i < words; ++i) sum += LoadLE32(f + 52 + 4 * size_t(i));
      StoreLE32(f + 8, sum & 0x7FFFFFFFu);
    }
  }
};

// Decodes one record's frame on `handle` of the given stream, into an output
// picture sized as the decode will write it; returns the decode result and
// adds every output byte into *sink.
inline int32_t DecodeRecord(OrvoCodec* handle, FrameRecord& r, uint32_t width, uint32_t height, uint32_t levels,
                            uint32_t pitch, bool interlaced, uint32_t* currentFormat, uint32_t* sink) {
  bool accepted = true;
  uint32_t format = *currentFormat;
  if (r.useDecodeEx) format = EffectiveOutputFormat(*currentFormat, r.outputFormat, &accepted);
  HostPicture out = OutputPicture(width, height, levels, r.outputDepth, format, pitch, interlaced);
  PictureDesc desc = out.Desc();
  if (r.noPicture) desc.planes[0] = nullptr;
  DecodeParams params;
  DLL_OrvoSetDecDefault(&params);
  params.outputDepth = r.outputDepth;
  params.frameReport = r.decodeOption ? ORVO_DECODE_OPTION : 0u;
  int32_t result = r.useDecodeEx ? DLL_OrvoCodecDecodeEx(handle, &desc, r.frame.data(), &params, r.outputFormat)
                                 : DLL_OrvoCodecDecode(handle, &desc, r.frame.data(), &params);
  if (r.useDecodeEx) {
    ORVO_FUZZ_CHECK(accepted || result == 0);
    *currentFormat = format;
  }
  *sink += out.Sum() + uint32_t(result);
  return result;
}

// Working memory a handle of this geometry plans, in bytes (the block an
// open allocates, less its 16 bytes of alignment slack): the plans of the
// levels, coarsest level first, mirrored here so that targets can bound what
// they let through.
inline uint64_t PlannedMemoryBytes(uint32_t width, uint32_t height, uint32_t levelBits) {
  uint32_t levels = levelBits == 0 ? 1 : levelBits;
  auto ru16 = [](uint64_t u) { return (u + 15) & ~uint64_t(15); };
  uint64_t w[8], h[8];  // by depth: 0 is the finest level
  w[0] = width;
  h[0] = height;
  for (uint32_t d = 1; d < levels; ++d) {
    w[d] = (w[d - 1] + 1) / 2;
    h[d] = (h[d - 1] + 1) / 2;
  }
  uint64_t plane = 0, rows = 0;
  for (uint32_t index = 0; index < levels; ++index) {  // coarsest first
    uint32_t d = levels - 1 - index;
    uint64_t area = (8 * (2 * ((w[d] + 7) / 8)) * (2 * ((h[d] + 7) / 8))) / 4;
    plane = ru16(plane);
    if (index == 0) plane = ru16(plane + 2 * area);
    if (d == 0) {
      uint64_t e = (w[d] + 7) / 8, t = 4 * ((h[d] + 7) / 8) + 4;
      plane = ru16(plane + 2 * (e + 1) + 1 + t * (e + 1));
    }
    plane = ru16(plane + 6 * area);
    uint64_t c = (w[d] + 15) / 16, r = 2 * ((h[d] + 15) / 16);
    uint64_t ring = ru16(rows + 2 * c * r);
    rows = ru16(ring + 128 * c) + 2304 * w[d];
  }
  return 5 * 4 * plane + 4 * rows;
}

}  // namespace orvo_fuzz
