// SPDX-License-Identifier: BSD-2-Clause
// The eighteen exported functions. Each checks its pointers, supplies the
// built-in defaults for a missing record and forwards to the encoder, the
// decoder or the transcoder. None lets an exception out or prints anything.
#include <new>

#include "api/handle.h"
#include "decoder/decoder.h"
#include "encoder/encoder.h"
#include "format/frame_header.h"
#include "format/frame_rules.h"
#include "orvo/orvo.h"
#include "transcoder/transcoder.h"

using orvo::Handle;
using orvo::HandleOf;

// Fields of the header are reached by byte offset, so its size must hold on every target. The
// records below are pinned only where pointers take 4 bytes; with 8-byte pointers the first half
// of each condition is true and the size goes untested.
static_assert(sizeof(FrameHeader) == 52, "the frame header is 52 bytes");
static_assert(sizeof(void*) != 4 || sizeof(EncodeParams) == 24, "EncodeParams is 24 bytes on 32-bit targets");
static_assert(sizeof(void*) != 4 || sizeof(DecodeParams) == 28, "DecodeParams is 28 bytes on 32-bit targets");
static_assert(sizeof(void*) != 4 || sizeof(PictureDesc) == 12, "PictureDesc is 12 bytes on 32-bit targets");

namespace {

// Every status and detail pointer is optional, and a null one drops the value.
void Report(int32_t* status, int32_t value) {
  if (status) *status = value;
}

// The header tests shared by the three open functions, in their fixed order.
int32_t CheckOpeningHeader(void* openHeader, bool transcoder) {
  namespace hdr = orvo::hdr;
  // The first failing test decides the status: a header with both a wrong marker and a zero size
  // yields ORVO_OPEN_BAD_MARKER. The null test must come first, since all the others read through
  // the pointer.
  if (!openHeader) return ORVO_OPEN_NULL_HEADER;
  uint8_t* h = static_cast<uint8_t*>(openHeader);
  if (h[hdr::kCheckByte] < ORVO_MIN_CHECK_BYTE) return ORVO_OPEN_BAD_CHECK_BYTE;
  if (orvo::Get32(h, hdr::kMarker) != ORVO_MARKER) return ORVO_OPEN_BAD_MARKER;
  // A zero version is filled in within the caller's own memory, so the header must be writable,
  // and the next test then passes for it.
  if (h[hdr::kVersionCode] == 0) h[hdr::kVersionCode] = ORVO_VERSION_CODE;  // stays, whatever follows
  if (h[hdr::kVersionCode] != ORVO_VERSION_CODE) return ORVO_OPEN_BAD_VERSION;
  if (orvo::Get32(h, hdr::kTotalSize) == 0) return ORVO_OPEN_NO_SIZE;
  if (!orvo::AcceptedAtOpen(orvo::Get32(h, hdr::kFlags), transcoder)) return ORVO_OPEN_BAD_FORMAT;
  return ORVO_OPEN_OK;
}

// The open path of all three functions: the header tests, then a handle
// whose context (and, for a transcoder, whose transcoder state) is set up,
// or null and ORVO_OPEN_NO_MEMORY.
OrvoCodec* Open(void* openHeader, bool transcoder, uint32_t pitchOrDrop, int32_t* status) noexcept {
  // The function is noexcept, so an exception leaving it would end the process; the handler turns
  // it into a status and a null result.
  try {
    const int32_t s = CheckOpeningHeader(openHeader, transcoder);
    if (s != ORVO_OPEN_OK) {
      Report(status, s);
      return nullptr;
    }
    const uint8_t* header = static_cast<const uint8_t*>(openHeader);
    // Until release() below, this pointer owns the handle, so an early return or an exception
    // frees it together with its transcoder.
    std::unique_ptr<Handle> handle(new (std::nothrow) Handle);
    // Preset to failure, so that a failed allocation of the handle or of the transcoder reaches
    // the test below without a branch of its own.
    int32_t made = ORVO_OPEN_NO_MEMORY;
    if (handle && transcoder) {
      handle->transcoder.reset(new (std::nothrow) orvo::Transcoder);
      if (handle->transcoder) made = orvo::OpenTranscoder(handle->context, *handle->transcoder, header, pitchOrDrop);
    } else if (handle) {
      made = orvo::OpenContext(handle->context, header, pitchOrDrop);
    }
    // Any non-zero result is reported as ORVO_OPEN_NO_MEMORY, whatever its own value.
    if (made != 0) {
      Report(status, ORVO_OPEN_NO_MEMORY);
      return nullptr;
    }
    Report(status, ORVO_OPEN_OK);
    // Ownership passes to the caller, who gives it back through one of the close functions.
    return orvo::CodecOf(handle.release());
  } catch (...) {
    Report(status, ORVO_OPEN_NO_MEMORY);
    return nullptr;
  }
}

}  // namespace

extern "C" {

// With no status to fill, a null result is all the caller learns of a failure.
ORVO_API OrvoCodec* ORVO_CALL DLL_OrvoCodecOpen(void* openHeader, uint32_t pitch) noexcept {
  return Open(openHeader, false, pitch, nullptr);
}

ORVO_API OrvoCodec* ORVO_CALL DLL_OrvoCodecOpenEx(void* openHeader, uint32_t pitch, int32_t* status) noexcept {
  return Open(openHeader, false, pitch, status);
}

ORVO_API OrvoCodec* ORVO_CALL DLL_OrvoCodecOpenDS(void* openHeader, uint32_t dropLevels, int32_t* status) noexcept {
  return Open(openHeader, true, dropLevels, status);
}

// Deleting null does nothing. The handle's unique_ptr frees the transcoder, if there is one, so a
// handle must be closed only once.
ORVO_API void ORVO_CALL DLL_OrvoCodecClose(OrvoCodec* codec) noexcept { delete HandleOf(codec); }

ORVO_API void ORVO_CALL DLL_OrvoCodecCloseDS(OrvoCodec* codec) noexcept { DLL_OrvoCodecClose(codec); }

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecEncode(OrvoCodec* codec, const PictureDesc* picture, void* frame,
                                               EncodeParams* params) noexcept {
  Handle* handle = HandleOf(codec);
  if (!handle || !picture || !frame) return 0;
  try {
    // A fresh copy for each call, because the pointer passed on is not const and the shared record
    // must keep its values.
    EncodeParams defaults = orvo::kDefaultEncodeParams;
    return int32_t(orvo::Encode(handle->context, picture, static_cast<uint8_t*>(frame), params ? params : &defaults));
  } catch (...) {
    return 0;
  }
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecDecode(OrvoCodec* codec, const PictureDesc* picture, const void* frame,
                                               DecodeParams* params) noexcept {
  Handle* handle = HandleOf(codec);
  if (!handle || !picture || !frame) return 0;
  try {
    DecodeParams defaults = orvo::kDefaultDecodeParams;
    return int32_t(
        orvo::Decode(handle->context, picture, static_cast<const uint8_t*>(frame), params ? params : &defaults));
  } catch (...) {
    return 0;
  }
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecDecodeEx(OrvoCodec* codec, const PictureDesc* picture, const void* frame,
                                                 DecodeParams* params, uint32_t outputFormat) noexcept {
  Handle* handle = HandleOf(codec);
  if (!handle) return 0;
  // The format is applied before the picture and frame are tested, so a call that returns 0 for a
  // null picture may already have changed the context.
  if (!orvo::SetOutputFormat(handle->context, outputFormat)) return 0;
  return DLL_OrvoCodecDecode(codec, picture, frame, params);
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecDownscale(OrvoCodec* codec, void* frame, int32_t* status) noexcept {
  Handle* handle = HandleOf(codec);
  if (!handle) {
    Report(status, ORVO_DS_NULL_HANDLE);
    return 0;
  }
  // Only handles from DLL_OrvoCodecOpenDS own a transcoder, so this test must stay ahead of the
  // dereference below.
  if (handle->context.mode != orvo::kModeTranscoding) {
    Report(status, ORVO_DS_NOT_TRANSCODER);
    return 0;
  }
  // From here on the status is not written: a null frame, an exception and a finished call all
  // leave the caller's value in place.
  if (!frame) return 0;
  try {
    return int32_t(orvo::Transcode(handle->context, *handle->transcoder, static_cast<uint8_t*>(frame)));
  } catch (...) {
    return 0;
  }
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecTruncate(OrvoCodec* codec, void* frame, uint32_t newSize,
                                                 uint32_t unused) noexcept {
  (void)unused;
  // The handle is only tested for null; the result depends on the frame and newSize alone.
  if (!codec || !frame) return 0;
  return int32_t(orvo::TruncateFrame(static_cast<uint8_t*>(frame), newSize));
}

// Needs no open handle. The frame is passed on untested, so a null one is left to the callee, as
// in DLL_OrvoCheckFrameHead.
ORVO_API int32_t ORVO_CALL DLL_OrvoCodecTestCheckSum(const void* frame) noexcept {
  return orvo::TestCheckSum(static_cast<const uint8_t*>(frame));
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCheckFrameHead(const void* frame) noexcept {
  return orvo::CheckFrameHead(static_cast<const uint8_t*>(frame));
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecGetVersion(OrvoCodec* codec) noexcept {
  Handle* handle = HandleOf(codec);
  return handle ? int32_t(handle->context.versionCode) : -1;
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecGetBuild(OrvoCodec* codec) noexcept {
  Handle* handle = HandleOf(codec);
  return handle ? int32_t(handle->context.buildNumber) : -1;
}

// Reading the error does not clear it, so repeated calls return the same code until the context's
// record changes.
ORVO_API int32_t ORVO_CALL DLL_OrvoCodecLastError(OrvoCodec* codec) noexcept {
  Handle* handle = HandleOf(codec);
  return handle ? handle->context.error.code : -1;
}

ORVO_API int32_t ORVO_CALL DLL_OrvoCodecLastErrorEx(OrvoCodec* codec, int32_t* detail1, int32_t* detail2,
                                                    int32_t* detail3) noexcept {
  Handle* handle = HandleOf(codec);
  // Stands in for the record of a null handle, so that the details are still written, as zeros,
  // while the function returns -1.
  const orvo::ErrorRecord none{0, 0, 0, 0};
  const orvo::ErrorRecord& e = handle ? handle->context.error : none;
  Report(detail1, e.detail1);
  Report(detail2, e.detail2);
  Report(detail3, e.detail3);
  return handle ? e.code : -1;
}

// Returns the pointer it was given, null included, so the call can serve directly as an argument.
ORVO_API EncodeParams* ORVO_CALL DLL_OrvoSetEncDefault(EncodeParams* params) noexcept {
  if (params) *params = orvo::kDefaultEncodeParams;
  return params;
}

ORVO_API DecodeParams* ORVO_CALL DLL_OrvoSetDecDefault(DecodeParams* params) noexcept {
  if (params) *params = orvo::kDefaultDecodeParams;
  return params;
}

}  // extern "C"
