// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target: the three frame functions on arbitrary bytes, with sizes at,
// below and above the header's 52 bytes.
//
// Input: byte 0 chooses totalSize (bits 0-1: 0 and 3 the frame's own value,
// 1 byte 1 mod 53, 2 52 + byte 1 mod 8) and the new size (bits 2-3: 0 the
// raw word of bytes 2-5, 1 byte 2 mod 53, 2 totalSize minus byte 2 mod 16,
// 3 52 + that word mod 256); then the frame. The buffer handed over is
// exactly max(totalSize, 52) bytes; a totalSize beyond the input is lowered
// to the bytes available.
// Properties: each function's result follows from the bytes alone, and a
// truncated frame's checksum holds.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"

using namespace orvo_fuzz;

namespace {

uint32_t Sum(const uint8_t* f, uint32_t total) {
  uint32_t words = total < 52 ? 0 : (total - 52) / 4, s = 0;
  for (uint32_t i = 0; i < words; ++i) s += LoadLE32(f + 52 + 4 * size_t(i));
  return s & 0x7FFFFFFFu;
}

OrvoCodec* AnyHandle() {
  static OrvoCodec* handle = [] {
    FrameHeader h;
    std::memset(&h, 0, sizeof h);
    h.marker = ORVO_MARKER;
    h.totalSize = 4096;
    h.checkByte = 36;
    h.versionCode = ORVO_VERSION_CODE;
    h.flags = 2;
    h.width = 16;
    h.height = 16;
    return DLL_OrvoCodecOpen(&h, 0);
  }();
  return handle;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  uint8_t mode = in.U8();
  uint8_t b1 = in.U8();
  uint32_t word = in.U32();
  uint8_t b2 = uint8_t(word);

  uint8_t head[52] = {};
  std::memcpy(head, in.Here(), in.Remaining() < 52 ? in.Remaining() : 52);
  size_t available = in.Remaining() < 52 ? 52 : in.Remaining();
  uint32_t total = LoadLE32(head + 4);
  switch (mode & 3u) {
    case 1: total = b1 % 53u; break;
    case 2: total = 52u + b1 % 8u; break;
    default: if (total > available) total = uint32_t(available); break;
  }
  uint32_t newSize = word;
  switch ((mode >> 2) & 3u) {
    case 1: newSize = b2 % 53u; break;
    case 2: newSize = total - b2 % 16u; break;
    case 3: newSize = 52u + word % 256u; break;
    default: break;
  }

  size_t length = total < 52 ? 52 : total;
  ExactBuffer frame(length, 0);
  std::memcpy(frame.data(), in.Here(), in.Remaining() < length ? in.Remaining() : length);
  if (in.Remaining() < 52) std::memcpy(frame.data(), head, 52);
  uint8_t* f = frame.data();
  StoreLE32(f + 4, total);

  // Header check: marker, version and magic, nothing else.
  int32_t counter = DLL_OrvoCheckFrameHead(f);
  bool coded = LoadLE32(f) == ORVO_MARKER && f[13] == ORVO_VERSION_CODE && LoadLE32(f + 36) == ORVO_MAGIC;
  ORVO_FUZZ_CHECK(counter == (coded ? int32_t(LoadLE32(f + 40) >> 8) : 0));

  // Checksum test.
  uint32_t stored = LoadLE32(f + 8);
  int32_t test = DLL_OrvoCodecTestCheckSum(f);
  int32_t expected = stored == ORVO_CHECKSUM_NONE ? 0 : Sum(f, total) == stored ? 1 : -1;
  ORVO_FUZZ_CHECK(test == expected);

  // Truncation: untouched when the frame already fits or the new size leaves
  // no header; else cut with a checksum that holds.
  std::vector<uint8_t> before(f, f + length);
  int32_t cut = DLL_OrvoCodecTruncate(AnyHandle(), f, newSize, 0);
  if (total <= newSize) {
    ORVO_FUZZ_CHECK(cut == int32_t(total));
    ORVO_FUZZ_CHECK(std::memcmp(before.data(), f, length) == 0);
  } else if (newSize < 52) {
    ORVO_FUZZ_CHECK(cut == 0);
    ORVO_FUZZ_CHECK(std::memcmp(before.data(), f, length) == 0);
  } else {
    ORVO_FUZZ_CHECK(cut == int32_t(newSize));
    ORVO_FUZZ_CHECK(LoadLE32(f + 4) == newSize);
    ORVO_FUZZ_CHECK(LoadLE32(f + 8) == Sum(f, newSize));
    ORVO_FUZZ_CHECK(DLL_OrvoCodecTestCheckSum(f) == ORVO_CHECKSUM_OK);
    ORVO_FUZZ_CHECK(std::memcmp(before.data() + 12, f + 12, length - 12) == 0);
  }
  ORVO_FUZZ_CHECK(DLL_OrvoCodecTruncate(nullptr, f, newSize, 0) == 0);
  return 0;
}
