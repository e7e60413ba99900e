// orvo: a header-only C++20 wrapper of the C interface in orvo.h.
//
// - RAII handles: Encoder, Decoder and Transcoder close their handle when they
//   go out of scope; they move, they do not copy.
// - Buffers are std::span. The C functions cannot know how long a host buffer
//   is, so every call checks the spans first: a frame must hold its 52-byte
//   header and all of its totalSize bytes, and totalSize must be at least 52;
//   picture planes must hold every line the codec reads or writes at the
//   handle's pitch. A buffer that fails a check never reaches the library.
// - Failures come back as Result<T>, holding either the value or an Error with
//   the code, its details and a one-line text. Text exists for every open
//   status, downscale status, last-error code and checksum result of orvo.h.
//
// Nothing here throws; nothing prints.
#ifndef ORVO_ORVO_HPP
#define ORVO_ORVO_HPP

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <utility>
#include <variant>

#include "orvo/orvo.h"

namespace orvo {

// ---- Texts for the codes of orvo.h ----------------------------------------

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

inline const char* DownscaleStatusText(int32_t status) {
  switch (status) {
    case ORVO_DS_NULL_HANDLE: return "no handle";
    case ORVO_DS_NOT_TRANSCODER: return "the handle is not a transcoder";
    default: return "unknown downscale status";
  }
}

inline const char* ErrorCodeText(int32_t code) {
  switch (code) {
    case ORVO_ERROR_NONE: return "no error";
    case ORVO_ERROR_WRONG_STREAM: return "frame of another stream (levels, format or size differ)";
    case ORVO_ERROR_CHECKSUM: return "checksum mismatch (the frame is damaged)";
    case ORVO_ERROR_CAPACITY: return "frame buffer larger than the capacity given at open";
    default: return "unknown error code";
  }
}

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

struct Error {
  enum class Kind {
    kBuffer,     // the wrapper refused a span (too short, bad totalSize, bad geometry)
    kOpen,       // an open function refused; code is the open status
    kEncode,     // code is the last-error code (or 0 for a failed coding pass)
    kDecode,     // code is the last-error code (or 0: not a coded frame)
    kDownscale,  // code is the downscale status or the last-error code
    kTruncate,
  };
  Kind kind = Kind::kBuffer;
  int32_t code = 0;
  int32_t detail1 = 0, detail2 = 0, detail3 = 0;
  std::string message;
};

template <class T = std::monostate>
class Result {
 public:
  Result(T value) : v_(std::move(value)) {}  // NOLINT: implicit on purpose
  Result(Error error) : v_(std::move(error)) {}  // NOLINT
  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  T& value() { return std::get<0>(v_); }
  const T& value() const { return std::get<0>(v_); }
  T& operator*() { return value(); }
  T* operator->() { return &value(); }
  const Error& error() const { return std::get<1>(v_); }

 private:
  std::variant<T, Error> v_;
};
using Status = Result<std::monostate>;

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
  else if (code == ORVO_ERROR_CAPACITY)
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

// Reads the 52-byte little-endian header at the start of bytes.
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

// Writes a header as its 52 little-endian bytes.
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

// A frame span the C functions may be given: it holds the header and all
// totalSize bytes, and totalSize is at least 52.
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

// DLL_OrvoCodecTestCheckSum on a checked span: ORVO_CHECKSUM_OK, _ABSENT or _MISMATCH.
inline Result<int32_t> TestCheckSum(std::span<const uint8_t> frame) {
  if (Status s = CheckFrame(frame); !s) return s.error();
  return DLL_OrvoCodecTestCheckSum(frame.data());
}

// The frame counter of a coded frame, 0 if the header is not one.
inline Result<int32_t> FrameCounter(std::span<const uint8_t> frame) {
  if (frame.size() < ORVO_HEADER_BYTES)
    return detail::MakeError(Error::Kind::kBuffer, 0, "frame shorter than its 52-byte header");
  return DLL_OrvoCheckFrameHead(frame.data());
}

// ---- Geometry and pictures ------------------------------------------------------

inline bool IsGrey(uint32_t format) { return (format & 0x20u) != 0; }
inline bool Is420Output(uint32_t format) {
  return !IsGrey(format) && ((format & 0x70u) == 0x10u || (format & 0x70u) == 0x50u);
}

// The geometry of a handle, as the codec derives it from the opening header.
struct Geometry {
  uint32_t width = 0, height = 0, levels = 1, format = 0, pitch = 0;
  bool interlaced = false;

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
  // Output depth as the decoder applies it: 0 and levels or more mean full size.
  uint32_t EffectiveDepth(uint32_t depth) const { return depth >= levels ? 0 : depth; }
  // Width and height at an output depth (each halving rounds up).
  uint32_t WidthAt(uint32_t depth) const {
    uint32_t w = width;
    for (uint32_t d = EffectiveDepth(depth); d > 0; --d) w = (w + 1) / 2;
    return w;
  }
  uint32_t HeightAt(uint32_t depth) const {
    uint32_t h = height;
    for (uint32_t d = EffectiveDepth(depth); d > 0; --d) h = (h + 1) / 2;
    return h;
  }
  // Chroma lines of a picture of luma height h: the encoder reads h / 2 only
  // for 0x10 (0x50 is read as 4:2:2), the decoder writes h / 2 for 0x10 and 0x50.
  static uint32_t InputChromaLines(uint32_t format, uint32_t h) {
    return IsGrey(format) ? 0 : (format & 0x70u) == 0x10u ? h / 2 : h;
  }
  static uint32_t ChromaLines(uint32_t format, uint32_t h) { return IsGrey(format) ? 0 : Is420Output(format) ? h / 2 : h; }
  // Bytes a plane must hold: the codec touches 8 * ceil(w / 8) luma bytes (half
  // of that per chroma plane) of every line, lines addressed at the pitch.
  static size_t PlaneBytes(uint32_t lines, uint32_t columns, uint32_t pitch, bool interlaced, bool chroma) {
    if (lines == 0) return 0;
    size_t q = pitch >> 2, u = pitch >> 1, unit = chroma ? 2 : 4, end = 0;
    for (uint32_t line = lines > 2 ? lines - 2 : 0; line < lines; ++line) {
      size_t start = interlaced ? unit * q * (line % 2) + unit * u * (line / 2) : unit * q * line;
      if (start + columns > end) end = start + columns;
    }
    return end;
  }
  size_t LumaBytes(uint32_t depth = 0) const {
    uint32_t w = WidthAt(depth);
    return PlaneBytes(HeightAt(depth), 8 * ((w + 7) / 8), pitch, interlaced, false);
  }
  // Bytes of each chroma plane the decoder writes in an output format.
  size_t ChromaBytes(uint32_t outputFormat, uint32_t depth = 0) const {
    uint32_t w = WidthAt(depth);
    return PlaneBytes(ChromaLines(outputFormat, HeightAt(depth)), 4 * ((w + 7) / 8), pitch, interlaced, true);
  }
  // Bytes of each chroma plane the encoder reads.
  size_t InputChromaBytes() const {
    return PlaneBytes(InputChromaLines(format, height), 4 * ((width + 7) / 8), pitch, interlaced, true);
  }
};

// A host picture: the three planes (U and V unused for luma-only formats).
struct Picture {
  std::span<uint8_t> y, u, v;
};

namespace detail {
// input: the encoder reads the picture; otherwise the decoder writes it in
// format at depth.
inline Status CheckPicture(const Picture& p, const Geometry& g, uint32_t format, uint32_t depth, bool input) {
  size_t luma = g.LumaBytes(depth), chroma = input ? g.InputChromaBytes() : g.ChromaBytes(format, depth);
  if (p.y.size() < luma || p.y.data() == nullptr)
    return MakeError(Error::Kind::kBuffer, 0,
                     "luma plane of " + std::to_string(p.y.size()) + " bytes, " + std::to_string(luma) + " needed");
  if (chroma && (p.u.size() < chroma || p.v.size() < chroma || !p.u.data() || !p.v.data()))
    return MakeError(Error::Kind::kBuffer, 0,
                     "chroma planes of " + std::to_string(p.u.size()) + " and " + std::to_string(p.v.size()) +
                         " bytes, " + std::to_string(chroma) + " needed");
  return std::monostate{};
}
inline PictureDesc Desc(const Picture& p) { return PictureDesc{{p.y.data(), p.u.data(), p.v.data()}}; }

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
}  // namespace detail

// ---- Encoder -------------------------------------------------------------------

struct FrameOptions {
  uint32_t kind = ORVO_KIND_INTRA;  // frameKind: ORVO_KIND_INTRA or ORVO_KIND_INTER
  bool interKind = false;           // inter mode 2 instead of 1
  uint32_t refSlot = 0;             // reference slot 0-3
};

class Encoder {
 public:
  // Opens with an opening header (its totalSize is the largest frame buffer
  // that Encode will pass) and the luma pitch (0: width rounded up to 16).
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
    return e;
  }
  const Geometry& geometry() const { return geometry_; }
  const FrameHeader& opening() const { return opening_; }
  OrvoCodec* get() const { return h_.get(); }

  // Encodes one picture into frame (header bytes 0-35 come from the opening
  // header and the options); returns the frame's totalSize.
  Result<uint32_t> Encode(const Picture& picture, std::span<uint8_t> frame, const FrameOptions& options = {},
                          EncodeParams* params = nullptr) {
    if (frame.size() < ORVO_HEADER_BYTES)
      return detail::MakeError(Error::Kind::kBuffer, 0, "frame buffer shorter than the 52-byte header");
    if (Status s = detail::CheckPicture(picture, geometry_, geometry_.format, 0, true); !s) return s.error();
    FrameHeader h = opening_;
    h.totalSize = uint32_t(frame.size() < opening_.totalSize ? frame.size() : opening_.totalSize);
    h.flags = (h.flags & ~(ORVO_FLAG_KIND_MASK | ORVO_FLAG_INTER_KIND)) |
              ((options.kind << ORVO_FLAG_KIND_SHIFT) & ORVO_FLAG_KIND_MASK) |
              (options.interKind ? ORVO_FLAG_INTER_KIND : 0u);
    h.refSlotIndex = options.refSlot & 3u;
    uint8_t bytes[ORVO_HEADER_BYTES];
    WriteHeader(h, bytes);
    std::memcpy(frame.data(), bytes, 36);
    PictureDesc desc = detail::Desc(picture);
    int32_t size = DLL_OrvoCodecEncode(h_.get(), &desc, frame.data(), params);
    if (size == 0) return detail::FromLastError(Error::Kind::kEncode, h_.get());
    if (detail::Load32(frame.data() + 8) == ORVO_CHECKSUM_FAILED)
      return detail::MakeError(Error::Kind::kEncode, 0, "a coding pass failed: the frame buffer is too small");
    return uint32_t(size);
  }
  // Cuts a coded frame in place to at most newSize bytes; returns its size.
  Result<uint32_t> Truncate(std::span<uint8_t> frame, uint32_t newSize) {
    return detail::TruncateWith(h_.get(), frame, newSize);
  }

 private:
  Encoder() = default;
  detail::Handle h_;
  FrameHeader opening_{};
  Geometry geometry_;
};

// ---- Decoder -------------------------------------------------------------------

struct DecodeOptions {
  uint32_t depth = 0;           // output depth: 0 full size, d halves d times
  bool clearUnchanged = false;  // ORVO_DECODE_OPTION
};

class Decoder {
 public:
  // Opens with the header of the stream's first frame (or any opening header).
  static Result<Decoder> Open(FrameHeader opening, uint32_t pitch = 0) {
    if (opening.totalSize == 0) opening.totalSize = ORVO_HEADER_BYTES;
    int32_t status = 0;
    OrvoCodec* c = DLL_OrvoCodecOpenEx(&opening, pitch, &status);
    if (!c) return detail::OpenError(status);
    Decoder d;
    d.h_ = detail::Handle(c);
    d.geometry_ = Geometry::FromHeader(opening, pitch);
    d.outputFormat_ = d.geometry_.format;
    return d;
  }
  static Result<Decoder> Open(std::span<const uint8_t> firstFrame, uint32_t pitch = 0) {
    Result<FrameHeader> h = ReadHeader(firstFrame);
    if (!h) return h.error();
    return Open(*h, pitch);
  }
  const Geometry& geometry() const { return geometry_; }
  uint32_t outputFormat() const { return outputFormat_; }
  OrvoCodec* get() const { return h_.get(); }

  // Selects the pixel format of later decodes (it stays until changed).
  Status SetOutputFormat(uint32_t format) {
    if (!IsGrey(format) && (format & 0x70u) != 0x00u && (format & 0x70u) != 0x10u && (format & 0x70u) != 0x50u)
      return detail::MakeError(Error::Kind::kDecode, 0, "output pixel format " + detail::Hex(format) + " refused");
    pendingFormat_ = format;
    formatPending_ = true;
    return std::monostate{};
  }

  // Decodes one frame; picture null decodes and checks without output.
  // Returns the payload bytes the decoder loaded.
  Result<uint32_t> Decode(const Picture* picture, std::span<const uint8_t> frame, const DecodeOptions& options = {}) {
    if (Status s = CheckFrame(frame); !s) return s.error();
    uint32_t format = formatPending_ ? pendingFormat_ : outputFormat_;
    if (picture)
      if (Status s = detail::CheckPicture(*picture, geometry_, format, options.depth, false); !s) return s.error();
    // The codec keeps its previous error for a frame that is not a coded one,
    // so tell that case apart here.
    if (detail::Load32(frame.data() + 36) != ORVO_MAGIC || frame[13] != ORVO_VERSION_CODE)
      return detail::MakeError(Error::Kind::kDecode, 0, "not a coded frame (wrong magic or version)");
    DecodeParams params;
    DLL_OrvoSetDecDefault(&params);
    params.outputDepth = options.depth;
    params.frameReport = options.clearUnchanged ? ORVO_DECODE_OPTION : 0u;
    PictureDesc desc = picture ? detail::Desc(*picture) : PictureDesc{{nullptr, nullptr, nullptr}};
    int32_t r = formatPending_ ? DLL_OrvoCodecDecodeEx(h_.get(), &desc, frame.data(), &params, format)
                               : DLL_OrvoCodecDecode(h_.get(), &desc, frame.data(), &params);
    if (formatPending_) {  // DecodeEx sets the format before it decodes
      outputFormat_ = format;
      formatPending_ = false;
    }
    if (r == 0) return detail::FromLastError(Error::Kind::kDecode, h_.get());
    return uint32_t(r);
  }
  Result<uint32_t> Truncate(std::span<uint8_t> frame, uint32_t newSize) {
    return detail::TruncateWith(h_.get(), frame, newSize);
  }

 private:
  Decoder() = default;
  detail::Handle h_;
  Geometry geometry_;
  uint32_t outputFormat_ = 0, pendingFormat_ = 0;
  bool formatPending_ = false;
};

// ---- Transcoder ----------------------------------------------------------------

class Transcoder {
 public:
  // Opens a transcoder for the stream of opening (4:2:2 and 4:2:0 only) that
  // drops dropLevels of its finest levels.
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
  OrvoCodec* get() const { return h_.get(); }

  // Rewrites frame in place with fewer levels; returns its new totalSize.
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
  Result<uint32_t> Truncate(std::span<uint8_t> frame, uint32_t newSize) {
    return detail::TruncateWith(h_.get(), frame, newSize);
  }

 private:
  Transcoder() = default;
  detail::Handle h_;
};

}  // namespace orvo

#endif  // ORVO_ORVO_HPP
