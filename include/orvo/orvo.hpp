// SPDX-License-Identifier: BSD-2-Clause
/// @file orvo/orvo.hpp
/// @brief orvo: a header-only C++20 wrapper of the C interface in orvo.h.
///
/// - RAII handles: Encoder, Decoder and Transcoder close their handle when they
///   go out of scope; they move, they do not copy.
/// - A host writes no wire-format detail: a StreamDesc (picture size, pixel
///   format, interlace, levels, what the host bytes carry) makes the opening
///   header and tells the frame capacity; pictures are the host's planes with
///   a pitch each for luma and chroma, at the picture's own size, odd sizes
///   included (an odd-height 4:2:0 picture comes back exactly); an encode
///   says whether the frame was cut by its budget or by its buffer; StreamTags
///   reads and writes the host bytes as `orvo encode` does.
/// - Buffers are std::span. The C functions cannot know how long a host buffer
///   is, so every call checks the spans first: a frame must hold its 52-byte
///   header and all of its totalSize bytes, and totalSize must be at least 52;
///   picture planes must hold every line of the picture at their pitch. A
///   buffer that fails a check never reaches the library.
/// - Failures come back as Result<T>, holding either the value or an Error with
///   the code, its details and a one-line text. Text exists for every open
///   status, downscale status, last-error code and checksum result of orvo.h.
///
/// Nothing here throws; nothing prints. Allocation happens at open and, for a
/// handle whose pictures must be copied, at the first picture.
#ifndef ORVO_ORVO_HPP
#define ORVO_ORVO_HPP

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <numeric>
#include <span>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "orvo/orvo.h"

/// The C++ wrapper of orvo.h.
namespace orvo {

// ---- Versions ------------------------------------------------------------------

// The library's version, and the version code every frame carries.
inline constexpr int kVersionMajor = ORVO_VERSION_MAJOR;                 ///< ORVO_VERSION_MAJOR
inline constexpr int kVersionMinor = ORVO_VERSION_MINOR;                 ///< ORVO_VERSION_MINOR
inline constexpr int kVersionPatch = ORVO_VERSION_PATCH;                 ///< ORVO_VERSION_PATCH
inline constexpr const char* kVersionString = ORVO_VERSION_STRING;       ///< ORVO_VERSION_STRING
inline constexpr uint32_t kBitstreamVersion = ORVO_VERSION_CODE;         ///< ORVO_VERSION_CODE, in every frame

// ---- Texts for the codes of orvo.h ----------------------------------------

/// The text of an ORVO_OPEN_* status.
inline const char* OpenStatusText(int32_t status) {
  switch (status) {
    case ORVO_OPEN_OK: return "success";
    case ORVO_OPEN_NULL_HEADER: return "no opening header";
    case ORVO_OPEN_BAD_CHECK_BYTE: return "checkByte is below 36";
    case ORVO_OPEN_BAD_MARKER: return "marker is not 0xFFFFFFFF";
    case ORVO_OPEN_BAD_VERSION: return "version code is neither 0 nor 0x71";
    case ORVO_OPEN_NO_SIZE: return "totalSize is 0";
    case ORVO_OPEN_BAD_FORMAT: return "pixel format refused";
    case ORVO_OPEN_NO_MEMORY: return "geometry unusable, memory unavailable or handle kind not available";
    default: return "unknown open status";
  }
}

/// The text of an ORVO_DS_* status.
inline const char* DownscaleStatusText(int32_t status) {
  switch (status) {
    case ORVO_DS_NULL_HANDLE: return "no handle";
    case ORVO_DS_NOT_TRANSCODER: return "the handle is not a transcoder";
    default: return "unknown downscale status";
  }
}

/// The text of an ORVO_ERROR_* last-error code.
inline const char* ErrorCodeText(int32_t code) {
  switch (code) {
    case ORVO_ERROR_NONE: return "no error";
    case ORVO_ERROR_WRONG_STREAM: return "frame of another stream (levels, format or size differ)";
    case ORVO_ERROR_CHECKSUM: return "checksum mismatch (the frame is damaged)";
    case ORVO_ERROR_CAPACITY: return "frame buffer larger than the capacity given at open";
    case ORVO_ERROR_NOTHING_TO_REPEAT: return "repeated frame, but no picture has been decoded to repeat";
    case ORVO_ERROR_CODING_FAILED:
      return "the coarsest level did not fit the frame buffer; the frame is marked failed and must not be stored";
    default: return "unknown error code";
  }
}

/// The text of an ORVO_CHECKSUM_* result of DLL_OrvoCodecTestCheckSum.
inline const char* ChecksumResultText(int32_t result) {
  switch (result) {
    case ORVO_CHECKSUM_OK: return "checksum holds";
    case ORVO_CHECKSUM_ABSENT: return "frame carries no checksum";
    case ORVO_CHECKSUM_MISMATCH: return "checksum mismatch";
    case ORVO_CHECKSUM_NULL_FRAME: return "no frame";
    default: return "unknown checksum result";
  }
}

// ---- Errors and results -----------------------------------------------------

/// Why a call failed: who refused, the code of orvo.h, its details and a
/// one-line text.
struct Error {
  /// Who refused.
  enum class Kind {
    kBuffer,     ///< the wrapper refused a span (too short, bad totalSize, bad geometry)
    kOpen,       ///< an open function refused; code is the open status
    kEncode,     ///< code is the last-error code (ORVO_ERROR_CODING_FAILED for a frame that did not fit)
    kDecode,     ///< code is the last-error code (or 0: not a coded frame)
    kDownscale,  ///< code is the downscale status or the last-error code
    kTruncate,   ///< truncation refused (a size below 52, or the codec's 0)
  };
  Kind kind = Kind::kBuffer;  ///< who refused
  int32_t code = 0;           ///< the status or last-error code of orvo.h, 0 for the wrapper's own refusals
  int32_t detail1 = 0;        ///< first detail of the last error (see ORVO_ERROR_*)
  int32_t detail2 = 0;        ///< second detail
  int32_t detail3 = 0;        ///< third detail
  std::string message;        ///< what went wrong, in one line
};

/// A value of type T or the Error that kept it from being made. value(), *
/// and -> need ok(); error() needs !ok().
template <class T = std::monostate>
class Result {
 public:
  /// A success.
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit on purpose
  /// A failure.
  Result(Error error) : v_(std::move(error)) {}  // NOLINT
  bool ok() const { return v_.index() == 0; }  ///< Whether it holds a value.
  explicit operator bool() const { return ok(); }  ///< ok()
  T& value() { return std::get<0>(v_); }  ///< The value.
  const T& value() const { return std::get<0>(v_); }  ///< The value.
  T& operator*() { return value(); }  ///< The value.
  T* operator->() { return &value(); }  ///< The value's members.
  const Error& error() const { return std::get<1>(v_); }  ///< The failure.

 private:
  std::variant<T, Error> v_;
};
using Status = Result<std::monostate>;  ///< Success or an Error.

namespace detail {
inline Error MakeError(Error::Kind kind, int32_t code, std::string message, int32_t d1 = 0, int32_t d2 = 0,
                       int32_t d3 = 0) {
  Error e;
  e.kind = kind;
  e.code = code;
  e.detail1 = d1;
  e.detail2 = d2;
  e.detail3 = d3;
  e.message = std::move(message);
  return e;
}
inline std::string Hex(uint32_t v) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08x", unsigned(v));
  return text;
}
// The last error of a handle as an Error of the given kind.
inline Error FromLastError(Error::Kind kind, OrvoCodec* codec) {
  int32_t d1 = 0, d2 = 0, d3 = 0;
  int32_t code = DLL_OrvoCodecLastErrorEx(codec, &d1, &d2, &d3);
  std::string text = ErrorCodeText(code);
  if (code == ORVO_ERROR_CHECKSUM)
    text += " (stored " + Hex(uint32_t(d1)) + ", computed " + Hex(uint32_t(d2)) + ")";
  else if (code == ORVO_ERROR_WRONG_STREAM)
    text += " (stream flags " + Hex(uint32_t(d1)) + ", frame flags " + Hex(uint32_t(d2)) + ")";
  else if (code == ORVO_ERROR_CAPACITY || code == ORVO_ERROR_CODING_FAILED)
    text += " (" + std::to_string(d1) + " payload words, capacity " + std::to_string(d2) + ")";
  return MakeError(kind, code, std::move(text), d1, d2, d3);
}
inline uint32_t Load32(const uint8_t* p) {
  return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24;
}
inline void Store32(uint8_t* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = uint8_t(v >> (8 * i));
}
}  // namespace detail

// ---- Frame headers ------------------------------------------------------------

/// Reads the 52-byte little-endian header at the start of bytes.
inline Result<FrameHeader> ReadHeader(std::span<const uint8_t> bytes) {
  if (bytes.size() < ORVO_HEADER_BYTES)
    return detail::MakeError(Error::Kind::kBuffer, 0,
                             "frame shorter than its 52-byte header (" + std::to_string(bytes.size()) + " bytes)");
  const uint8_t* p = bytes.data();
  FrameHeader h;
  h.marker = detail::Load32(p);
  h.totalSize = detail::Load32(p + 4);
  h.checkSum = detail::Load32(p + 8);
  h.checkByte = p[12];
  h.versionCode = p[13];
  std::memcpy(h.hostBytes, p + 14, 10);
  h.flags = detail::Load32(p + 24);
  h.width = uint16_t(p[28] | p[29] << 8);
  h.height = uint16_t(p[30] | p[31] << 8);
  h.refSlotIndex = detail::Load32(p + 32);
  h.magic = detail::Load32(p + 36);
  h.planeInfo = detail::Load32(p + 40);
  h.buildNumber = uint16_t(p[44] | p[45] << 8);
  h.codingFlags = p[46];
  std::memcpy(h.reserved, p + 47, 5);
  return h;
}

/// Writes a header as its 52 little-endian bytes.
inline void WriteHeader(const FrameHeader& h, std::span<uint8_t, ORVO_HEADER_BYTES> out) {
  uint8_t* p = out.data();
  detail::Store32(p, h.marker);
  detail::Store32(p + 4, h.totalSize);
  detail::Store32(p + 8, h.checkSum);
  p[12] = h.checkByte;
  p[13] = h.versionCode;
  std::memcpy(p + 14, h.hostBytes, 10);
  detail::Store32(p + 24, h.flags);
  p[28] = uint8_t(h.width), p[29] = uint8_t(h.width >> 8);
  p[30] = uint8_t(h.height), p[31] = uint8_t(h.height >> 8);
  detail::Store32(p + 32, h.refSlotIndex);
  detail::Store32(p + 36, h.magic);
  detail::Store32(p + 40, h.planeInfo);
  p[44] = uint8_t(h.buildNumber), p[45] = uint8_t(h.buildNumber >> 8);
  p[46] = h.codingFlags;
  std::memcpy(p + 47, h.reserved, 5);
}

/// A frame span the C functions may be given: it holds the header and all
/// totalSize bytes, and totalSize is at least 52.
inline Status CheckFrame(std::span<const uint8_t> frame) {
  if (frame.size() < ORVO_HEADER_BYTES)
    return detail::MakeError(Error::Kind::kBuffer, 0,
                             "frame shorter than its 52-byte header (" + std::to_string(frame.size()) + " bytes)");
  uint32_t total = detail::Load32(frame.data() + 4);
  if (total < ORVO_HEADER_BYTES)
    return detail::MakeError(Error::Kind::kBuffer, 0,
                             "frame totalSize " + std::to_string(total) + " is below the 52-byte header");
  if (total > frame.size())
    return detail::MakeError(Error::Kind::kBuffer, 0,
                             "frame totalSize " + std::to_string(total) + " exceeds its buffer of " +
                                 std::to_string(frame.size()) + " bytes");
  return std::monostate{};
}

/// DLL_OrvoCodecTestCheckSum on a checked span: ORVO_CHECKSUM_OK, _ABSENT or _MISMATCH.
inline Result<int32_t> TestCheckSum(std::span<const uint8_t> frame) {
  if (Status s = CheckFrame(frame); !s) return s.error();
  return DLL_OrvoCodecTestCheckSum(frame.data());
}

/// Whether bytes start with a coded frame's header: marker, a checkByte of at
/// least 36, version code and magic (what finds frames in a byte stream).
inline bool LooksLikeFrameHeader(std::span<const uint8_t> bytes) {
  return bytes.size() >= ORVO_HEADER_BYTES && detail::Load32(bytes.data()) == ORVO_MARKER &&
         bytes[12] >= ORVO_MIN_CHECK_BYTE && bytes[13] == ORVO_VERSION_CODE &&
         detail::Load32(bytes.data() + 36) == ORVO_MAGIC;
}

/// How the decoder reads a frame: an inter frame is decoded against its
/// slot's reference, an intra frame alone (a decoder may start there). A
/// frame replaces its slot's reference unless it is an inter frame of
/// frameKind 0, which every inter frame of an encoder's group is.
inline bool IsInterFrame(const FrameHeader& h) {
  return (h.flags & ORVO_FLAG_INTER_CODED) && ((h.flags & ORVO_FLAG_KIND_MASK) >> ORVO_FLAG_KIND_SHIFT) != ORVO_KIND_INTRA;
}
/// Whether a frame replaces its slot's reference (see IsInterFrame).
inline bool ReplacesReference(const FrameHeader& h) { return !IsInterFrame(h) || (h.flags & ORVO_FLAG_KIND_MASK) != 0; }

/// The frame counter of a coded frame, 0 if the header is not one.
inline Result<int32_t> FrameCounter(std::span<const uint8_t> frame) {
  if (frame.size() < ORVO_HEADER_BYTES)
    return detail::MakeError(Error::Kind::kBuffer, 0, "frame shorter than its 52-byte header");
  return DLL_OrvoCheckFrameHead(frame.data());
}

// ---- Geometry ------------------------------------------------------------------

/// Whether a pixel format is luma only (any code with bit 0x20).
inline bool IsGrey(uint32_t format) { return (format & 0x20u) != 0; }
/// Whether the decoder writes a pixel format as 4:2:0 (0x10 and 0x50).
inline bool Is420Output(uint32_t format) {
  return !IsGrey(format) && ((format & 0x70u) == 0x10u || (format & 0x70u) == 0x50u);
}

namespace detail {
// A size halved `times` times, each halving rounding up.
inline uint32_t Halve(uint32_t size, uint32_t times) {
  for (; times > 0; --times) size = (size + 1) / 2;
  return size;
}
// Luma bytes the codec reads or writes on every line: whole groups of eight.
// Each chroma plane gets half of that.
inline uint32_t CodecColumns(uint32_t width) { return 8 * ((width + 7) / 8); }
// Where line `line` of a plane starts in the codec's layout at `pitch`:
// line * pitch for luma and line * pitch / 2 for chroma when the pitch is a
// multiple of 4, which every handle opened with pitch 0 has.
inline size_t LineOffset(uint32_t line, uint32_t pitch, bool interlaced, bool chroma) {
  size_t q = pitch >> 2, u = pitch >> 1, unit = chroma ? 2 : 4;
  return interlaced ? unit * q * (line % 2) + unit * u * (line / 2) : unit * q * line;
}
}  // namespace detail

/// The geometry of a handle, as the codec derives it from the opening header:
/// the coded size, which for a 4:2:0 picture of odd height is one line more
/// than the picture's (see StreamDesc).
struct Geometry {
  uint32_t width = 0;       ///< coded luma width
  uint32_t height = 0;      ///< coded luma height
  uint32_t levels = 1;      ///< wavelet levels, 1-7
  uint32_t format = 0;      ///< pixel format, ORVO_FORMAT_*
  uint32_t pitch = 0;       ///< luma pitch of the handle's planes (chroma: half)
  bool interlaced = false;  ///< lines stored as two fields

  /// The geometry a handle opened with h and pitchArg has.
  static Geometry FromHeader(const FrameHeader& h, uint32_t pitchArg = 0) {
    Geometry g;
    g.width = h.width;
    g.height = h.height;
    g.levels = (h.flags & ORVO_FLAG_LEVELS_MASK) < 2 ? 1 : (h.flags & ORVO_FLAG_LEVELS_MASK);
    g.format = h.flags & ORVO_FLAG_FORMAT_MASK;
    g.interlaced = (h.flags & ORVO_FLAG_INTERLACED) != 0;
    uint32_t rounded = (g.width + 15u) & ~15u;
    g.pitch = pitchArg > rounded ? pitchArg : rounded;
    return g;
  }
  /// Output depth as the decoder applies it: 0 and levels or more mean full size.
  uint32_t EffectiveDepth(uint32_t depth) const { return depth >= levels ? 0 : depth; }
  /// Width at an output depth (each halving rounds up).
  uint32_t WidthAt(uint32_t depth) const { return detail::Halve(width, EffectiveDepth(depth)); }
  /// Height at an output depth (each halving rounds up).
  uint32_t HeightAt(uint32_t depth) const { return detail::Halve(height, EffectiveDepth(depth)); }
  /// Chroma lines the encoder reads for a picture of luma height h: h / 2
  /// only for 0x10 (0x50 is read as 4:2:2).
  static uint32_t InputChromaLines(uint32_t format, uint32_t h) {
    return IsGrey(format) ? 0 : (format & 0x70u) == 0x10u ? h / 2 : h;
  }
  /// Chroma lines the decoder writes for a picture of luma height h: h / 2
  /// for 0x10 and 0x50.
  static uint32_t ChromaLines(uint32_t format, uint32_t h) { return IsGrey(format) ? 0 : Is420Output(format) ? h / 2 : h; }
  /// Bytes a plane of the codec's layout spans: `columns` bytes of each of its
  /// lines, the lines addressed at the pitch.
  static size_t PlaneBytes(uint32_t lines, uint32_t columns, uint32_t pitch, bool interlaced, bool chroma) {
    size_t end = 0;
    for (uint32_t line = lines > 2 ? lines - 2 : 0; line < lines; ++line)
      end = std::max(end, detail::LineOffset(line, pitch, interlaced, chroma) + columns);
    return end;
  }
};

// ---- Host bytes ------------------------------------------------------------------

/// @page host_bytes The host bytes
/// What a stream carries of its source in the ten host bytes of every frame
/// header (offsets 14-23), which the codec itself never reads. `orvo encode`
/// writes them from the Y4M stream header, StreamDesc::OpeningHeader from its
/// tags (orvo::StreamTags); every host that writes or reads .orvo streams uses
/// this layout:
/// @verbatim
///   byte 14-15  frame-rate numerator, 16-bit little-endian   (0: none)
///   byte 16-17  frame-rate denominator, 16-bit little-endian
///   byte 18-19  pixel-aspect numerator, 16-bit little-endian (0:0: none)
///   byte 20-21  pixel-aspect denominator, 16-bit little-endian
///   byte 22     bits 0-2: chroma siting, the Y4M C tag (Chroma)
///               bits 3-5: interlace, the Y4M I tag (Interlace)
///               bit 6:    the coded height is one line more than the picture's
///               bit 7:    the coded width is one column more than the picture's
///   byte 23     bits 0-3: layout version, 1 (0: the bytes carry nothing)
///               bits 4-5: colour range, the Y4M XCOLORRANGE tag (0 none, 1 LIMITED, 2 FULL)
///               bit 6:    the Y4M XYSCSS tag is present (its value follows from the C tag)
///               bit 7:    the aspect is given as A0:0 (unknown); bytes 18-21 are then 0
/// @endverbatim
/// Rates and aspects that do not fit 16 bits are stored as the closest
/// fraction that does. Codes the layout does not define (chroma 7, interlace
/// 6 and 7, colour range 3, bit 7 of byte 23 with an aspect) are never
/// written; StreamTags::Fault names them.

/// Chroma siting (the Y4M C tag). kNone: not given, which Y4M reads as 420jpeg.
enum class Chroma : uint8_t { kNone = 0, k420jpeg, k420mpeg2, k420paldv, k420, k422, kMono };
/// Field order (the Y4M I tag). kNone: not given (progressive); kUnknown: I?.
enum class Interlace : uint8_t { kNone = 0, kProgressive, kTopFirst, kBottomFirst, kMixed, kUnknown };

/// The closest fraction num/den with both terms at most limit (den >= 1).
inline void ApproximateRatio(uint32_t& num, uint32_t& den, uint32_t limit = 65535) {
  if (den == 0) return;
  uint32_t g = std::gcd(num, den);
  num /= g, den /= g;
  if (num <= limit && den <= limit) return;
  // Continued-fraction convergents of num/den, kept while both terms fit.
  uint64_t p0 = 0, q0 = 1, p1 = 1, q1 = 0, n = num, d = den;
  while (d != 0) {
    uint64_t a = n / d, p2 = a * p1 + p0, q2 = a * q1 + q0;
    if (p2 > limit || q2 > limit) break;
    p0 = p1, q0 = q1, p1 = p2, q1 = q2;
    uint64_t r = n % d;
    n = d, d = r;
  }
  if (q1 == 0) p1 = limit, q1 = 1;  // larger than limit:1
  if (p1 == 0) p1 = 1, q1 = limit;  // smaller than 1:limit
  num = uint32_t(p1), den = uint32_t(q1);
}

/// The host bytes of a stream (see @ref host_bytes), packed and unpacked.
struct StreamTags {
  uint32_t rateNum = 0;                   ///< frame-rate numerator (0: none)
  uint32_t rateDen = 0;                   ///< frame-rate denominator
  uint32_t aspectNum = 0;                 ///< pixel-aspect numerator (0:0: none)
  uint32_t aspectDen = 0;                 ///< pixel-aspect denominator
  Chroma chroma = Chroma::kNone;          ///< the Y4M C tag
  Interlace interlace = Interlace::kNone; ///< the Y4M I tag
  bool extraLine = false;    ///< the coded height is the picture's plus one line
  bool extraColumn = false;  ///< the coded width is the picture's plus one column
  uint8_t colorRange = 0;  ///< 0 none, 1 LIMITED, 2 FULL
  bool yscss = false;      ///< the Y4M XYSCSS tag is present
  bool unknownAspect = false;  ///< the aspect was given as A0:0 (aspectNum and aspectDen 0)
  bool present = false;  ///< Unpack found layout version 1

  /// The ten host bytes of these tags (layout version 1).
  void Pack(std::span<uint8_t, 10> b) const {
    uint32_t rn = rateNum, rd = rateDen, an = aspectNum, ad = aspectDen;
    if (rn > 65535 || rd > 65535) ApproximateRatio(rn, rd);
    if (an > 65535 || ad > 65535) ApproximateRatio(an, ad);
    b[0] = uint8_t(rn), b[1] = uint8_t(rn >> 8), b[2] = uint8_t(rd), b[3] = uint8_t(rd >> 8);
    b[4] = uint8_t(an), b[5] = uint8_t(an >> 8), b[6] = uint8_t(ad), b[7] = uint8_t(ad >> 8);
    b[8] = uint8_t(uint8_t(chroma) & 7u) | uint8_t((uint8_t(interlace) & 7u) << 3) | (extraLine ? 0x40 : 0) |
           (extraColumn ? 0x80 : 0);
    const bool zeroAspect = unknownAspect && an == 0 && ad == 0;
    b[9] = uint8_t(1u | (uint32_t(colorRange & 3u) << 4) | (yscss ? 0x40u : 0u) | (zeroAspect ? 0x80u : 0u));
  }
  /// Host bytes of another layout (version not 1, all zeros for instance)
  /// give the defaults with present false.
  static StreamTags Unpack(std::span<const uint8_t, 10> b) {
    StreamTags t;
    if ((b[9] & 15u) != 1) return t;
    t.present = true;
    t.rateNum = b[0] | b[1] << 8, t.rateDen = b[2] | b[3] << 8;
    t.aspectNum = b[4] | b[5] << 8, t.aspectDen = b[6] | b[7] << 8;
    uint8_t c = b[8] & 7u, i = (b[8] >> 3) & 7u;
    t.chroma = c <= uint8_t(Chroma::kMono) ? Chroma(c) : Chroma::kNone;
    t.interlace = i <= uint8_t(Interlace::kUnknown) ? Interlace(i) : Interlace::kNone;
    t.extraLine = (b[8] & 0x40) != 0;
    t.extraColumn = (b[8] & 0x80) != 0;
    t.colorRange = uint8_t((b[9] >> 4) & 3u);
    if (t.colorRange == 3) t.colorRange = 0;
    t.yscss = (b[9] & 0x40) != 0;
    t.unknownAspect = (b[9] & 0x80) != 0 && t.aspectNum == 0 && t.aspectDen == 0;
    return t;
  }
  /// The first code of the layout that Pack never writes, or null when there
  /// is none (bytes of another layout carry nothing and have none).
  static const char* Fault(std::span<const uint8_t, 10> b) {
    if ((b[9] & 15u) != 1) return nullptr;
    if ((b[8] & 7u) == 7) return "chroma code 7 is not defined";
    if (((b[8] >> 3) & 7u) > uint8_t(Interlace::kUnknown)) return "interlace code 6 or 7 is not defined";
    if (((b[9] >> 4) & 3u) == 3) return "colour range code 3 is not defined";
    if ((b[9] & 0x80) && (b[4] | b[5] | b[6] | b[7])) return "the A0:0 bit is set with an aspect";
    return nullptr;
  }
};

// ---- Streams -------------------------------------------------------------------

/// Default wavelet levels: the most (up to 6) that keep the coarsest level at
/// least 16 pixels in both directions; 1 for smaller pictures. 640x480 gets 5,
/// 1280x720 and 1920x1080 get 6. More levels gain nothing.
inline uint32_t DefaultLevels(uint32_t width, uint32_t height) {
  uint32_t side = width < height ? width : height, levels = 1;
  while (levels < 6 && ((side + (1u << levels) - 1) >> levels) >= 16) ++levels;
  return levels;
}

/// The byte budget the encoder gives a frame of the coded size width x height
/// (header included): 2 bytes a pixel, 6 when a side is 32 pixels or less,
/// divided by the rate divisor (0 counts as 1).
inline uint64_t FrameBudget(uint32_t width, uint32_t height, uint32_t rateDivisor = 1) {
  return OrvoFrameBudget(width, height, rateDivisor);
}

/// Planes of a host picture: luma width x height, each chroma plane
/// chromaWidth x chromaHeight (0 x 0 for luma only). Odd sizes round up:
/// chroma is (width + 1) / 2 wide, and (height + 1) / 2 high for 4:2:0.
struct PictureSize {
  uint32_t width = 0;         ///< luma width
  uint32_t height = 0;        ///< luma height
  uint32_t chromaWidth = 0;   ///< width of each chroma plane
  uint32_t chromaHeight = 0;  ///< height of each chroma plane
  /// Bytes of the luma plane without padding.
  size_t LumaBytes() const { return size_t(width) * height; }
  /// Bytes of one chroma plane without padding.
  size_t ChromaBytes() const { return size_t(chromaWidth) * chromaHeight; }
  /// Y, U and V back to back without padding (a Y4M frame, I420, I422...).
  size_t PackedBytes() const { return LumaBytes() + 2 * ChromaBytes(); }
};

/// A stream as a host describes it: the picture's own size, pixel format
/// (ORVO_FORMAT_422, _420, _GREY; 0x50 is read as 4:2:2 and written as 4:2:0),
/// field layout, levels and what the host bytes carry. Everything of the wire
/// format follows from it: the opening header, the frame capacity and the
/// coded size. A 4:2:0 picture of odd height is coded one line higher (the
/// codec's 4:2:0 layout has h / 2 chroma lines, a host's (h + 1) / 2): the
/// last luma line is repeated, every chroma line kept, and the decoder drops
/// the line again; the host bytes record it, so decoding hosts see the
/// picture's own size.
struct StreamDesc {
  uint32_t width = 0;                 ///< the picture's luma width
  uint32_t height = 0;                ///< the picture's luma height
  uint32_t format = ORVO_FORMAT_420;  ///< ORVO_FORMAT_422, _420 or _GREY (or 0x50)
  bool interlaced = false;            ///< lines coded as two fields
  uint32_t levels = 0;  ///< 1-7; 0: DefaultLevels(width, height)
  StreamTags tags;      ///< packed into the host bytes (extraLine and extraColumn are set here)

  /// The levels coded: levels, or the default for the size.
  uint32_t Levels() const { return levels ? levels : DefaultLevels(width, height); }
  /// Whether the picture is coded one line higher (4:2:0 of odd height).
  bool ExtraLine() const { return (format & 0x70u) == ORVO_FORMAT_420 && height % 2 == 1; }
  /// The height the codec codes.
  uint32_t CodedHeight() const { return height + (ExtraLine() ? 1 : 0); }
  /// Bytes a frame buffer of this stream needs: the budget, half as much again
  /// for the area the encoder finishes past it, and 4 KiB.
  uint64_t FrameCapacity() const {
    uint64_t budget = FrameBudget(width, CodedHeight());
    return ORVO_HEADER_BYTES + budget + budget / 2 + 4096;
  }
  /// The opening header of an encoding handle (and of the frames it makes).
  Result<FrameHeader> OpeningHeader() const {
    std::string picture = "picture of " + std::to_string(width) + "x" + std::to_string(height);
    if (width > 65535 || height > 65535)
      return detail::MakeError(Error::Kind::kBuffer, 0, picture + " is larger than the codec's 65535x65535");
    if (CodedHeight() > 65535)
      return detail::MakeError(Error::Kind::kBuffer, 0,
                               picture + ": a 4:2:0 picture of odd height is coded one line higher, and 65536 lines "
                                         "are more than the codec's 65535");
    if (FrameBudget(width, CodedHeight()) >= (uint64_t(1) << 31) || FrameCapacity() > 0x7FFFFFFFu)
      return detail::MakeError(Error::Kind::kBuffer, 0, picture + " is too large for the codec's 32-bit frame budget");
    if (Levels() > 7)
      return detail::MakeError(Error::Kind::kBuffer, 0, std::to_string(levels) + " wavelet levels: 1 to 7 are coded");
    FrameHeader h;
    std::memset(&h, 0, sizeof h);
    h.marker = ORVO_MARKER;
    h.totalSize = uint32_t(FrameCapacity());
    h.checkByte = ORVO_MIN_CHECK_BYTE;
    h.versionCode = ORVO_VERSION_CODE;
    h.flags = (Levels() & ORVO_FLAG_LEVELS_MASK) | (format & ORVO_FLAG_FORMAT_MASK) |
              (interlaced ? ORVO_FLAG_INTERLACED : 0u);
    h.width = uint16_t(width);
    h.height = uint16_t(CodedHeight());
    StreamTags t = tags;
    t.extraLine = ExtraLine();
    t.extraColumn = false;
    t.Pack(h.hostBytes);
    return h;
  }
  /// The stream of a header (a stream's first frame): the coded size less
  /// the line or column its host bytes say was added.
  static StreamDesc FromHeader(const FrameHeader& h) {
    Geometry g = Geometry::FromHeader(h);
    StreamDesc s;
    s.tags = StreamTags::Unpack(h.hostBytes);
    s.width = g.width - (s.tags.extraColumn && g.width > 1 ? 1 : 0);
    s.height = g.height - (s.tags.extraLine && g.height > 1 ? 1 : 0);
    s.format = g.format;
    s.interlaced = g.interlaced;
    s.levels = g.levels;
    return s;
  }
  /// The picture's width at an output depth (as Geometry::WidthAt).
  uint32_t WidthAt(uint32_t depth) const { return detail::Halve(width, depth >= Levels() ? 0 : depth); }
  /// The picture's height at an output depth (as Geometry::HeightAt).
  uint32_t HeightAt(uint32_t depth) const { return detail::Halve(height, depth >= Levels() ? 0 : depth); }
  /// The picture an encoder reads.
  PictureSize InputSize() const {
    PictureSize s{width, height, 0, 0};
    if (!IsGrey(format)) s.chromaWidth = (width + 1) / 2, s.chromaHeight = (format & 0x70u) == 0x10u ? (height + 1) / 2 : height;
    return s;
  }
  /// The picture a decoder writes in an output format at an output depth.
  PictureSize OutputSize(uint32_t outputFormat, uint32_t depth = 0) const {
    PictureSize s{WidthAt(depth), HeightAt(depth), 0, 0};
    if (!IsGrey(outputFormat))
      s.chromaWidth = (s.width + 1) / 2, s.chromaHeight = Is420Output(outputFormat) ? (s.height + 1) / 2 : s.height;
    return s;
  }
};

// ---- Pictures ------------------------------------------------------------------

/// A host picture of a PictureSize: three planes (U and V unused for luma
/// only), each line `lumaPitch` or `chromaPitch` bytes after the one before
/// (0: the handle's pitch, Geometry::pitch, and half of it). Planes hold
/// (lines - 1) * pitch + width bytes. The wrapper hands the planes to the
/// codec as they are when their layout is the codec's (pitches of the
/// handle, a width that is a multiple of 8, no line added); otherwise it
/// copies them through planes of its own, which repeat the last pixel of
/// every line and the last line of the picture where the codec reads more.
/// Encoding only reads the planes; decoding writes the picture's own size and
/// nothing else.
struct Picture {
  std::span<uint8_t> y;      ///< luma plane
  std::span<uint8_t> u;      ///< first chroma plane (Cb)
  std::span<uint8_t> v;      ///< second chroma plane (Cr)
  size_t lumaPitch = 0;      ///< bytes from one luma line to the next; 0: the handle's pitch
  size_t chromaPitch = 0;    ///< bytes from one chroma line to the next; 0: half the handle's pitch

  /// The planes of a picture stored back to back without padding.
  static Picture Packed(std::span<uint8_t> bytes, const PictureSize& size) {
    auto take = [&](size_t at, size_t n) {
      at = std::min(at, bytes.size());
      return bytes.subspan(at, std::min(n, bytes.size() - at));
    };
    size_t luma = size.LumaBytes(), chroma = size.ChromaBytes();
    return Picture{take(0, luma), take(luma, chroma), take(luma + chroma, chroma), size.width, size.chromaWidth};
  }
};

namespace detail {

// The codec's side of a picture: the coded size at the output depth and the
// chroma lines it reads or writes there.
struct CodecPicture {
  uint32_t width, lines, chromaLines;
};

// The planes a handle gives the codec: the host's own when they are in the
// codec's layout, otherwise planes of the handle's own (allocated at the
// first picture that needs them, for the largest picture of the stream).
class PictureStage {
 public:
  // Checks the host's picture p of size s. For input, returns the planes the
  // codec reads (copied and padded when needed); for output, the planes the
  // codec writes, which CopyOut then takes to the host's.
  Result<PictureDesc> Prepare(const Picture& p, const PictureSize& s, const Geometry& g, const CodecPicture& c,
                              bool input) {
    const size_t lumaPitch = p.lumaPitch ? p.lumaPitch : g.pitch, chromaPitch = p.chromaPitch ? p.chromaPitch : g.pitch / 2;
    const bool chroma = s.chromaHeight > 0;
    if (s.width == 0 || s.height == 0) return MakeError(Error::Kind::kBuffer, 0, "picture of zero size");
    if (Status st = CheckPlanes(p, s, lumaPitch, chromaPitch, chroma); !st) return st.error();
    staged_ = g.pitch % 4 != 0 || lumaPitch != g.pitch || (chroma && chromaPitch != g.pitch / 2) ||
              CodecColumns(c.width) != s.width || c.lines != s.height || (chroma && c.chromaLines != s.chromaHeight);
    if (!staged_) return PictureDesc{{p.y.data(), p.u.data(), p.v.data()}};
    if (y_.empty()) y_.resize(Geometry::PlaneBytes(g.height, CodecColumns(g.width), g.pitch, g.interlaced, false));
    if (chroma && u_.empty()) {  // room for 4:2:2, the most chroma lines
      u_.resize(Geometry::PlaneBytes(g.height, CodecColumns(g.width) / 2, g.pitch, g.interlaced, true));
      v_.resize(u_.size());
    }
    if (input) {
      Pad({p.y.data(), lumaPitch, s.width, s.height}, Codec(y_, g, false, c.width, c.lines));
      if (chroma) {
        Pad({p.u.data(), chromaPitch, s.chromaWidth, s.chromaHeight}, Codec(u_, g, true, c.width, c.chromaLines));
        Pad({p.v.data(), chromaPitch, s.chromaWidth, s.chromaHeight}, Codec(v_, g, true, c.width, c.chromaLines));
      }
    }
    return PictureDesc{{y_.data(), u_.data(), v_.data()}};
  }
  // After a decode into the handle's planes: the host's picture from them.
  void CopyOut(const Picture& p, const PictureSize& s, const Geometry& g, const CodecPicture& c) {
    if (!staged_) return;
    Crop(Codec(y_, g, false, c.width, c.lines), {p.y.data(), p.lumaPitch ? p.lumaPitch : g.pitch, s.width, s.height});
    if (s.chromaHeight == 0) return;
    const size_t chromaPitch = p.chromaPitch ? p.chromaPitch : g.pitch / 2;
    Crop(Codec(u_, g, true, c.width, c.chromaLines), {p.u.data(), chromaPitch, s.chromaWidth, s.chromaHeight});
    Crop(Codec(v_, g, true, c.width, c.chromaLines), {p.v.data(), chromaPitch, s.chromaWidth, s.chromaHeight});
  }

 private:
  struct HostPlane {
    uint8_t* data;
    size_t pitch;
    uint32_t columns, lines;
  };
  struct CodecPlane {
    uint8_t* data;
    uint32_t pitch;
    bool interlaced, chroma;
    uint32_t columns, lines;
    uint8_t* Line(uint32_t l) const { return data + LineOffset(l, pitch, interlaced, chroma); }
  };
  static CodecPlane Codec(std::vector<uint8_t>& plane, const Geometry& g, bool chroma, uint32_t width, uint32_t lines) {
    uint32_t columns = chroma ? CodecColumns(width) / 2 : CodecColumns(width);
    return CodecPlane{plane.data(), g.pitch, g.interlaced, chroma, columns, lines};
  }
  // Every codec line from the host line of its number, or the last one; the
  // columns past the host's repeat its last pixel.
  static void Pad(const HostPlane& from, const CodecPlane& to) {
    for (uint32_t l = 0; l < to.lines; ++l) {
      const uint8_t* s = from.data + size_t(std::min(l, from.lines - 1)) * from.pitch;
      uint8_t* d = to.Line(l);
      std::memcpy(d, s, from.columns);
      std::memset(d + from.columns, s[from.columns - 1], to.columns - from.columns);
    }
  }
  // Every host line from the codec line of its number, or the last one the
  // codec wrote; mid-grey where it wrote no chroma line at all.
  static void Crop(const CodecPlane& from, const HostPlane& to) {
    for (uint32_t l = 0; l < to.lines; ++l) {
      uint8_t* d = to.data + size_t(l) * to.pitch;
      if (from.lines == 0)
        std::memset(d, 128, to.columns);
      else
        std::memcpy(d, from.Line(std::min(l, from.lines - 1)), to.columns);
    }
  }
  static Status CheckPlanes(const Picture& p, const PictureSize& s, size_t lumaPitch, size_t chromaPitch, bool chroma) {
    auto need = [](size_t pitch, uint32_t columns, uint32_t lines) { return (lines - 1) * pitch + columns; };
    if (lumaPitch < s.width || (chroma && chromaPitch < s.chromaWidth))
      return MakeError(Error::Kind::kBuffer, 0,
                       "pitches of " + std::to_string(lumaPitch) + " and " + std::to_string(chromaPitch) +
                           " bytes are below the plane widths of " + std::to_string(s.width) + " and " +
                           std::to_string(s.chromaWidth));
    size_t luma = need(lumaPitch, s.width, s.height);
    if (p.y.size() < luma || p.y.data() == nullptr)
      return MakeError(Error::Kind::kBuffer, 0,
                       "luma plane of " + std::to_string(p.y.size()) + " bytes, " + std::to_string(luma) + " needed");
    if (!chroma) return std::monostate{};
    size_t c = need(chromaPitch, s.chromaWidth, s.chromaHeight);
    if (p.u.size() < c || p.v.size() < c || !p.u.data() || !p.v.data())
      return MakeError(Error::Kind::kBuffer, 0,
                       "chroma planes of " + std::to_string(p.u.size()) + " and " + std::to_string(p.v.size()) +
                           " bytes, " + std::to_string(c) + " needed");
    return std::monostate{};
  }

  std::vector<uint8_t> y_, u_, v_;
  bool staged_ = false;
};

// Owner of one handle of either kind.
class Handle {
 public:
  Handle() = default;
  explicit Handle(OrvoCodec* c) : c_(c) {}
  Handle(Handle&& o) noexcept : c_(std::exchange(o.c_, nullptr)) {}
  Handle& operator=(Handle&& o) noexcept {
    if (this != &o) {
      DLL_OrvoCodecClose(c_);
      c_ = std::exchange(o.c_, nullptr);
    }
    return *this;
  }
  Handle(const Handle&) = delete;
  Handle& operator=(const Handle&) = delete;
  ~Handle() { DLL_OrvoCodecClose(c_); }
  OrvoCodec* get() const { return c_; }

 private:
  OrvoCodec* c_ = nullptr;
};

inline Error OpenError(int32_t status) {
  return MakeError(Error::Kind::kOpen, status,
                   std::string("cannot open a codec handle: ") + OpenStatusText(status) + " (status " +
                       std::to_string(status) + ")");
}

inline Result<uint32_t> TruncateWith(OrvoCodec* codec, std::span<uint8_t> frame, uint32_t newSize) {
  if (Status s = CheckFrame(frame); !s) return s.error();
  if (newSize < ORVO_HEADER_BYTES)
    return MakeError(Error::Kind::kTruncate, 0,
                     "cannot truncate to " + std::to_string(newSize) + " bytes: below the 52-byte header");
  int32_t r = DLL_OrvoCodecTruncate(codec, frame.data(), newSize, 0);
  if (r == 0) return MakeError(Error::Kind::kTruncate, 0, "truncation refused");
  return uint32_t(r);
}

inline Result<uint32_t> MendCutWith(OrvoCodec* codec, std::span<const uint8_t> present, std::vector<uint8_t>& out) {
  if (present.size() < ORVO_HEADER_BYTES || present.size() > 0x7FFFFFFFu)
    return MakeError(Error::Kind::kTruncate, 0,
                     "a cut frame of " + std::to_string(present.size()) + " bytes: not a frame header and payload");
  out.assign(present.begin(), present.end());
  // The truncation reads only the payload words below the new size, so the
  // copy need not reach the totalSize the header declares.
  int32_t r = DLL_OrvoCodecTruncate(codec, out.data(), uint32_t(present.size()), 0);
  if (r == 0) return MakeError(Error::Kind::kTruncate, 0, "truncation refused");
  out.resize(uint32_t(r));
  return uint32_t(r);
}
}  // namespace detail

/// Frame sizes past this are taken as damage by hosts that read frames back
/// to back (the orvo tool, the GStreamer parser): sixteen bytes per coded
/// pixel and a mebibyte, far more than an encoder writes.
inline uint64_t FrameSizeLimit(const FrameHeader& h) {
  return ORVO_HEADER_BYTES + 16 * uint64_t(h.width) * h.height + (uint64_t(1) << 20);
}

// ---- Encoder -------------------------------------------------------------------

/// What kind of frame Encoder::Encode makes, against which reference.
struct FrameOptions {
  uint32_t kind = ORVO_KIND_INTRA;  ///< frameKind: ORVO_KIND_INTRA or ORVO_KIND_INTER
  bool interKind = false;           ///< inter mode 2 instead of 1
  uint32_t refSlot = 0;             ///< reference slot 0-3
};

/// Where the encoder stopped. The budget and the buffer are tested before
/// every pass and area, so a frame that reaches either may lack its last trit
/// planes and then decodes close to the picture but not exactly (a frame that
/// happens to end right there is complete all the same).
enum class FrameCut {
  kNone,      ///< every trit plane is in the frame
  kBudget,    ///< it reached its byte budget (FrameBudget with the rate divisor)
  kCapacity,  ///< it reached the end of a frame buffer smaller than the budget
};

/// What Encoder::Encode made.
struct EncodedFrame {
  uint32_t size = 0;  ///< the frame's totalSize
  FrameCut cut = FrameCut::kNone;  ///< whether and where the encoder stopped early
};

/// An encoding handle: pictures of one stream into frames.
class Encoder {
 public:
  /// Opens for a stream (its opening header sets the capacity, FrameCapacity).
  static Result<Encoder> Open(const StreamDesc& stream) {
    Result<FrameHeader> opening = stream.OpeningHeader();
    if (!opening) return opening.error();
    return Open(*opening);
  }
  /// Opens with an opening header (its totalSize is the largest frame buffer
  /// that Encode will pass) and the luma pitch (0: width rounded up to 16).
  static Result<Encoder> Open(FrameHeader opening, uint32_t pitch = 0) {
    if (opening.totalSize < ORVO_HEADER_BYTES)
      return detail::MakeError(Error::Kind::kBuffer, 0,
                               "capacity of " + std::to_string(opening.totalSize) +
                                   " bytes is below the 52-byte frame header");
    int32_t status = 0;
    OrvoCodec* c = DLL_OrvoCodecOpenEx(&opening, pitch, &status);
    if (!c) return detail::OpenError(status);
    Encoder e;
    e.h_ = detail::Handle(c);
    e.opening_ = opening;
    e.geometry_ = Geometry::FromHeader(opening, pitch);
    e.stream_ = StreamDesc::FromHeader(opening);
    return e;
  }
  const Geometry& geometry() const { return geometry_; }  ///< The handle's geometry.
  const StreamDesc& stream() const { return stream_; }    ///< The stream it codes.
  const FrameHeader& opening() const { return opening_; } ///< Its opening header.
  OrvoCodec* get() const { return h_.get(); }             ///< The C handle, for the functions of orvo.h.

  /// Encodes one picture of stream().InputSize() into frame (header bytes 0-35
  /// come from the opening header and the options).
  Result<EncodedFrame> Encode(const Picture& picture, std::span<uint8_t> frame, const FrameOptions& options = {},
                              EncodeParams* params = nullptr) {
    if (frame.size() < ORVO_HEADER_BYTES)
      return detail::MakeError(Error::Kind::kBuffer, 0, "frame buffer shorter than the 52-byte header");
    const detail::CodecPicture codec{geometry_.width, geometry_.height,
                                     Geometry::InputChromaLines(geometry_.format, geometry_.height)};
    Result<PictureDesc> desc = stage_.Prepare(picture, stream_.InputSize(), geometry_, codec, true);
    if (!desc) return desc.error();
    FrameHeader h = opening_;
    h.totalSize = uint32_t(frame.size() < opening_.totalSize ? frame.size() : opening_.totalSize);
    h.flags = (h.flags & ~(ORVO_FLAG_KIND_MASK | ORVO_FLAG_INTER_KIND)) |
              ((options.kind << ORVO_FLAG_KIND_SHIFT) & ORVO_FLAG_KIND_MASK) |
              (options.interKind ? ORVO_FLAG_INTER_KIND : 0u);
    h.refSlotIndex = options.refSlot & 3u;
    uint8_t bytes[ORVO_HEADER_BYTES];
    WriteHeader(h, bytes);
    std::memcpy(frame.data(), bytes, 36);
    int32_t size = DLL_OrvoCodecEncode(h_.get(), &*desc, frame.data(), params);
    // A frame whose coarsest level did not fit comes back with its size and
    // the error ORVO_ERROR_CODING_FAILED: it is refused here.
    if (size == 0 || DLL_OrvoCodecLastError(h_.get()) != ORVO_ERROR_NONE)
      return detail::FromLastError(Error::Kind::kEncode, h_.get());
    // The encoder stops at the first whole word at or past the smaller of the
    // budget and the buffer.
    const uint64_t budget = FrameBudget(geometry_.width, geometry_.height, params ? params->rateDivisor : 0);
    const uint64_t limit = std::min<uint64_t>(budget, h.totalSize);
    const uint64_t end = limit < ORVO_HEADER_BYTES ? ORVO_HEADER_BYTES
                                                   : ORVO_HEADER_BYTES + ((limit - ORVO_HEADER_BYTES) & ~uint64_t(3));
    EncodedFrame result{uint32_t(size), FrameCut::kNone};
    if (result.size >= end) result.cut = budget > h.totalSize ? FrameCut::kCapacity : FrameCut::kBudget;
    return result;
  }
  /// Cuts a coded frame in place to at most newSize bytes; returns its size.
  Result<uint32_t> Truncate(std::span<uint8_t> frame, uint32_t newSize) {
    return detail::TruncateWith(h_.get(), frame, newSize);
  }

 private:
  Encoder() = default;
  detail::Handle h_;
  FrameHeader opening_{};
  Geometry geometry_;
  StreamDesc stream_;
  detail::PictureStage stage_;
};

// ---- Decoder -------------------------------------------------------------------

/// How Decoder::Decode writes a picture.
struct DecodeOptions {
  uint32_t depth = 0;           ///< output depth: 0 full size, d halves d times
  bool clearUnchanged = false;  ///< ORVO_DECODE_OPTION
};

/// A decoding handle: the frames of one stream into pictures.
class Decoder {
 public:
  /// Opens with the header of the stream's first frame (or any opening header).
  static Result<Decoder> Open(FrameHeader opening, uint32_t pitch = 0) {
    if (opening.totalSize == 0) opening.totalSize = ORVO_HEADER_BYTES;
    int32_t status = 0;
    OrvoCodec* c = DLL_OrvoCodecOpenEx(&opening, pitch, &status);
    if (!c) return detail::OpenError(status);
    Decoder d;
    d.h_ = detail::Handle(c);
    d.geometry_ = Geometry::FromHeader(opening, pitch);
    d.stream_ = StreamDesc::FromHeader(opening);
    d.outputFormat_ = d.geometry_.format;
    return d;
  }
  /// Opens with the stream's first frame, read through ReadHeader.
  static Result<Decoder> Open(std::span<const uint8_t> firstFrame, uint32_t pitch = 0) {
    Result<FrameHeader> h = ReadHeader(firstFrame);
    if (!h) return h.error();
    return Open(*h, pitch);
  }
  const Geometry& geometry() const { return geometry_; }  ///< The handle's geometry.
  const StreamDesc& stream() const { return stream_; }    ///< The stream, as its first header tells it.
  uint32_t outputFormat() const { return outputFormat_; } ///< The pixel format of the last decode.
  OrvoCodec* get() const { return h_.get(); }             ///< The C handle, for the functions of orvo.h.

  /// Selects the pixel format of later decodes (it stays until changed).
  Status SetOutputFormat(uint32_t format) {
    if (!IsGrey(format) && (format & 0x70u) != 0x00u && (format & 0x70u) != 0x10u && (format & 0x70u) != 0x50u)
      return detail::MakeError(Error::Kind::kDecode, 0, "output pixel format " + detail::Hex(format) + " refused");
    pendingFormat_ = format;
    formatPending_ = true;
    return std::monostate{};
  }
  /// The picture the next decode writes at an output depth.
  PictureSize OutputSize(uint32_t depth = 0) const {
    return stream_.OutputSize(formatPending_ ? pendingFormat_ : outputFormat_, depth);
  }

  /// Decodes one frame into a picture of OutputSize(options.depth); picture
  /// null decodes and checks without output. Returns the payload bytes the
  /// decoder loaded.
  Result<uint32_t> Decode(const Picture* picture, std::span<const uint8_t> frame, const DecodeOptions& options = {}) {
    if (Status s = CheckFrame(frame); !s) return s.error();
    const uint32_t format = formatPending_ ? pendingFormat_ : outputFormat_;
    const PictureSize size = OutputSize(options.depth);
    const uint32_t lines = geometry_.HeightAt(options.depth);
    const detail::CodecPicture codec{geometry_.WidthAt(options.depth), lines, Geometry::ChromaLines(format, lines)};
    PictureDesc desc{{nullptr, nullptr, nullptr}};
    if (picture) {
      Result<PictureDesc> d = stage_.Prepare(*picture, size, geometry_, codec, false);
      if (!d) return d.error();
      desc = *d;
    }
    // The codec keeps its previous error for a frame that is not a coded one,
    // so tell that case apart here.
    if (detail::Load32(frame.data() + 36) != ORVO_MAGIC || frame[13] != ORVO_VERSION_CODE)
      return detail::MakeError(Error::Kind::kDecode, 0, "not a coded frame (wrong magic or version)");
    DecodeParams params;
    DLL_OrvoSetDecDefault(&params);
    params.outputDepth = options.depth;
    params.frameReport = options.clearUnchanged ? ORVO_DECODE_OPTION : 0u;
    int32_t r = formatPending_ ? DLL_OrvoCodecDecodeEx(h_.get(), &desc, frame.data(), &params, format)
                               : DLL_OrvoCodecDecode(h_.get(), &desc, frame.data(), &params);
    if (formatPending_) {  // DecodeEx sets the format before it decodes
      outputFormat_ = format;
      formatPending_ = false;
    }
    if (r == 0) return detail::FromLastError(Error::Kind::kDecode, h_.get());
    if (picture) stage_.CopyOut(*picture, size, geometry_, codec);
    return uint32_t(r);
  }
  /// Cuts a coded frame in place to at most newSize bytes; returns its size.
  Result<uint32_t> Truncate(std::span<uint8_t> frame, uint32_t newSize) {
    return detail::TruncateWith(h_.get(), frame, newSize);
  }
  /// A frame cut short (the first bytes of a frame, fewer than its totalSize,
  /// at least its header) made in out the frame truncated there, which Decode
  /// takes: its totalSize and checksum then say what is present. Returns its
  /// size. A whole frame is copied as it is.
  Result<uint32_t> MendCut(std::span<const uint8_t> present, std::vector<uint8_t>& out) {
    return detail::MendCutWith(h_.get(), present, out);
  }

 private:
  Decoder() = default;
  detail::Handle h_;
  Geometry geometry_;
  StreamDesc stream_;
  detail::PictureStage stage_;
  uint32_t outputFormat_ = 0, pendingFormat_ = 0;
  bool formatPending_ = false;
};

// ---- Transcoder ----------------------------------------------------------------

/// A transcoding handle: frames rewritten with fewer levels, undecoded.
class Transcoder {
 public:
  /// Opens a transcoder for the stream of opening (4:2:2 and 4:2:0 only) that
  /// drops dropLevels of its finest levels.
  static Result<Transcoder> Open(FrameHeader opening, uint32_t dropLevels) {
    if (opening.totalSize == 0) opening.totalSize = ORVO_HEADER_BYTES;
    int32_t status = 0;
    OrvoCodec* c = DLL_OrvoCodecOpenDS(&opening, dropLevels, &status);
    if (!c) {
      Error e = detail::OpenError(status);
      e.message = std::string("cannot open a transcoder: ") + OpenStatusText(status) + " (status " +
                  std::to_string(status) + ")";
      return e;
    }
    Transcoder t;
    t.h_ = detail::Handle(c);
    return t;
  }
  OrvoCodec* get() const { return h_.get(); }  ///< The C handle, for the functions of orvo.h.

  /// Rewrites frame in place with fewer levels; returns its new totalSize.
  /// A frame whose payload fails its checksum is refused, untouched.
  Result<uint32_t> Downscale(std::span<uint8_t> frame) {
    if (Status s = CheckFrame(frame); !s) return s.error();
    if (detail::Load32(frame.data() + 36) != ORVO_MAGIC || frame[13] != ORVO_VERSION_CODE)
      return detail::MakeError(Error::Kind::kDownscale, 0, "not a coded frame (wrong magic or version)");
    int32_t status = 0;
    int32_t r = DLL_OrvoCodecDownscale(h_.get(), frame.data(), &status);
    if (r != 0) return uint32_t(r);
    if (status != 0)
      return detail::MakeError(Error::Kind::kDownscale, status,
                               std::string(DownscaleStatusText(status)) + " (status " + std::to_string(status) + ")");
    return detail::FromLastError(Error::Kind::kDownscale, h_.get());
  }
  /// Cuts a coded frame in place to at most newSize bytes; returns its size.
  Result<uint32_t> Truncate(std::span<uint8_t> frame, uint32_t newSize) {
    return detail::TruncateWith(h_.get(), frame, newSize);
  }

 private:
  Transcoder() = default;
  detail::Handle h_;
};

}  // namespace orvo

#endif  // ORVO_ORVO_HPP
