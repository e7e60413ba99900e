// SPDX-License-Identifier: BSD-2-Clause
// A host as a Windows application is one: it loads orvo.dll by name, finds
// the eighteen functions with GetProcAddress and drives a whole stream
// through them. Nothing of the library is linked in.
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "orvo/orvo.h"
#include "support/test_frames.h"

namespace {

// Loads the DLL into a table of function pointers that the fixture builds anew for each test, and
// stops a test whose table is incomplete. The tests go from the outside in: exported names, the
// calling convention read off the stack pointer, answers to null arguments, then a picture that is
// encoded, decoded, truncated and downscaled. The record sizes are checked at compile time because
// host and DLL exchange these structs by pointer and must agree on their layout.
static_assert(sizeof(void*) == 4, "the DLL host test is for 32-bit Windows");
static_assert(sizeof(EncodeParams) == 24 && sizeof(DecodeParams) == 28 && sizeof(PictureDesc) == 12 &&
              sizeof(FrameHeader) == 52);

// The exports, typed from the header's declarations (decltype does not
// reference the functions, so nothing is imported).
struct Api {
  HMODULE module = nullptr;
// The leading :: picks the header's function, since the member declared here has the same name.
#define ORVO_EXPORT(name) decltype(&::name) name = nullptr;
// Expands with whichever ORVO_EXPORT is defined at the point of use, so one list first declares
// the pointers and later fills them. A name added here gets both.
#define ORVO_EXPORTS                                                                                       \
  ORVO_EXPORT(DLL_OrvoCodecOpen) ORVO_EXPORT(DLL_OrvoCodecOpenEx) ORVO_EXPORT(DLL_OrvoCodecOpenDS)         \
  ORVO_EXPORT(DLL_OrvoCodecClose) ORVO_EXPORT(DLL_OrvoCodecCloseDS) ORVO_EXPORT(DLL_OrvoCodecEncode)       \
  ORVO_EXPORT(DLL_OrvoCodecDecode) ORVO_EXPORT(DLL_OrvoCodecDecodeEx) ORVO_EXPORT(DLL_OrvoCodecDownscale)  \
  ORVO_EXPORT(DLL_OrvoCodecTruncate) ORVO_EXPORT(DLL_OrvoCodecTestCheckSum)                                \
  ORVO_EXPORT(DLL_OrvoCheckFrameHead) ORVO_EXPORT(DLL_OrvoCodecGetVersion)                                 \
  ORVO_EXPORT(DLL_OrvoCodecGetBuild) ORVO_EXPORT(DLL_OrvoCodecLastError)                                   \
  ORVO_EXPORT(DLL_OrvoCodecLastErrorEx) ORVO_EXPORT(DLL_OrvoSetEncDefault)                                 \
  ORVO_EXPORT(DLL_OrvoSetDecDefault)
  ORVO_EXPORTS
#undef ORVO_EXPORT
  int missing = 0;

  Api() {
    module = LoadLibraryA("orvo.dll");
    // On this path missing is still 0, which is why Complete() tests module as well.
    if (!module) return;
// #name turns the identifier into the string to look up, so a pointer and its export cannot differ
// in spelling. Each failed lookup adds 1 to missing.
#define ORVO_EXPORT(name) \
  name = reinterpret_cast<decltype(name)>(reinterpret_cast<void*>(GetProcAddress(module, #name))); \
  missing += name == nullptr;
    ORVO_EXPORTS
#undef ORVO_EXPORT
  }
  // The pointers are dead after this, so a test has to close its codec handles before the fixture
  // goes.
  ~Api() {
    if (module) FreeLibrary(module);
  }
  bool Complete() const { return module && missing == 0; }
};

class DllHost : public ::testing::Test {
 protected:
  // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test calls through
  // a null pointer.
  void SetUp() override { ASSERT_TRUE(api.Complete()) << "orvo.dll not loaded or " << api.missing << " names missing"; }
  Api api;
};

TEST_F(DllHost, ResolvesTheEighteenUndecoratedNames) {
  ASSERT_NE(api.module, nullptr) << "LoadLibrary(\"orvo.dll\") failed: " << GetLastError();
  EXPECT_EQ(api.missing, 0);
  // No decorated spellings are exported next to the plain ones.
  for (const char* decorated : {"_DLL_OrvoCodecOpen", "DLL_OrvoCodecOpen@8", "_DLL_OrvoCodecEncode@16"})
    EXPECT_EQ(GetProcAddress(api.module, decorated), nullptr) << decorated;
}

// The caller removes the arguments: the stack pointer right after the call is
// still below the pushed arguments by their size.
template <int kWords>
uint32_t BytesLeftOnStack(void* fn) {
  uint32_t before, after;
  // Pushes kWords zeros as arguments, calls fn, reads esp and then restores it from the saved
  // value, whichever side removed the arguments. The clobber list keeps the saved esp out of the
  // registers a call may change. With four words, a callee that leaves them gives 16 and one that
  // pops them gives 0.
  asm volatile(
      "movl %%esp, %0\n\t"
      ".rept %c3\n\t"
      "pushl $0\n\t"
      ".endr\n\t"
      "call *%2\n\t"
      "movl %%esp, %1\n\t"
      "movl %0, %%esp\n\t"
      : "=&r"(before), "=&r"(after)
      : "r"(fn), "i"(kWords)
      : "eax", "ecx", "edx", "memory", "cc");
  return before - after;
}

// The pushed zeros serve as null handles and null pointers, so these functions can be called
// without opening a stream.
TEST_F(DllHost, CallerRemovesTheArguments) {
  EXPECT_EQ(BytesLeftOnStack<1>(reinterpret_cast<void*>(api.DLL_OrvoCodecGetVersion)), 4u);
  EXPECT_EQ(BytesLeftOnStack<4>(reinterpret_cast<void*>(api.DLL_OrvoCodecLastErrorEx)), 16u);
  EXPECT_EQ(BytesLeftOnStack<4>(reinterpret_cast<void*>(api.DLL_OrvoCodecTruncate)), 16u);
}

TEST_F(DllHost, NullHandlesAndDefaultRecords) {
  EncodeParams ep;
  DecodeParams dp;
  // Filled with garbage first, so a field that reads 0 afterwards was written by the call.
  std::memset(&ep, 0xAB, sizeof ep);
  std::memset(&dp, 0xAB, sizeof dp);
  EXPECT_EQ(api.DLL_OrvoSetEncDefault(&ep), &ep);
  EXPECT_EQ(api.DLL_OrvoSetDecDefault(&dp), &dp);
  EXPECT_EQ(ep.changeShift, 5u);
  EXPECT_EQ(ep.frameReport, 0u);
  EXPECT_EQ(dp.reserved3, 100u);
  EXPECT_EQ(dp.reserved4, 100u);
  EXPECT_EQ(dp.outputDepth, 0u);
  EXPECT_EQ(api.DLL_OrvoSetEncDefault(nullptr), nullptr);
  EXPECT_EQ(api.DLL_OrvoSetDecDefault(nullptr), nullptr);

  // The details start non-zero, so the zeros expected below must come from the call.
  int32_t d1 = 7, d2 = 7, d3 = 7, status = 0;
  EXPECT_EQ(api.DLL_OrvoCodecGetVersion(nullptr), -1);
  EXPECT_EQ(api.DLL_OrvoCodecGetBuild(nullptr), -1);
  EXPECT_EQ(api.DLL_OrvoCodecLastError(nullptr), -1);
  EXPECT_EQ(api.DLL_OrvoCodecLastErrorEx(nullptr, &d1, &d2, &d3), -1);
  EXPECT_EQ(d1 | d2 | d3, 0);
  EXPECT_EQ(api.DLL_OrvoCodecEncode(nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(api.DLL_OrvoCodecDecode(nullptr, nullptr, nullptr, nullptr), 0);
  EXPECT_EQ(api.DLL_OrvoCodecDecodeEx(nullptr, nullptr, nullptr, nullptr, 0), 0);
  EXPECT_EQ(api.DLL_OrvoCodecDownscale(nullptr, nullptr, &status), 0);
  EXPECT_EQ(status, ORVO_DS_NULL_HANDLE);
  EXPECT_EQ(api.DLL_OrvoCodecTruncate(nullptr, nullptr, 52, 0), 0);
  EXPECT_EQ(api.DLL_OrvoCodecTestCheckSum(nullptr), ORVO_CHECKSUM_NULL_FRAME);
  EXPECT_EQ(api.DLL_OrvoCheckFrameHead(nullptr), 0);
  // No result is examined here; the two close calls pass by returning.
  api.DLL_OrvoCodecClose(nullptr);
  api.DLL_OrvoCodecCloseDS(nullptr);
  EXPECT_EQ(api.DLL_OrvoCodecOpen(nullptr, 0), nullptr);
  EXPECT_EQ(api.DLL_OrvoCodecOpenEx(nullptr, 0, &status), nullptr);
  EXPECT_EQ(status, ORVO_OPEN_NULL_HEADER);
}

// File-wide because the callback receives a stage number and no user pointer; the test resets it
// before encoding.
int stageCalls = 0;
// Counts calls for stage 0 and ignores other stage numbers.
void ORVO_CALL CountStage(int32_t stage) { stageCalls += stage == 0; }

// Encode a small smooth picture, check the frame, decode it back exactly,
// cut it, and rewrite it with one level fewer.
TEST_F(DllHost, RoundTripThroughTheExports) {
  const uint32_t w = 48, h = 32;
  FrameHeader open = orvo_test::MakeHeader(w, h, 3, ORVO_FORMAT_420);
  orvo_test::HostPicture in(w, h, ORVO_FORMAT_420), out(w, h, ORVO_FORMAT_420);
  orvo_test::FillSmooth(in, 3);

  int32_t status = 99;
  OrvoCodec* enc = api.DLL_OrvoCodecOpenEx(&open, 0, &status);
  ASSERT_NE(enc, nullptr);
  EXPECT_EQ(status, ORVO_OPEN_OK);
  EXPECT_EQ(api.DLL_OrvoCodecGetVersion(enc), 0x71);
  EXPECT_EQ(api.DLL_OrvoCodecGetBuild(enc), 0);

  EncodeParams ep;
  api.DLL_OrvoSetEncDefault(&ep);
  // Set after the defaults call, which could otherwise overwrite it.
  ep.stageCallback = CountStage;
  std::vector<uint8_t> frame = orvo_test::MakeFrameBuffer(open);
  PictureDesc pin = in.Desc();
  stageCalls = 0;
  int32_t size = api.DLL_OrvoCodecEncode(enc, &pin, frame.data(), &ep);
  // Errors are read from the handle, so these queries come before the close.
  EXPECT_EQ(api.DLL_OrvoCodecLastError(enc), ORVO_ERROR_NONE);
  int32_t d1 = 1, d2 = 1, d3 = 1;
  EXPECT_EQ(api.DLL_OrvoCodecLastErrorEx(enc, &d1, &d2, &d3), ORVO_ERROR_NONE);
  EXPECT_EQ(d1 | d2 | d3, 0);
  api.DLL_OrvoCodecClose(enc);
  // Fatal because size bounds the iterator ranges copied further down; 52 is the header alone.
  ASSERT_GE(size, 52);
  ASSERT_LE(uint32_t(size), frame.size());
  EXPECT_EQ(stageCalls, 1);
  EXPECT_EQ(ep.frameReport & 0xFFu, ORVO_REPORT_INTRA);
  EXPECT_EQ(api.DLL_OrvoCheckFrameHead(frame.data()), 1);
  EXPECT_EQ(api.DLL_OrvoCodecTestCheckSum(frame.data()), ORVO_CHECKSUM_OK);

  OrvoCodec* dec = api.DLL_OrvoCodecOpen(&open, 0);
  ASSERT_NE(dec, nullptr);
  DecodeParams dp;
  api.DLL_OrvoSetDecDefault(&dp);
  PictureDesc pout = out.Desc();
  EXPECT_GT(api.DLL_OrvoCodecDecodeEx(dec, &pout, frame.data(), &dp, ORVO_FORMAT_420), 0);
  EXPECT_EQ(api.DLL_OrvoCodecLastError(dec), ORVO_ERROR_NONE);
  EXPECT_EQ(api.DLL_OrvoCodecGetBuild(dec), int32_t(ORVO_BUILD_NUMBER));
  EXPECT_TRUE(out.SameContent(in)) << "the decoded picture differs from the encoded one";

  // A cut frame still checks and still decodes.
  std::vector<uint8_t> cut(frame.begin(), frame.begin() + size);
  // Keeps the header and about half the payload in whole 4-byte words: for size 1000, 948 / 8 =
  // 118 words, so 52 + 472 = 524.
  uint32_t newSize = 52 + 4 * ((uint32_t(size) - 52) / 8);
  // Truncates the copy in place; frame stays whole for the downscale step.
  EXPECT_EQ(api.DLL_OrvoCodecTruncate(dec, cut.data(), newSize, 0), int32_t(newSize));
  EXPECT_EQ(api.DLL_OrvoCodecTestCheckSum(cut.data()), ORVO_CHECKSUM_OK);
  cut.resize(size_t(size) + 64, 0);  // readable beyond the header as the host guarantees
  // Success is enough here, since a cut payload need not give back the exact picture.
  EXPECT_GT(api.DLL_OrvoCodecDecode(dec, &pout, cut.data(), nullptr), 0);
  api.DLL_OrvoCodecClose(dec);

  // One level fewer: a frame of the half-size stream.
  OrvoCodec* ds = api.DLL_OrvoCodecOpenDS(&open, 1, &status);
  ASSERT_NE(ds, nullptr);
  EXPECT_EQ(status, ORVO_OPEN_OK);
  // Downscaling also rewrites its buffer in place, hence another copy; the result may not be
  // larger than the frame it came from.
  std::vector<uint8_t> small(frame.begin(), frame.begin() + size);
  small.resize(size_t(size) + 64, 0);
  int32_t smallSize = api.DLL_OrvoCodecDownscale(ds, small.data(), &status);
  EXPECT_GT(smallSize, 0);
  EXPECT_LE(smallSize, size);
  EXPECT_EQ(api.DLL_OrvoCodecTestCheckSum(small.data()), ORVO_CHECKSUM_OK);
  api.DLL_OrvoCodecCloseDS(ds);
}

}  // namespace
