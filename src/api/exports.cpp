// The eighteen exported functions. Each checks its pointers, supplies the
// built-in defaults for a missing record and forwards to the handle. None
// lets an exception out or prints anything.
#include <cstring>
#include <new>

#include "format/frame_header.h"
#include "handle/video.h"
#include "orvo/orvo.h"
#include "transcoder/transcoder.h"

using orvo::TVideo;

static_assert(sizeof(FrameHeader) == 52, "the frame header is 52 bytes");
static_assert(sizeof(void*) != 4 || sizeof(EncodeParams) == 24, "EncodeParams is 24 bytes on 32-bit targets");
static_assert(sizeof(void*) != 4 || sizeof(DecodeParams) == 28, "DecodeParams is 28 bytes on 32-bit targets");
static_assert(sizeof(void*) != 4 || sizeof(PictureDesc) == 12, "PictureDesc is 12 bytes on 32-bit targets");

namespace {

TVideo* AsHandle(OrvoCodec* codec) { return reinterpret_cast<TVideo*>(codec); }
OrvoCodec* AsCodec(TVideo* handle) { return reinterpret_cast<OrvoCodec*>(handle); }

void Report(int32_t* status, int32_t value) {
  if (status) *status = value;
}

// The header tests shared by the three open functions, in their fixed order.
int32_t CheckOpeningHeader(void* openHeader, bool transcoder) {
  namespace hdr = orvo::hdr;
  if (!openHeader) return ORVO_OPEN_NULL_HEADER;
  uint8_t* h = static_cast<uint8_t*>(openHeader);
  if (h[hdr::kCheckByte] < hdr::kMinCheckByte) return ORVO_OPEN_BAD_CHECK_BYTE;
  if (orvo::Get32(h, hdr::kMarker) != hdr::kMarkerValue) return ORVO_OPEN_BAD_MARKER;
  if (h[hdr::kVersionCode] == 0) h[hdr::kVersionCode] = hdr::kVersionValue;  // stays, whatever follows
  if (h[hdr::kVersionCode] != hdr::kVersionValue) return ORVO_OPEN_BAD_VERSION;
  if (orvo::Get32(h, hdr::kTotalSize) == 0) return ORVO_OPEN_NO_SIZE;
  uint32_t flags = orvo::Get32(h, hdr::kFlags);
  uint32_t format = flags & 0x70u;
  bool accepted = format == 0x00u || format == 0x10u || format == 0x50u;
  if (!transcoder && (flags & 0x20u)) accepted = true;
  if (!accepted) return ORVO_OPEN_BAD_FORMAT;
  return ORVO_OPEN_OK;
}

OrvoCodec* OpenPlain(void* openHeader, uint32_t pitch, int32_t* status) noexcept {
  try {
    int32_t s = CheckOpeningHeader(openHeader, false);
    if (s != ORVO_OPEN_OK) {
      Report(status, s);
      return nullptr;
    }
    TVideo* handle = new (std::nothrow) TVideo(static_cast<const uint8_t*>(openHeader), pitch);
    if (!handle) {
      Report(status, ORVO_OPEN_NO_MEMORY);
      return nullptr;
    }
    s = ORVO_OPEN_NO_MEMORY;
    try {
      s = handle->Setup();
    } catch (...) {
    }
    if (s != 0) {
      delete handle;
      Report(status, ORVO_OPEN_NO_MEMORY);
      return nullptr;
    }
    Report(status, ORVO_OPEN_OK);
    return AsCodec(handle);
  } catch (...) {
    Report(status, ORVO_OPEN_NO_MEMORY);
    return nullptr;
  }
}

}  // namespace

extern "C" {

ORVO_API OrvoCodec* ORVO_CALL DLL_OrvoCodecOpen(void* openHeader, uint32_t pitch) noexcept {
  return OpenPlain(openHeader, pitch, nullptr);
}

ORVO_API OrvoCodec* ORVO_CALL DLL_OrvoCodecOpenEx(void* openHeader, uint32_t pitch, int32_t* status) noexcept {
  return OpenPlain(openHeader, pitch, status);
}

ORVO_API OrvoCodec* ORVO_CALL DLL_OrvoCodecOpenDS(void* openHeader, uint32_t dropLevels, int32_t* status) noexcept {
  try {
    int32_t s = CheckOpeningHeader(openHeader, true);
    if (s != ORVO_OPEN_OK) {
      Report(status, s);
      return nullptr;
    }
    int32_t made = ORVO_OPEN_OK;
    TVideo* handle = orvo::OpenTranscoder(static_cast<const uint8_t*>(openHeader), dropLevels, &made);
    if (!handle) {
      Report(status, made != ORVO_OPEN_OK ? made : ORVO_OPEN_NO_MEMORY);
      return nullptr;
    }
    Report(status, ORVO_OPEN_OK);
    return AsCodec(handle);
  } catch (...) {
    Report(status, ORVO_OPEN_NO_MEMORY);
    return nullptr;
  }
}

ORVO_API void ORVO_CALL DLL_OrvoCodecClose(OrvoCodec* codec) noexcept {
  try {
    delete AsHandle(codec);
  } catch (...) {
  }
}

ORVO_API void ORVO_CALL DLL_OrvoCodecCloseDS(OrvoCodec* codec) noexcept { DLL_OrvoCodecClose(codec); }

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecEncode(OrvoCodec* codec, const PictureDesc* picture, void* frame,
                                               EncodeParams* params) noexcept {
  TVideo* handle = AsHandle(codec);
  if (!handle || !picture || !frame) return 0;
  try {
    EncodeParams defaults = orvo::kDefaultEncodeParams;
    return int32_t(handle->Encode(picture, static_cast<uint8_t*>(frame), params ? params : &defaults));
  } catch (...) {
    return 0;
  }
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecDecode(OrvoCodec* codec, const PictureDesc* picture, const void* frame,
                                               DecodeParams* params) noexcept {
  TVideo* handle = AsHandle(codec);
  if (!handle || !picture || !frame) return 0;
  try {
    DecodeParams defaults = orvo::kDefaultDecodeParams;
    return int32_t(handle->Decode(picture, static_cast<const uint8_t*>(frame), params ? params : &defaults));
  } catch (...) {
    return 0;
  }
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecDecodeEx(OrvoCodec* codec, const PictureDesc* picture, const void* frame,
                                                 DecodeParams* params, uint32_t outputFormat) noexcept {
  TVideo* handle = AsHandle(codec);
  if (!handle) return 0;
  try {
    if (!handle->SetOutputFormat(outputFormat)) return 0;
  } catch (...) {
    return 0;
  }
  return DLL_OrvoCodecDecode(codec, picture, frame, params);
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecDownscale(OrvoCodec* codec, void* frame, int32_t* status) noexcept {
  TVideo* handle = AsHandle(codec);
  if (!handle) {
    Report(status, ORVO_DS_NULL_HANDLE);
    return 0;
  }
  if (handle->GetMode() != orvo::kModeTranscoding) {
    Report(status, ORVO_DS_NOT_TRANSCODER);
    return 0;
  }
  if (!frame) return 0;
  try {
    return int32_t(orvo::TranscodeFrame(handle, static_cast<uint8_t*>(frame)));
  } catch (...) {
    return 0;
  }
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecTruncate(OrvoCodec* codec, void* frame, uint32_t newSize,
                                                 uint32_t unused) noexcept {
  (void)unused;
  TVideo* handle = AsHandle(codec);
  if (!handle || !frame) return 0;
  return int32_t(handle->Truncate(static_cast<uint8_t*>(frame), newSize));
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecTestCheckSum(const void* frame) noexcept {
  return orvo::TestCheckSum(static_cast<const uint8_t*>(frame));
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCheckFrameHead(const void* frame) noexcept {
  return orvo::CheckFrameHead(static_cast<const uint8_t*>(frame));
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecGetVersion(OrvoCodec* codec) noexcept {
  TVideo* handle = AsHandle(codec);
  return handle ? int32_t(handle->GetVersion()) : -1;
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecGetBuild(OrvoCodec* codec) noexcept {
  TVideo* handle = AsHandle(codec);
  return handle ? int32_t(handle->GetBuild()) : -1;
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecLastError(OrvoCodec* codec) noexcept {
  TVideo* handle = AsHandle(codec);
  return handle ? handle->GetLastError() : -1;
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecLastErrorEx(OrvoCodec* codec, int32_t* detail1, int32_t* detail2,
                                                    int32_t* detail3) noexcept {
  TVideo* handle = AsHandle(codec);
  if (!handle) {
    Report(detail1, 0);
    Report(detail2, 0);
    Report(detail3, 0);
    return -1;
  }
  return handle->GetLastErrorEx(detail1, detail2, detail3);
}

ORVO_API EncodeParams* ORVO_CALL DLL_OrvoSetEncDefault(EncodeParams* params) noexcept {
  if (params) *params = orvo::kDefaultEncodeParams;
  return params;
}

ORVO_API DecodeParams* ORVO_CALL DLL_OrvoSetDecDefault(DecodeParams* params) noexcept {
  if (params) *params = orvo::kDefaultDecodeParams;
  return params;
}

}  // extern "C"
