// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target: arbitrary opening headers through the three open functions,
// then the handle queries and close.
//
// Input: 52 header bytes (zero-padded), a 32-bit pitch, a 32-bit drop count,
// and one byte choosing the function (mod 4: Open, OpenEx, OpenDS, OpenEx
// without a status pointer).
// Memory bound: a header that passes every test would make a handle whose
// working memory (PlannedMemoryBytes, fuzz_common.h) may reach 93 GB; inputs
// whose plan exceeds kMemoryLimit are skipped (the sanitizer's calloc writes
// the whole block, so large handles would also make executions slow). The
// unit tests open the largest geometries.
// Properties: the status is the one the header's fields call for, tested in
// their order; a versionCode of 0 becomes 0x71 in the caller's header.
#include <cstddef>
#include <cstdint>

#include "fuzz_common.h"

using namespace orvo_fuzz;

namespace {
constexpr uint64_t kMemoryLimit = 32ull << 20;

int32_t ExpectedStatus(const uint8_t* h, bool transcoder) {
  if (h[12] < 36) return ORVO_OPEN_BAD_CHECK_BYTE;
  if (LoadLE32(h) != ORVO_MARKER) return ORVO_OPEN_BAD_MARKER;
  if (h[13] != 0 && h[13] != ORVO_VERSION_CODE) return ORVO_OPEN_BAD_VERSION;
  if (LoadLE32(h + 4) == 0) return ORVO_OPEN_NO_SIZE;
  uint32_t flags = LoadLE32(h + 24), format = flags & 0x70u;
  bool accepted = format == 0x00u || format == 0x10u || format == 0x50u || (!transcoder && (flags & 0x20u));
  if (!accepted) return ORVO_OPEN_BAD_FORMAT;
  return ORVO_OPEN_OK;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ByteReader in(data, size);
  uint8_t header[52] = {};
  std::memcpy(header, in.Here(), in.Remaining() < 52 ? in.Remaining() : 52);
  in.Skip(52);
  uint32_t pitch = in.U32();
  uint32_t drop = in.U32();
  uint32_t which = in.U8() % 4u;
  bool transcoder = which == 2;

  int32_t expected = ExpectedStatus(header, transcoder);
  uint32_t width = uint32_t(header[28]) | uint32_t(header[29]) << 8;
  uint32_t height = uint32_t(header[30]) | uint32_t(header[31]) << 8;
  if (expected == ORVO_OPEN_OK && PlannedMemoryBytes(width, height, header[24] & 7u) > kMemoryLimit) return 0;

  bool versionZero = header[13] == 0;
  int32_t status = 12345;
  OrvoCodec* handle = nullptr;
  switch (which) {
    case 0: handle = DLL_OrvoCodecOpen(header, pitch); break;
    case 1: handle = DLL_OrvoCodecOpenEx(header, pitch, &status); break;
    case 2: handle = DLL_OrvoCodecOpenDS(header, drop, &status); break;
    default: handle = DLL_OrvoCodecOpenEx(header, pitch, nullptr); break;
  }
  if (which == 1 || which == 2) {
    if (expected == ORVO_OPEN_OK) {
      ORVO_FUZZ_CHECK(status == ORVO_OPEN_OK || status == ORVO_OPEN_NO_MEMORY);
      ORVO_FUZZ_CHECK((status == ORVO_OPEN_OK) == (handle != nullptr));
    } else if (transcoder && status == ORVO_OPEN_NO_MEMORY && !handle) {
      // a library without a transcoder refuses every transcoder open
    } else {
      ORVO_FUZZ_CHECK(status == expected);
    }
  }
  if (expected != ORVO_OPEN_OK) ORVO_FUZZ_CHECK(handle == nullptr);
  if (versionZero && header[12] >= 36 && LoadLE32(header) == ORVO_MARKER) ORVO_FUZZ_CHECK(header[13] == ORVO_VERSION_CODE);
  if (expected == ORVO_OPEN_OK && (width == 0 || height == 0)) ORVO_FUZZ_CHECK(handle == nullptr);
  if (!handle) return 0;

  ORVO_FUZZ_CHECK(DLL_OrvoCodecGetVersion(handle) == int32_t(ORVO_VERSION_CODE));
  ORVO_FUZZ_CHECK(DLL_OrvoCodecLastError(handle) == 0);
  int32_t dsStatus = 0;
  uint8_t frame[52] = {};
  if (!transcoder) {
    ORVO_FUZZ_CHECK(DLL_OrvoCodecGetBuild(handle) == 0);
    ORVO_FUZZ_CHECK(DLL_OrvoCodecDownscale(handle, frame, &dsStatus) == 0);
    ORVO_FUZZ_CHECK(dsStatus == ORVO_DS_NOT_TRANSCODER);
  }
  DLL_OrvoCodecClose(handle);
  return 0;
}
