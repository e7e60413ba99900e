// SPDX-License-Identifier: BSD-2-Clause
// The rules of one frame: its header, its size, its checksum, and what it
// shares with the other frames of its stream.
#include "frame_check.h"

#include <cstring>

namespace orvo::tool {
namespace {

// flags bits the codec gives a meaning: levels, format, interlace, inter
// mode, frame kind, repeat and inter-coded. An encoder writes no other.
constexpr uint32_t kKnownFlags = ORVO_FLAG_LEVELS_MASK | ORVO_FLAG_FORMAT_MASK | ORVO_FLAG_INTERLACED |
                                 ORVO_FLAG_INTER_KIND | ORVO_FLAG_KIND_MASK | ORVO_FLAG_REPEAT |
                                 ORVO_FLAG_INTER_CODED;
// flags bits every frame of a stream repeats: levels, bit 3, format, interlace.
constexpr uint32_t kStreamFlags = 0x1FFu;

std::string Hex(uint32_t v) { return detail::Hex(v); }
std::string Num(uint64_t v) { return std::to_string(v); }
// Level bits 0 and 1 both stand for a single level.
uint32_t Levels(uint32_t bits) { return bits < 2 ? 1 : bits; }
// The frame was made by the transcoder: it clears the finest-level shift.
bool Transcoded(const FrameHeader& h) { return (h.codingFlags & 1u) == 0; }

// The host bytes against the fields they describe (when they carry the
// tool's layout).
std::string HostByteFault(const FrameHeader& h) {
  // Fault gives null when it has nothing to object to; the tags are unpacked and compared only
  // after that.
  if (const char* fault = StreamTags::Fault(h.hostBytes)) return std::string("host bytes: ") + fault;
  const StreamTags t = StreamTags::Unpack(h.hostBytes);
  // Without the tool's tags there is nothing to compare.
  if (!t.present) return "";
  const uint32_t format = h.flags & ORVO_FLAG_FORMAT_MASK;
  const bool interlaced = (h.flags & ORVO_FLAG_INTERLACED) != 0;
  // 0x50 is coded as 4:2:2 and written as 4:2:0: either tag describes it.
  const bool chromaFits = t.chroma == Chroma::kNone ? true
                          : t.chroma == Chroma::kMono ? IsGrey(format)
                          : format == ORVO_FORMAT_422_AS_420 ? true
                          : t.chroma == Chroma::k422 ? format == ORVO_FORMAT_422
                                                     : format == ORVO_FORMAT_420;
  if (!chromaFits) return "host bytes name another chroma layout than the frame's format " + Hex(format);
  // Only a definite tag can contradict the frame: top or bottom first needs the interlaced flag,
  // progressive or mixed needs it clear, and the remaining values fit both.
  const bool fieldsFit = t.interlace == Interlace::kTopFirst || t.interlace == Interlace::kBottomFirst ? interlaced
                         : t.interlace == Interlace::kProgressive || t.interlace == Interlace::kMixed  ? !interlaced
                                                                                                       : true;
  if (!fieldsFit) return std::string("host bytes say ") + (interlaced ? "progressive" : "interlaced") +
                         " but the frame is " + (interlaced ? "interlaced" : "progressive");
  // The added line or column makes an even coded size; a column is added
  // only by the transcoder.
  if (t.extraLine && h.height % 2 != 0) return "host bytes add a line to an odd coded height";
  // A picture 719 wide is coded as 720, so an odd coded width cannot include an added column.
  if (t.extraColumn && (h.width % 2 != 0 || !Transcoded(h)))
    return "host bytes add a column that only a transcoded frame of even width has";
  return "";
}

}  // namespace

// The length is tested first because the second load reads at offset 36. Either value is enough,
// so a header with one of them damaged is still recognised.
bool LooksLikeStream(std::span<const uint8_t> b) {
  return b.size() >= ORVO_HEADER_BYTES &&
         (detail::Load32(b.data()) == ORVO_MARKER || detail::Load32(b.data() + 36) == ORVO_MAGIC);
}

// The size is judged by width and height first, since FrameSizeLimit depends on them. A maxPixels
// of 0 means no limit, and the product is formed in 64 bits so a huge picture cannot wrap to a
// small count.
std::string SizeFault(const FrameHeader& h, uint64_t maxPixels) {
  const uint64_t pixels = uint64_t(h.width) * h.height;
  if (pixels == 0) return "its picture size is zero (" + Num(h.width) + "x" + Num(h.height) + ")";
  if (maxPixels && pixels > maxPixels)
    return "its picture of " + Num(h.width) + "x" + Num(h.height) + " is above the pixel limit";
  const uint64_t limit = FrameSizeLimit(h);
  if (h.totalSize < ORVO_HEADER_BYTES || h.totalSize > limit)
    return "implausible size of " + Num(h.totalSize) + " bytes (a frame of " + Num(h.width) + "x" + Num(h.height) +
           " holds 52 to " + Num(limit) + ")";
  return "";
}

// Returns the first broken rule, or an empty string. Neither the picture size nor totalSize is
// judged against its limits here; that is SizeFault's part, which a caller has to ask for
// separately.
std::string HeaderFault(const FrameHeader& h) {
  const uint32_t flags = h.flags, format = flags & ORVO_FLAG_FORMAT_MASK;
  const uint32_t kind = (flags & ORVO_FLAG_KIND_MASK) >> ORVO_FLAG_KIND_SHIFT;
  const bool interCoded = (flags & ORVO_FLAG_INTER_CODED) != 0;
  if (flags & ~kKnownFlags) return "flags bits " + Hex(flags & ~kKnownFlags) + " are set, which no encoder writes";
  if (!IsGrey(format) && format != ORVO_FORMAT_422 && format != ORVO_FORMAT_420 && format != ORVO_FORMAT_422_AS_420)
    return "pixel format " + Hex(format) + " is not one the codec opens";
  if (kind > ORVO_KIND_INTRA) return "frame kind " + Num(kind) + " is not one an encoder writes";
  // The frame kind and the inter-coded bit must agree for intra and inter frames. A kind that is
  // neither passes with the bit set or clear.
  if (kind == ORVO_KIND_INTRA && interCoded) return "an intra frame is marked as inter-coded";
  if (kind == ORVO_KIND_INTER && !interCoded) return "an inter frame is not marked as inter-coded";
  if ((flags & ORVO_FLAG_REPEAT) && h.totalSize != ORVO_HEADER_BYTES)
    return "a repeated frame carries " + Num(h.totalSize - ORVO_HEADER_BYTES) + " payload bytes (it carries none)";
  if (h.refSlotIndex > 3) return "reference slot field " + Hex(h.refSlotIndex) + " (slots are 0 to 3)";
  // planeInfo holds the trit-plane field in its low four bits and the change shift in the next
  // four: 0x35 is 5 planes and shift 3. The shift is stored again in the upper bits of
  // codingFlags, and the two copies must match.
  const uint32_t planes = h.planeInfo & 15u, shift = (h.planeInfo >> 4) & 15u;
  if (planes > 7 && planes != 15) return "trit-plane field " + Num(planes) + " (0 to 7, or 15 for none)";
  if (shift > 6) return "change shift " + Num(shift) + " (at most 6)";
  if (uint32_t(h.codingFlags >> 4) != shift)
    return "the change shift is " + Num(shift) + " in planeInfo but " + Num(h.codingFlags >> 4) + " in codingFlags";
  // Bits 1 to 3 of codingFlags hold the level count the frame was first coded with. 0x37 has bit 0
  // set, so flags must also say 3 levels. 0x36 has it clear, which marks a transcoded frame, and
  // flags must then say fewer than 3.
  const uint32_t coded = (h.codingFlags >> 1) & 7u, levels = flags & ORVO_FLAG_LEVELS_MASK;
  if (!Transcoded(h) && coded != levels)
    return "codingFlags hold " + Num(coded) + " levels where flags hold " + Num(levels);
  // Compared through Levels so that 0 and 1 count as equal: going from 1 to 0 removes no level and
  // is a fault.
  if (Transcoded(h) && Levels(coded) <= Levels(levels))
    return "codingFlags mark a transcoded frame, but it has the " + Num(Levels(levels)) + " levels it was coded with";
  for (uint8_t r : h.reserved)
    if (r != 0) return "reserved header bytes are not zero";
  // Left to the end because it compares the host bytes with the format and interlace flags, which
  // should be known to be valid by then.
  return HostByteFault(h);
}

// An error from TestCheckSum counts as a checksum that does not hold; FrameFault works out the
// wording.
bool ChecksumHolds(std::span<const uint8_t> frame) {
  Result<int32_t> r = TestCheckSum(frame);
  return r && *r == ORVO_CHECKSUM_OK;
}

// The header is judged before the checksum, so a damaged field is named itself and not reported as
// a mere mismatch.
std::string FrameFault(std::span<const uint8_t> frame) {
  Result<FrameHeader> h = ReadHeader(frame);
  if (!h) return h.error().message;
  if (std::string fault = HeaderFault(*h); !fault.empty()) return fault;
  if (ChecksumHolds(frame)) return "";
  // Two stored values are marks and not sums. They are looked at only once the check has failed,
  // to tell a frame without a checksum or with a failed encoding from a damaged one.
  if (h->checkSum == ORVO_CHECKSUM_NONE) return "it carries no checksum (0x80000000)";
  if (h->checkSum == ORVO_CHECKSUM_FAILED) return "its encoding failed (checksum 0x80000001)";
  return "checksum mismatch: the payload does not sum to the stored " + Hex(h->checkSum);
}

// h is the frame under test and s the header that stands for its stream. The first difference is
// reported, with the specific fields ahead of the broader comparisons so that the message names
// the cause.
std::string Disagreement(const FrameHeader& h, const FrameHeader& s) {
  auto differs = [](const char* what, uint64_t mine, uint64_t stream) {
    return std::string("its ") + what + " is " + Num(mine) + " where the stream's is " + Num(stream);
  };
  if (h.width != s.width) return differs("width", h.width, s.width);
  if (h.height != s.height) return differs("height", h.height, s.height);
  if ((h.flags & ORVO_FLAG_LEVELS_MASK) != (s.flags & ORVO_FLAG_LEVELS_MASK))
    return differs("level count", h.flags & ORVO_FLAG_LEVELS_MASK, s.flags & ORVO_FLAG_LEVELS_MASK);
  // The exclusive or leaves just the bits in which the two differ, and the mask then picks the
  // field.
  if ((h.flags ^ s.flags) & ORVO_FLAG_FORMAT_MASK)
    return "its pixel format is " + Hex(h.flags & ORVO_FLAG_FORMAT_MASK) + " where the stream's is " +
           Hex(s.flags & ORVO_FLAG_FORMAT_MASK);
  if ((h.flags ^ s.flags) & ORVO_FLAG_INTERLACED)
    return std::string("it is ") + ((h.flags & ORVO_FLAG_INTERLACED) ? "interlaced" : "progressive") +
           " where the stream is not";
  // Levels, format and interlace already agree here, so what this can still find is a difference
  // in bit 3.
  if ((h.flags ^ s.flags) & kStreamFlags) return "its flags " + Hex(h.flags) + " differ from the stream's " + Hex(s.flags);
  if (std::memcmp(h.hostBytes, s.hostBytes, sizeof h.hostBytes) != 0) return "its host bytes differ from the stream's";
  if (h.checkByte != s.checkByte) return differs("check byte", h.checkByte, s.checkByte);
  if (h.buildNumber != s.buildNumber) return differs("build number", h.buildNumber, s.buildNumber);
  // Only bit 0 and the coded level count must stay the same; the change shift in the upper bits
  // may vary from frame to frame. 0x37 and 0x27 agree, while 0x37 and 0x36 do not.
  if ((h.codingFlags ^ s.codingFlags) & 0x0Fu)
    return "its finest-level shift or coded level count differs from the stream's";
  return "";
}

}  // namespace orvo::tool
