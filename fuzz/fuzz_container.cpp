// SPDX-License-Identifier: BSD-2-Clause
// Fuzz target: the tool's container input (Matroska, AVI and MOV through
// libavformat) with the frame source over the orvo track's packets, the
// seek through the container's index and the key-frame listing.
//
// Input: byte 0: bit 0 the bytes can seek (else they come as from a pipe),
// bits 1-7 n: a decode from frame n (none for 0); then the file.
// Properties: the reader opens the file or refuses it with a message (never
// anything else); frames are numbered up from where the seek landed, at or
// before frame n; a good frame is one whole packet that passes the frame
// check, agrees with the stream's header and decodes on a decoder fed the
// good frames in order; only the last frame can be cut; the track gave at
// least as many packets as there were frames; the key frames of the index
// count up.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <optional>
#include <string>

extern "C" {
#include <libavutil/mem.h>
}

#include "container_reader.h"
#include "frame_check.h"
#include "frame_source.h"
#include "fuzz_common.h"
#include "tool_error.h"

using namespace orvo_fuzz;
using namespace orvo::tool;

namespace {

class MemoryBytes : public SeekableBytes {
 public:
  MemoryBytes(const uint8_t* data, size_t size, bool seekable) : data_(data), size_(size), seekable_(seekable) {}
  size_t Read(uint8_t* out, size_t bytes) override {
    const size_t n = at_ < size_ ? std::min(bytes, size_ - at_) : 0;
    if (n) std::memcpy(out, data_ + at_, n);
    at_ += n;
    return n;
  }
  bool Seekable() const override { return seekable_; }
  bool Seek(uint64_t offset) override {
    if (!seekable_) return false;
    at_ = size_t(std::min<uint64_t>(offset, size_));
    return true;
  }
  uint64_t Position() const override { return at_; }
  int64_t Size() const override { return seekable_ ? int64_t(size_) : -1; }

 private:
  const uint8_t* data_;
  size_t size_, at_ = 0;
  bool seekable_;
};

// What one input may make libavformat allocate in one block, and a frame's
// picture at most (the decoders stay small).
constexpr size_t kMaxAlloc = size_t(64) << 20;
constexpr uint64_t kMaxPixels = 4096;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static std::once_flag once;
  std::call_once(once, [] { av_max_alloc(kMaxAlloc); });
  if (size < 1) return 0;
  const bool seekable = (data[0] & 1u) != 0;
  const uint64_t start = data[0] >> 1;
  MemoryBytes bytes(data + 1, size - 1, seekable);
  // The first bytes, as the tool peeks them.
  const std::span<const uint8_t> head(data + 1, std::min<size_t>(size - 1, 16384));
  try {
    std::unique_ptr<ContainerReader> reader = ContainerReader::Open(bytes, head, "input");
    if (!reader) return 0;
    ORVO_FUZZ_CHECK(!reader->tracks().empty());
    const uint64_t first = reader->SeekTo(start);
    ORVO_FUZZ_CHECK(first <= start);
    FrameSource source(*reader, FrameSourceOptions{kMaxPixels, true, first, 0});
    orvo::Result<orvo::Decoder> d = orvo::Decoder::Open(source.stream());
    ORVO_FUZZ_CHECK(d);  // the source opened one for the same header
    uint64_t index = first;
    bool cut = false;
    for (SourcedFrame f; source.Next(f);) {
      ORVO_FUZZ_CHECK(!cut);  // nothing after a cut frame
      ORVO_FUZZ_CHECK(f.index == index++);
      ORVO_FUZZ_CHECK(f.skipped == 0 && f.bytes.size() == f.length);
      cut = f.verdict == Verdict::kCut;
      if (f.verdict != Verdict::kGood) {
        ORVO_FUZZ_CHECK(!f.reason.empty());
        continue;
      }
      ORVO_FUZZ_CHECK(f.bytes.size() == f.header.totalSize);
      ORVO_FUZZ_CHECK(FrameFault(f.bytes).empty() && Disagreement(f.header, source.stream()).empty());
      ORVO_FUZZ_CHECK(d->Decode(nullptr, f.bytes));
      (void)reader->Seconds(f.stamp);
    }
    ORVO_FUZZ_CHECK(source.trailingBytes() == 0);
    ORVO_FUZZ_CHECK(reader->packetsRead() >= index - first);
    const std::vector<KeyFrame> keys = reader->KeyFrames();
    for (size_t i = 1; i < keys.size(); ++i) ORVO_FUZZ_CHECK(keys[i].frame > keys[i - 1].frame);
  } catch (const ToolError& e) {
    ORVO_FUZZ_CHECK(e.code() == kExitBadInput && std::strlen(e.what()) > 0);
  } catch (const StreamError&) {
  }
  return 0;
}
