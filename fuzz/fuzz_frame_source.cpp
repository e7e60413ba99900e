// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target: the tool's frame source (frame check, resynchronisation, the
// vote on the stream's header, reference tracking) over arbitrary streams.
//
// Input: byte 0: the most bytes one read delivers, (b % 61) + 1, or all that
// are asked for when b is 0; byte 1: bit 0 check payloads (decode every good
// frame), bits 1-7 n: pixel limit 256 * n (none for 0); then the stream.
// Properties: every byte of the stream is accounted for, in order (each
// frame starts where the gap before it ends, the trailing bytes close the
// sum); a good frame is whole, passes the frame check, agrees with the
// stream's header and (with payloads checked) decodes on a decoder fed the
// good frames in order; only the last frame can be cut; indices count up.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>

#include "fuzz_common.h"
#include "frame_check.h"
#include "frame_source.h"

using namespace orvo_fuzz;
using namespace orvo::tool;

namespace {

class Chunks : public ByteSource {
 public:
  Chunks(const uint8_t* data, size_t size, size_t step) : data_(data), size_(size), step_(step) {}
  size_t Read(uint8_t* out, size_t bytes) override {
    size_t n = bytes < size_ - at_ ? bytes : size_ - at_;
    if (step_ && n > step_) n = step_;
    if (n) std::memcpy(out, data_ + at_, n);
    at_ += n;
    return n;
  }

 private:
  const uint8_t* data_;
  size_t size_, at_ = 0, step_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const size_t step = data[0] == 0 ? 0 : data[0] % 61 + 1;
  FrameSourceOptions options;
  options.checkPayloads = (data[1] & 1u) != 0;
  options.maxPixels = uint64_t(data[1] >> 1) * 256;
  // Decoders stay small: at most 64x64 pixels when payloads are checked.
  if (options.checkPayloads && (options.maxPixels == 0 || options.maxPixels > 4096)) options.maxPixels = 4096;
  const uint8_t* stream = data + 2;
  const size_t length = size - 2;
  Chunks bytes(stream, length, step);
  try {
    FrameSource source(bytes, options);
    std::optional<orvo::Decoder> decoder;
    if (options.checkPayloads) {
      orvo::Result<orvo::Decoder> d = orvo::Decoder::Open(source.stream());
      ORVO_FUZZ_CHECK(d);  // the source opened one for the same header
      decoder.emplace(std::move(*d));
    }
    uint64_t at = 0, index = 0;
    bool cut = false;
    SourcedFrame f;
    while (source.Next(f)) {
      ORVO_FUZZ_CHECK(!cut);  // nothing after a cut frame
      ORVO_FUZZ_CHECK(f.index == index++);
      ORVO_FUZZ_CHECK(f.offset == at + f.skipped);
      ORVO_FUZZ_CHECK(f.length > 0 && f.bytes.size() <= f.length);
      ORVO_FUZZ_CHECK(std::memcmp(f.bytes.data(), stream + f.offset, f.bytes.size()) == 0);
      at = f.offset + f.length;
      cut = f.verdict == Verdict::kCut;
      if (f.verdict != Verdict::kGood) {
        ORVO_FUZZ_CHECK(!f.reason.empty());
        continue;
      }
      ORVO_FUZZ_CHECK(f.bytes.size() == f.header.totalSize && f.length == f.bytes.size());
      ORVO_FUZZ_CHECK(FrameFault(f.bytes).empty() && Disagreement(f.header, source.stream()).empty());
      if (decoder) ORVO_FUZZ_CHECK(decoder->Decode(nullptr, f.bytes));
    }
    ORVO_FUZZ_CHECK(at + source.trailingBytes() == length);
  } catch (const StreamError&) {
  }
  return 0;
}
