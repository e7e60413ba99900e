/* SPDX-License-Identifier: BSD-2-Clause */
/**
 * @file orvo/orvo.h
 * @brief orvo: a small wavelet video codec for 8-bit YUV pictures.
 *
 * The public C interface. It stands alone: it needs only <stdint.h>, compiles
 * as C and as C++, and every function has C linkage. Every export is safe to
 * call with a null handle (see the results below) and never prints, throws or
 * aborts.
 *
 * Typical use:
 * @code
 *   FrameHeader open = {0};            fill marker, totalSize, checkByte,
 *                                      flags, width, height (see below)
 *   OrvoCodec *enc = DLL_OrvoCodecOpen(&open, 0);
 *   EncodeParams ep; DLL_OrvoSetEncDefault(&ep);
 *   memcpy(frame, &open, 36);          per-frame header bytes 0-35
 *   int32_t size = DLL_OrvoCodecEncode(enc, &picture, frame, &ep);
 *   DLL_OrvoCodecClose(enc);
 * @endcode
 *
 * Buffers: the library reads and writes a frame only within its totalSize
 * bytes and never less than the 52-byte header, but it cannot know how long
 * the host's buffer really is. The host guarantees that a frame passed to
 * decode, truncate, downscale or the checksum test is readable (and, where
 * written, writable) for max(totalSize, 52) bytes, and that picture planes
 * hold every line at the pitch given at open.
 */
#ifndef ORVO_ORVO_H
#define ORVO_ORVO_H

#include <stdint.h>

/** Calling convention of every export and of the stage callback: the caller
 * removes the arguments (cdecl on 32-bit Windows; the platform default
 * elsewhere). */
#if defined(_WIN32) && !defined(_WIN64)
#define ORVO_CALL __cdecl
#else
#define ORVO_CALL
#endif

/** Export macro: the eighteen functions below are the only symbols the shared
 * library exports. */
#if defined(ORVO_STATIC)
#define ORVO_API
#elif defined(_WIN32)
#if defined(ORVO_BUILDING)
#define ORVO_API __declspec(dllexport)
#else
#define ORVO_API __declspec(dllimport)
#endif
#else
#define ORVO_API __attribute__((visibility("default")))
#endif

#if defined(__cplusplus)
#define ORVO_NOEXCEPT noexcept
extern "C" {
#else
#define ORVO_NOEXCEPT
#endif

/* ---- Constants ------------------------------------------------------- */

/* Library version (the build takes its project version from these lines).
 * The bitstream has a version of its own, ORVO_VERSION_CODE. */
/** Library version: major (a new one breaks the interface or the stream). */
#define ORVO_VERSION_MAJOR 1
/** Library version: minor (additions that keep the interface). */
#define ORVO_VERSION_MINOR 0
/** Library version: patch (fixes). */
#define ORVO_VERSION_PATCH 0
/** The library version as text, "MAJOR.MINOR.PATCH". */
#define ORVO_VERSION_STRING "1.0.0"

/* Header field values. */
#define ORVO_MARKER 0xFFFFFFFFu        /**< FrameHeader.marker */
#define ORVO_MIN_CHECK_BYTE 36u        /**< smallest accepted checkByte */
#define ORVO_VERSION_CODE 0x71u        /**< FrameHeader.versionCode ('q') */
#define ORVO_MAGIC 0x14CAEC0Du         /**< FrameHeader.magic of coded frames */
#define ORVO_BUILD_NUMBER 7247u        /**< FrameHeader.buildNumber of coded frames */
#define ORVO_HEADER_BYTES 52u          /**< size of FrameHeader */

/* Reserved checksum values. */
#define ORVO_CHECKSUM_NONE 0x80000000u   /**< frame carries no checksum */
#define ORVO_CHECKSUM_FAILED 0x80000001u /**< the encoder failed a pass (ORVO_ERROR_CODING_FAILED) */

/* FrameHeader.flags bits. */
#define ORVO_FLAG_LEVELS_MASK 0x00000007u  /**< wavelet levels, 0 and 1 mean 1 */
#define ORVO_FLAG_FORMAT_MASK 0x00000070u  /**< pixel format, see ORVO_FORMAT_* */
#define ORVO_FLAG_INTERLACED 0x00000100u   /**< lines stored as two fields */
#define ORVO_FLAG_INTER_KIND 0x00000800u   /**< inter mode 2 instead of 1 */
#define ORVO_FLAG_KIND_SHIFT 24            /**< frameKind in bits 24-25 */
#define ORVO_FLAG_KIND_MASK 0x03000000u    /**< frameKind bits */
#define ORVO_FLAG_REPEAT 0x08000000u       /**< decoder re-outputs its picture */
#define ORVO_FLAG_INTER_CODED 0x10000000u  /**< set by the encoder on inter frames */

/* frameKind values (flags bits 24-25). */
#define ORVO_KIND_INTER 0u /**< inter frame; does not replace its reference */
#define ORVO_KIND_INTRA 1u /**< intra frame; replaces its slot's reference */

/* Pixel formats (flags AND 0x70; any code with bit 0x20 is luma only). */
#define ORVO_FORMAT_422 0x00u      /**< planar 4:2:2 */
#define ORVO_FORMAT_420 0x10u      /**< planar 4:2:0 */
#define ORVO_FORMAT_GREY 0x20u     /**< one 8-bit luma plane */
#define ORVO_FORMAT_GREY_ALT 0x30u /**< luma only, like 0x20 */
#define ORVO_FORMAT_422_AS_420 0x50u /**< coded as 4:2:2, written as 4:2:0 */

/** DecodeParams.frameReport input bit: clear unchanged blocks of inter frames
 * instead of copying them from the reference. */
#define ORVO_DECODE_OPTION 0x00001000u
/** frameReport output bit: set after an intra frame, cleared after inter. */
#define ORVO_REPORT_INTRA 0x00000080u

/* Open status codes (OpenEx and OpenDS), tested in this order. */
#define ORVO_OPEN_OK 0               /**< the handle is open */
#define ORVO_OPEN_NULL_HEADER (-1)   /**< the header pointer is null */
#define ORVO_OPEN_BAD_CHECK_BYTE (-2) /**< checkByte below 36 */
#define ORVO_OPEN_BAD_MARKER (-3)    /**< marker is not 0xFFFFFFFF */
#define ORVO_OPEN_BAD_VERSION (-4)   /**< versionCode neither 0 nor 0x71 */
#define ORVO_OPEN_NO_SIZE (-5)       /**< totalSize is 0 */
#define ORVO_OPEN_BAD_FORMAT (-6)    /**< pixel format refused */
#define ORVO_OPEN_NO_MEMORY (-10)    /**< geometry unusable or memory unavailable */

/* Downscale status codes. */
#define ORVO_DS_NULL_HANDLE (-1) /**< the handle is null */
#define ORVO_DS_NOT_TRANSCODER (-7) /**< the handle was not opened by OpenDS */

/* Last-error codes (LastError / LastErrorEx). */
#define ORVO_ERROR_NONE 0              /**< no error */
#define ORVO_ERROR_WRONG_STREAM (-6)   /**< details: stream flags, frame flags (low 16 bits) */
#define ORVO_ERROR_CHECKSUM (-8)       /**< details: stored, computed checksum */
#define ORVO_ERROR_CAPACITY (-9)       /**< details: frame words, capacity words */
/** Decode of a repeated frame (ORVO_FLAG_REPEAT) on a handle that has decoded
 * no picture yet: nothing is written and 0 is returned. Details 0. */
#define ORVO_ERROR_NOTHING_TO_REPEAT (-11)
/** Encode whose coarsest level did not fit the frame buffer. The call still
 * returns the frame's totalSize, but the frame carries checkSum
 * ORVO_CHECKSUM_FAILED, which every decoder refuses: store no such frame. A
 * host tells it apart by this code (the error record is cleared by every
 * encode that succeeds) or by the checksum. Details: the buffer's payload
 * words, the capacity in words given at open. */
#define ORVO_ERROR_CODING_FAILED (-12)

/* Results of DLL_OrvoCodecTestCheckSum. */
#define ORVO_CHECKSUM_OK 1            /**< the checksum holds */
#define ORVO_CHECKSUM_ABSENT 0        /**< the frame carries no checksum */
#define ORVO_CHECKSUM_MISMATCH (-1)   /**< the checksum does not hold: the frame is damaged */
#define ORVO_CHECKSUM_NULL_FRAME (-2) /**< the frame pointer is null */

/* ---- Records --------------------------------------------------------- */

/** An open handle (encoder, decoder or transcoder); opaque. */
typedef struct OrvoCodec OrvoCodec;

/** Host callback, called once per frame with 0 between the stages. */
typedef void(ORVO_CALL *OrvoStageCallback)(int32_t stage);

/** The uncompressed picture: Y, U, V plane addresses (U, V unused for luma
 * only), each plane's lines at the pitch given at open (chroma at half of it).
 * For decoding, planes[0] == 0 decodes and checks without output. */
typedef struct PictureDesc {
  uint8_t *planes[3]; /**< Y, U, V */
} PictureDesc;

/** Encoder parameters (24 bytes on 32-bit targets). Defaults: all 0 except
 * changeShift 5. */
typedef struct EncodeParams {
  OrvoStageCallback stageCallback; /**< 0 or called after the transform */
  uint32_t frameReport;  /**< out: bit 7 set (bits 0-6 cleared) for intra */
  uint32_t reserved2;    /**< 0 */
  uint32_t rateDivisor;  /**< divides the byte budget; 0 means 1 */
  uint32_t changeShift;  /**< inter change threshold 2^shift; above 6 means 6 */
  uint32_t reserved5;    /**< 0 */
} EncodeParams;

/** Decoder parameters (28 bytes on 32-bit targets). Defaults: all 0 except
 * reserved3 and reserved4, which are 100. */
typedef struct DecodeParams {
  OrvoStageCallback stageCallback; /**< 0 or called before output */
  uint32_t frameReport;  /**< in: ORVO_DECODE_OPTION; out: as for encoding */
  uint32_t outputDepth;  /**< 0 full size, d halves the size d times */
  uint32_t reserved3;    /**< 100 */
  uint32_t reserved4;    /**< 100 */
  uint32_t reserved5;    /**< 0 */
  uint32_t reserved6;    /**< 0 */
} DecodeParams;

/** The 52-byte little-endian header of every frame and of the opening header.
 * On a big-endian host the fields would have to be byte-swapped; the library
 * itself reads and writes frames byte by byte. */
typedef struct FrameHeader {
  uint32_t marker;       /**< 0xFFFFFFFF */
  uint32_t totalSize;    /**< header plus payload bytes (capacity when encoding) */
  uint32_t checkSum;     /**< payload checksum (31 bits) or a reserved value */
  uint8_t checkByte;     /**< at least 36 */
  uint8_t versionCode;   /**< 0x71 (0 at open is replaced by 0x71) */
  uint8_t hostBytes[10]; /**< carried, never interpreted */
  uint32_t flags;        /**< ORVO_FLAG_* */
  uint16_t width;        /**< luma width */
  uint16_t height;       /**< luma height */
  uint32_t refSlotIndex; /**< reference slot 0-3 (low 2 bits) */
  uint32_t magic;        /**< 0x14CAEC0D */
  uint32_t planeInfo;    /**< bits 0-3 trit planes - 1, 4-7 changeShift, 8-31 counter */
  uint16_t buildNumber;  /**< 7247 */
  uint8_t codingFlags;   /**< bit 0 finest-level shift, 1-3 levels, 4-7 changeShift */
  uint8_t reserved[5];   /**< 0 */
} FrameHeader;

/* ---- Rules ------------------------------------------------------------ */

/** The encoder's byte budget of a frame, header included: 2 bytes per pixel
 * (6 for a picture not wider or higher than 32), divided by the rate
 * divisor. The encoder begins no pass or area at or past it (a frame may pass
 * it by the area begun last), nor past its buffer.
 * @param width the picture's width
 * @param height the picture's height
 * @param rateDivisor EncodeParams.rateDivisor; 0 means 1
 * @return the budget in bytes */
static inline uint64_t OrvoFrameBudget(uint32_t width, uint32_t height, uint32_t rateDivisor) {
  const uint64_t perPixel = (width > 32 && height > 32) ? 2 : 6;
  return perPixel * width * height / (rateDivisor ? rateDivisor : 1);
}

/* ---- Functions ------------------------------------------------------- */

/** Opens an encoding or decoding handle.
 * @param openHeader the opening header, a FrameHeader: for encoding one the
 *   host fills (its totalSize is the largest frame buffer Encode will get),
 *   for decoding the header of the stream's first frame
 * @param pitch bytes from one luma line to the next in the host's planes,
 *   chroma lines half as far; 0 or anything smaller gives the width rounded
 *   up to 16
 * @return the handle, or null on any refusal (DLL_OrvoCodecOpenEx says why) */
ORVO_API OrvoCodec *ORVO_CALL DLL_OrvoCodecOpen(void *openHeader, uint32_t pitch) ORVO_NOEXCEPT;
/** As DLL_OrvoCodecOpen, telling why it refused.
 * @param openHeader the opening header, as for DLL_OrvoCodecOpen
 * @param pitch the luma pitch, as for DLL_OrvoCodecOpen
 * @param status null, or where an ORVO_OPEN_* status is written
 * @return the handle, or null */
ORVO_API OrvoCodec *ORVO_CALL DLL_OrvoCodecOpenEx(void *openHeader, uint32_t pitch,
                                                  int32_t *status) ORVO_NOEXCEPT;
/** Opens a transcoder that rewrites the frames of a 4:2:2 or 4:2:0 stream
 * with fewer levels (DLL_OrvoCodecDownscale).
 * @param openHeader the header of the stream's first frame
 * @param dropLevels the finest levels to drop, 1 to the stream's levels less one
 * @param status null, or where an ORVO_OPEN_* status is written
 * @return the handle, or null */
ORVO_API OrvoCodec *ORVO_CALL DLL_OrvoCodecOpenDS(void *openHeader, uint32_t dropLevels,
                                                  int32_t *status) ORVO_NOEXCEPT;
/** Closes a handle of either kind and frees its memory; null does nothing.
 * @param codec the handle */
ORVO_API void ORVO_CALL DLL_OrvoCodecClose(OrvoCodec *codec) ORVO_NOEXCEPT;
/** The same as DLL_OrvoCodecClose, named for transcoders.
 * @param codec the handle */
ORVO_API void ORVO_CALL DLL_OrvoCodecCloseDS(OrvoCodec *codec) ORVO_NOEXCEPT;
/** Encodes one picture into a frame.
 * @param codec an encoding handle
 * @param picture the picture, in the handle's layout (see PictureDesc)
 * @param frame the frame buffer, whose bytes 0-35 the host has set: the
 *   opening header's, with the frame kind (ORVO_FLAG_KIND_MASK) and the
 *   reference slot; its totalSize is the buffer's size, at most the capacity
 *   given at open
 * @param params null for the defaults, or the encoder parameters; frameReport
 *   is written back
 * @return the frame's totalSize, 0 on failure (DLL_OrvoCodecLastErrorEx); a
 *   frame whose coarsest level did not fit the buffer is returned with its
 *   totalSize all the same, and the error ORVO_ERROR_CODING_FAILED: test
 *   DLL_OrvoCodecLastError (0 after a good frame) before storing a frame */
ORVO_API int32_t ORVO_CALL DLL_OrvoCodecEncode(OrvoCodec *codec, const PictureDesc *picture,
                                               void *frame, EncodeParams *params) ORVO_NOEXCEPT;
/** Decodes one frame.
 * @param codec a decoding handle
 * @param picture where the picture is written, in the handle's layout at the
 *   output depth's size; planes[0] null decodes and checks without output
 * @param frame the frame, readable for max(totalSize, 52) bytes
 * @param params null for the defaults, or the decoder parameters; frameReport
 *   is written back
 * @return the payload bytes read, 0 on failure (DLL_OrvoCodecLastErrorEx) */
ORVO_API int32_t ORVO_CALL DLL_OrvoCodecDecode(OrvoCodec *codec, const PictureDesc *picture,
                                               const void *frame, DecodeParams *params) ORVO_NOEXCEPT;
/** As DLL_OrvoCodecDecode, writing this and every later picture in another
 * pixel format.
 * @param codec a decoding handle
 * @param picture as for DLL_OrvoCodecDecode
 * @param frame as for DLL_OrvoCodecDecode
 * @param params as for DLL_OrvoCodecDecode
 * @param outputFormat an ORVO_FORMAT_* value
 * @return as DLL_OrvoCodecDecode; 0 if the format is refused */
ORVO_API int32_t ORVO_CALL DLL_OrvoCodecDecodeEx(OrvoCodec *codec, const PictureDesc *picture,
                                                 const void *frame, DecodeParams *params,
                                                 uint32_t outputFormat) ORVO_NOEXCEPT;
/** Rewrites a frame in place with the levels a transcoder drops, without
 * decoding it.
 * @param codec a handle from DLL_OrvoCodecOpenDS
 * @param frame the frame, readable and writable for max(totalSize, 52) bytes
 * @param status null, or where ORVO_DS_* is written when the handle is wrong
 * @return the frame's new totalSize, 0 on failure (the frame is then
 *   untouched; the last error tells a frame of another stream, or one whose
 *   payload fails its checksum as it would in a decoder) */
ORVO_API int32_t ORVO_CALL DLL_OrvoCodecDownscale(OrvoCodec *codec, void *frame,
                                                  int32_t *status) ORVO_NOEXCEPT;
/** Cuts a coded frame to a size; the cut frame still decodes.
 * @param codec a handle of any kind
 * @param frame the frame, rewritten in place
 * @param newSize the largest totalSize to keep, 52 or more
 * @param unused 0
 * @return the resulting totalSize; 0 for a null handle or frame, or a newSize
 *   below 52 (the frame is then untouched) */
ORVO_API int32_t ORVO_CALL DLL_OrvoCodecTruncate(OrvoCodec *codec, void *frame, uint32_t newSize,
                                                 uint32_t unused) ORVO_NOEXCEPT;
/** Tests a frame's checksum.
 * @param frame the frame, readable for max(totalSize, 52) bytes
 * @return ORVO_CHECKSUM_OK, _ABSENT, _MISMATCH, or _NULL_FRAME */
ORVO_API int32_t ORVO_CALL DLL_OrvoCodecTestCheckSum(const void *frame) ORVO_NOEXCEPT;
/** Reads the frame counter of a coded frame's header.
 * @param frame the frame's 52-byte header
 * @return the counter, 0 if the header is not one of a coded frame */
ORVO_API int32_t ORVO_CALL DLL_OrvoCheckFrameHead(const void *frame) ORVO_NOEXCEPT;
/** The bitstream version code of a handle.
 * @param codec the handle
 * @return 0x71 (ORVO_VERSION_CODE) for any handle, -1 for null */
ORVO_API int32_t ORVO_CALL DLL_OrvoCodecGetVersion(OrvoCodec *codec) ORVO_NOEXCEPT;
/** The build number of a handle's stream.
 * @param codec the handle
 * @return the build number of the frames seen (0 until the first), -1 for null */
ORVO_API int32_t ORVO_CALL DLL_OrvoCodecGetBuild(OrvoCodec *codec) ORVO_NOEXCEPT;
/** The last error of a handle.
 * @param codec the handle
 * @return an ORVO_ERROR_* code, -1 for null */
ORVO_API int32_t ORVO_CALL DLL_OrvoCodecLastError(OrvoCodec *codec) ORVO_NOEXCEPT;
/** The last error of a handle with its three details (see ORVO_ERROR_*).
 * @param codec the handle
 * @param detail1 null, or where the first detail is written
 * @param detail2 null, or where the second detail is written
 * @param detail3 null, or where the third detail is written
 * @return an ORVO_ERROR_* code, 0 for null */
ORVO_API int32_t ORVO_CALL DLL_OrvoCodecLastErrorEx(OrvoCodec *codec, int32_t *detail1,
                                                    int32_t *detail2, int32_t *detail3) ORVO_NOEXCEPT;
/** Fills a record with the encoder's defaults.
 * @param params the record
 * @return params (null gives null) */
ORVO_API EncodeParams *ORVO_CALL DLL_OrvoSetEncDefault(EncodeParams *params) ORVO_NOEXCEPT;
/** Fills a record with the decoder's defaults.
 * @param params the record
 * @return params (null gives null) */
ORVO_API DecodeParams *ORVO_CALL DLL_OrvoSetDecDefault(DecodeParams *params) ORVO_NOEXCEPT;

#if defined(__cplusplus)
} /* extern "C" */
#endif

#endif /* ORVO_ORVO_H */
