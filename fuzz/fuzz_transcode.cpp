// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target: hostile frames through the downscaling transcoder, then a
// decode of every output with a handle opened from the output's header.
//
// Input: the geometry prefix (fuzz_common.h; the format index picks one of
// the transcoder's three formats), one byte levels to drop (any value), then
// frame records (fuzz_common.h); a record's decode fields apply to the
// decode of the transcoded frame.
// Properties: a transcoded frame fits its buffer, reports its totalSize and
// carries a checksum that holds.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"

using namespace orvo_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  Geometry g = Geometry::Read(in, 3, kDecodeSide);
  g.UseCpuLevel();
  uint32_t drop = in.U8();

  FrameHeader open = g.OpeningHeader(52 + 8 * g.width * g.height + 64);
  FrameHeader openCopy = open;
  int32_t status = 0;
  OrvoCodec* transcoder = DLL_OrvoCodecOpenDS(&openCopy, drop, &status);
  // Every geometry the prefix gives is small enough to be served.
  ORVO_FUZZ_CHECK(transcoder != nullptr && status == ORVO_OPEN_OK);

  uint32_t sink = 0;
  FrameRecord record;
  while (record.Read(in)) {
    record.FixUp(open);
    int32_t dsStatus = 12345;
    int32_t result = DLL_OrvoCodecDownscale(transcoder, record.frame.data(), &dsStatus);
    ORVO_FUZZ_CHECK(dsStatus == 12345);  // a transcoder handle reports through its error record
    if (result <= 0) continue;
    uint8_t* f = record.frame.data();
    ORVO_FUZZ_CHECK(uint32_t(result) == LoadLE32(f + 4));
    ORVO_FUZZ_CHECK(size_t(result) <= record.frame.size);
    ORVO_FUZZ_CHECK(DLL_OrvoCodecTestCheckSum(f) == ORVO_CHECKSUM_OK);

    // The output is a frame of its own stream: open a decoder from its header.
    FrameHeader outHeader;
    std::memcpy(&outHeader, f, 52);
    uint32_t levels = outHeader.flags & 7u;
    if (levels == 0) levels = 1;
    if (outHeader.checkByte < 36) outHeader.checkByte = 36;  // a host byte of the source frame
    int32_t openStatus = 0;
    OrvoCodec* decoder = DLL_OrvoCodecOpenEx(&outHeader, 0, &openStatus);
    ORVO_FUZZ_CHECK(openStatus != ORVO_OPEN_NO_MEMORY);
    if (!decoder) continue;  // a header the source frame carried raw
    uint32_t pitch = (uint32_t(outHeader.width) + 15) & ~15u;
    uint32_t format = outHeader.flags & 0x70u;
    DecodeRecord(decoder, record, outHeader.width, outHeader.height, levels, pitch,
                 (outHeader.flags & ORVO_FLAG_INTERLACED) != 0, &format, &sink);
    DLL_OrvoCodecClose(decoder);
  }
  DLL_OrvoCodecCloseDS(transcoder);
  volatile uint32_t keep = sink;
  (void)keep;
  return 0;
}
