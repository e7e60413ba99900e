// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target: hostile frames against a decoding handle whose reference
// planes are live.
//
// Input: the geometry prefix (fuzz_common.h: width, height, levels, format,
// interlace, pitch, CPU level), one byte picture mode, one byte rate divisor for the
// valid frame, then frame records (fuzz_common.h) until the input ends.
// The valid frame is encoded with the codec's own encoder and decoded first,
// so every later frame meets a handle in the state of a running stream.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"

using namespace orvo_fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  Geometry g = Geometry::Read(in, 7, kDecodeSide);
  g.UseCpuLevel();
  uint8_t pictureMode = in.U8();
  uint8_t rate = in.U8();

  uint32_t capacity = 52 + 8 * g.width * g.height + 64;
  FrameHeader open = g.OpeningHeader(capacity);
  FrameHeader openCopy = open;
  OrvoCodec* encoder = DLL_OrvoCodecOpen(&openCopy, g.pitchArg);
  openCopy = open;
  OrvoCodec* decoder = DLL_OrvoCodecOpen(&openCopy, g.pitchArg);
  ORVO_FUZZ_CHECK(encoder && decoder);
  uint32_t pitch = g.Pitch();
  uint32_t sink = 0;

  {
    HostPicture source(g.width, g.height, g.format, pitch, g.interlaced, true);
    FillPicture(source, pictureMode & 7u, pictureMode >> 3);
    ExactBuffer valid(capacity, 0);
    std::memcpy(valid.data(), &open, 36);
    StoreLE32(valid.data() + 24, open.flags | (ORVO_KIND_INTRA << ORVO_FLAG_KIND_SHIFT));
    EncodeParams ep;
    DLL_OrvoSetEncDefault(&ep);
    ep.rateDivisor = rate;
    PictureDesc desc = source.Desc();
    int32_t bytes = DLL_OrvoCodecEncode(encoder, &desc, valid.data(), &ep);
    if (bytes > 0) {
      HostPicture out(g.width, g.height, g.format, pitch, g.interlaced, false);
      PictureDesc od = out.Desc();
      sink += uint32_t(DLL_OrvoCodecDecode(decoder, &od, valid.data(), nullptr));
      sink += out.Sum();
    }
  }

  uint32_t format = g.format;
  FrameRecord record;
  while (record.Read(in)) {
    record.FixUp(open);
    DecodeRecord(decoder, record, g.width, g.height, g.Levels(), pitch, g.interlaced, &format, &sink);
    int32_t d1 = 0, d2 = 0, d3 = 0;
    sink += uint32_t(DLL_OrvoCodecLastErrorEx(decoder, &d1, &d2, &d3)) + uint32_t(d1) + uint32_t(d2) + uint32_t(d3);
  }

  DLL_OrvoCodecClose(encoder);
  DLL_OrvoCodecClose(decoder);
  volatile uint32_t keep = sink;
  (void)keep;
  return 0;
}
