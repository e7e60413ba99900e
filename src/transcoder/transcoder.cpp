// The downscaling transcoder: TVideoDS and the export entry points.
#include "transcoder/transcoder.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "coding/bit_io.h"
#include "format/frame_header.h"
#include "orvo/orvo.h"
#include "transcoder/video_ds.h"

namespace orvo {

namespace {
constexpr uint32_t kMask = 0x7FFFFFFFu;
}

TVideoDS::TVideoDS(const uint8_t* openHeader, uint32_t dropLevels) : TVideo(openHeader, 0) {
  mode = kModeTranscoding;
  std::memcpy(header + 36, openHeader + 36, 16);
  keptLevels = levels - std::min(levels - 1, dropLevels);
}

TCom3* TVideoDS::CreateLevel(uint32_t levelIndex, uint32_t levelDepth, uint32_t, uint32_t levelWidth,
                             uint32_t levelHeight, TCom3* nextLevel) {
  // A transcoder never reads or writes a picture: its levels have pitch 0.
  auto* level = new TComDS(this, levelIndex, levelDepth, 0, levelWidth, levelHeight, nextLevel);
  levelTable[levelIndex & 7] = level;
  return level;
}

int32_t TVideoDS::Setup() {
  int32_t s = TVideo::Setup();
  if (s != 0) return s;
  // The finest kept level and every dropped level count as depth 0, so the
  // change map is coded for the finest kept level.
  const uint32_t d = levels - keptLevels;
  for (TCom3* l = chain; l; l = l->next) l->levelDepth = l->levelDepth > d ? l->levelDepth - d : 0;
  return 0;
}

uint32_t TVideoDS::CopyBitRange(int64_t start, int64_t end) {
  const uint32_t before = wordSum;
  // Output bits written so far; the writer must never pass the reader.
  const int64_t written = 32 * int64_t((bitPointer - payloadBegin) / 4) + (32 - bitCount);
  if (end > start && (outputFull || written > start)) {
    outputFull = true;
    return 0;
  }
  for (int64_t pos = start; pos < end && !outputFull;) {
    const int n = int(std::min<int64_t>(32, end - pos));
    const uint8_t* word = payloadBegin + 4 * size_t(pos >> 5);
    const int shift = int(pos & 31);
    uint64_t pair = uint64_t(LoadWord(word)) << 32;
    if (shift + n > 32) pair |= LoadWord(word + 4);
    const uint32_t bits = uint32_t(pair << shift >> (64 - n));
    if (PutBits(bits, n)) outputFull = true;
    pos += n;
  }
  return (wordSum - before) & kMask;
}

uint32_t TVideoDS::Transcode(uint8_t* source) {
  error = ErrorRecord{};
  frame = source;
  buildNumber = Get16(source, hdr::kBuildNumber);
  const uint32_t total = std::max<uint32_t>(Get32(source, hdr::kTotalSize), hdr::kSize);
  payloadBegin = source + hdr::kSize;
  payloadEnd = source + (total & ~3u) + 4;
  readLimit = source + total;

  const uint32_t flags = Get32(source, hdr::kFlags);
  const uint32_t openFlags = Get32(header, hdr::kFlags);
  if (((flags ^ openFlags) & 0xFu) != 0 || source[hdr::kVersionCode] != versionCode ||
      Get16(source, hdr::kWidth) != width || Get16(source, hdr::kHeight) != height) {
    error = ErrorRecord{ORVO_ERROR_WRONG_STREAM, int32_t(openFlags & 0xFFFFu), int32_t(flags & 0xFFFFu), 0};
    return 0;
  }
  const uint32_t kind = hdr::FrameKind(flags);
  interMode = kind == 1 ? 0 : ((flags & hdr::kFlagInterKind) ? 2 : 1);
  tritPlaneCount = (Get32(source, hdr::kPlaneInfo) & 15u) + 1;
  SelectPlanes(Get32(source, hdr::kRefSlotIndex));

  StartReading();
  if (interMode != 0) {
    chain->DecodeBlockMap();
    chain->BuildBlockMaps(false);
  }
  const int64_t p0 = ReadPosition();
  for (int32_t n = 7; n >= 0; --n) chain->DecodeLowPass(n);
  const int64_t p1 = ReadPosition();
  for (int32_t i = int32_t(tritPlaneCount) - 1; i >= -int32_t(levels); --i) chain->DecodeDetailPass(i);

  // The output overwrites the source from its first payload word and never
  // grows past the source's whole words: a longer result is cut there, like
  // a truncation.
  const uint32_t words = PayloadWords(total);
  payloadEnd = payloadBegin + 4 * size_t(words);
  outputFull = words == 0;
  StartWriting();
  uint32_t s = 0;
  if (interMode != 0) {
    changeShift = 0;  // decoded map bytes are 0 or 0x7F
    if (!outputFull) s = chain->EncodeBlockMap();
    if (bitPointer >= payloadEnd) outputFull = true;
  }
  s = (s + CopyBitRange(p0, p1)) & kMask;
  for (int32_t i = int32_t(tritPlaneCount) - 1; i >= -int32_t(levels); --i) {
    for (uint32_t j = 0; j < keptLevels; ++j) {
      const int32_t p = i + int32_t(j);
      if (p < 0) continue;
      if (p >= int32_t(tritPlaneCount)) break;
      s = (s + CopyBitRange(levelTable[j]->rangeStart[p], levelTable[j]->rangeEnd[p])) & kMask;
    }
  }
  if (bitCount < 32 && bitPointer < payloadEnd) {
    s = (s + FinishWriting()) & kMask;
  } else {
    bitCount = 32;  // a cut output drops the bits that do not fit
  }

  const uint32_t newTotal = hdr::kSize + uint32_t(bitPointer - payloadBegin);
  Put32(source, hdr::kTotalSize, newTotal);
  Put32(source, hdr::kFlags, (flags & ~7u) | keptLevels);
  Put32(source, hdr::kCheckSum, s);
  const TComDS* finest = levelTable[keptLevels - 1];
  // Sizes are reported rounded up to even (where 16 bits can hold that).
  Put16(source, hdr::kWidth, uint16_t(std::min<uint32_t>((finest->width + 1) & ~1u, 0xFFFFu)));
  Put16(source, hdr::kHeight, uint16_t(std::min<uint32_t>((finest->height + 1) & ~1u, 0xFFFFu)));
  if (keptLevels < levels) source[hdr::kCodingFlags] &= uint8_t(~1u);
  if (interMode == 0 || kind != 0) UpdateReference();
  return newTotal;
}

TVideo* OpenTranscoder(const uint8_t* openHeader, uint32_t dropLevels, int32_t* status) {
  auto* handle = new (std::nothrow) TVideoDS(openHeader, dropLevels);
  int32_t s = ORVO_OPEN_NO_MEMORY;
  if (handle) {
    try {
      s = handle->Setup();
    } catch (...) {
      s = ORVO_OPEN_NO_MEMORY;
    }
  }
  if (s != 0) {
    delete handle;
    if (status) *status = ORVO_OPEN_NO_MEMORY;
    return nullptr;
  }
  if (status) *status = ORVO_OPEN_OK;
  return handle;
}

uint32_t TranscodeFrame(TVideo* handle, uint8_t* frame) { return static_cast<TVideoDS*>(handle)->Transcode(frame); }

}  // namespace orvo
