// SPDX-License-Identifier: BSD-2-Clause
// The frame source on streams made in memory: the same frames whatever the
// reads deliver, the vote on the stream's header, and the pictures inter and
// repeated frames need.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "frame_source.h"
#include "orvo/orvo.hpp"

namespace {

using orvo::tool::FrameSource;
using orvo::tool::SourcedFrame;
using orvo::tool::Verdict;
using Bytes = std::vector<uint8_t>;

// Hands out the stream at most `step` bytes at a time.
class Chunks : public orvo::tool::ByteSource {
 public:
  Chunks(const Bytes& b, size_t step) : b_(b), step_(step) {}
  size_t Read(uint8_t* out, size_t n) override {
    n = std::min({n, step_, b_.size() - at_});
    std::memcpy(out, b_.data() + at_, n);
    at_ += n;
    return n;
  }

 private:
  const Bytes& b_;
  size_t step_, at_ = 0;
};

// Frames of a 32x24 4:2:0 stream; kinds[i] is 'I' (intra) or 'P' (inter).
std::vector<Bytes> Encode(const std::string& kinds, uint32_t seed = 1) {
  orvo::StreamDesc desc;
  desc.width = 32, desc.height = 24, desc.tags.chroma = orvo::Chroma::k420jpeg;
  auto enc = orvo::Encoder::Open(desc);
  std::vector<Bytes> frames;
  std::vector<uint8_t> picture(desc.InputSize().PackedBytes());
  for (size_t i = 0; i < kinds.size(); ++i) {
    for (size_t k = 0; k < picture.size(); ++k) picture[k] = uint8_t(k * 7 + i * 13 + seed + (k / 32) * 3);
    Bytes frame(desc.FrameCapacity());
    orvo::FrameOptions o;
    o.kind = kinds[i] == 'I' ? ORVO_KIND_INTRA : ORVO_KIND_INTER;
    auto coded = enc->Encode(orvo::Picture::Packed(picture, desc.InputSize()), frame, o);
    frame.resize(coded->size);
    frames.push_back(frame);
  }
  return frames;
}

Bytes Join(const std::vector<Bytes>& frames) {
  Bytes s;
  for (const Bytes& f : frames) s.insert(s.end(), f.begin(), f.end());
  return s;
}

// A repeated frame made from a frame's header: no payload, checksum 0.
Bytes Repeat(const Bytes& frame) {
  Bytes r(frame.begin(), frame.begin() + 52);
  auto h = *orvo::ReadHeader(r);
  h.flags |= ORVO_FLAG_REPEAT;
  h.totalSize = 52, h.checkSum = 0;
  orvo::WriteHeader(h, std::span<uint8_t, 52>(r.data(), 52));
  return r;
}

struct Seen {
  uint64_t offset, skipped, length;
  Verdict verdict;
  std::string reason;
  bool operator==(const Seen&) const = default;
};

std::vector<Seen> ReadAll(const Bytes& stream, size_t step, bool checkPayloads = true, uint64_t* trailing = nullptr) {
  Chunks in(stream, step);
  FrameSource source(in, {0, checkPayloads});
  std::vector<Seen> seen;
  for (SourcedFrame f; source.Next(f);) seen.push_back({f.offset, f.skipped, f.length, f.verdict, f.reason});
  if (trailing) *trailing = source.trailingBytes();
  return seen;
}

std::vector<Verdict> Verdicts(const Bytes& stream) {
  std::vector<Verdict> v;
  for (const Seen& s : ReadAll(stream, 1 << 20)) v.push_back(s.verdict);
  return v;
}

constexpr Verdict G = Verdict::kGood, D = Verdict::kDamaged;

TEST(FrameSource, TheSameFramesWhateverTheReadsDeliver) {
  std::vector<Bytes> f = Encode("IPIIP");
  f[1][60] ^= 4;                                          // damaged payload
  f[3].insert(f[3].begin(), {0xFF, 0xFF, 0xFF, 0xFF, 9});  // bytes that hold no frame
  Bytes stream = Join(f);
  stream.insert(stream.end(), 30, 0xFF);  // and a tail that holds none
  uint64_t trailing = 0;
  const std::vector<Seen> whole = ReadAll(stream, stream.size(), true, &trailing);
  EXPECT_EQ(trailing, 30u);
  ASSERT_EQ(whole.size(), 5u);
  EXPECT_EQ(whole[1].verdict, D);
  EXPECT_EQ(whole[3].skipped, 5u);
  uint64_t sum = trailing;
  for (const Seen& s : whole) sum += s.skipped + s.length;
  EXPECT_EQ(sum, stream.size());
  for (size_t step : {1, 7, 52, 4096}) EXPECT_EQ(ReadAll(stream, step), whole) << step;
}

TEST(FrameSource, TheFramesAfterTheFirstOutvoteIt) {
  std::vector<Bytes> f = Encode("III");
  f[0][22] ^= 1;  // C420jpeg becomes no C tag: still a consistent header
  std::vector<Bytes> two(f.begin(), f.begin() + 2);
  for (const auto& [stream, want] : {std::pair{Join(f), std::vector<Verdict>{D, G, G}},
                                     std::pair{Join(two), std::vector<Verdict>{G, D}}}) {  // a tie: the first wins
    EXPECT_EQ(Verdicts(stream), want);
    Chunks in(stream, stream.size());
    FrameSource source(in);
    EXPECT_EQ(source.stream().hostBytes[8], want[0] == G ? f[0][22] : f[1][22]);
  }
}

TEST(FrameSource, InterAndRepeatedFramesNeedTheirPictures) {
  std::vector<Bytes> f = Encode("IPPIPP");
  const Bytes r = Repeat(f[0]);
  Bytes damagedIntra = f[0];
  damagedIntra[70] ^= 1;
  Bytes damagedInter = f[1];
  damagedInter[70] ^= 1;
  struct Case {
    const char* name;
    std::vector<Bytes> frames;
    std::vector<Verdict> want;
  } cases[] = {
      {"whole", f, {G, G, G, G, G, G}},
      {"an intra frame damaged: its group goes", {damagedIntra, f[1], f[2], f[3], f[4]}, {D, D, D, G, G}},
      {"an inter frame damaged: it alone", {f[0], damagedInter, f[2], f[3]}, {G, D, G, G}},
      {"a repeat first: nothing to repeat", {r, f[0], r}, {D, G, G}},
      {"a repeat after a damaged frame", {f[0], f[1], damagedIntra, r, f[3]}, {G, G, D, D, G}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Verdicts(Join(c.frames)), c.want);
  }
  // A frame the consumer's codec refused counts as damaged for the frames after it.
  const Bytes stream = Join(f);
  Chunks in(stream, stream.size());
  FrameSource source(in);
  std::vector<Verdict> seen;
  for (SourcedFrame frame; source.Next(frame);) {
    seen.push_back(frame.verdict);
    if (frame.index == 3) source.Refused();
  }
  EXPECT_EQ(seen, (std::vector<Verdict>{G, G, G, G, D, D}));
}

// Packets of a container's track: one frame each, judged by the same checks;
// a packet that is not exactly its frame is damaged (cut when it is the last),
// and the next packet is the next frame (no search). The frames' numbers
// start where the reading starts.
TEST(FrameSource, OneFrameToAPacket) {
  class Packets : public orvo::tool::PacketSource {
   public:
    explicit Packets(std::vector<Bytes> p) : p_(std::move(p)) {}
    bool Read(orvo::tool::SourcedPacket& packet) override {
      if (at_ == p_.size()) return false;
      packet.bytes = p_[at_];
      packet.offset = 1000 * at_;
      packet.stamp.pts = int64_t(40 * at_++);
      return true;
    }

   private:
    std::vector<Bytes> p_;
    size_t at_ = 0;
  };
  std::vector<Bytes> f = Encode("IPIIIPI");
  Bytes longer = f[2], shorter = f[4], cut = f[6];
  longer.push_back(0);
  shorter.pop_back();
  cut.resize(cut.size() - 9);
  Packets packets({f[0], f[1], longer, Bytes(40, 0xFF), shorter, f[5], cut});
  FrameSource source(packets, {.maxPixels = 0, .checkPayloads = true, .firstIndex = 16});
  struct Want {
    Verdict verdict;
    const char* reason;
  } want[] = {{G, ""},
              {G, ""},
              {D, "bytes, its frame header says"},
              {D, "its packet of 40 bytes is shorter than a frame header"},
              {D, "its packet holds"},
              {D, "coded against a picture lost with the damage"},
              {Verdict::kCut, "cut short"}};
  size_t i = 0;
  for (SourcedFrame frame; source.Next(frame); ++i) {
    SCOPED_TRACE(i);
    ASSERT_LT(i, std::size(want));
    EXPECT_EQ(frame.index, 16 + i);
    EXPECT_EQ(frame.offset, 1000 * i);
    EXPECT_EQ(frame.stamp.pts, int64_t(40 * i));
    EXPECT_EQ(frame.verdict, want[i].verdict) << frame.reason;
    EXPECT_NE(frame.reason.find(want[i].reason), std::string::npos) << frame.reason;
  }
  EXPECT_EQ(i, std::size(want));
  EXPECT_EQ(source.trailingBytes(), 0u);
}

// A consumer on several threads: the verdicts each frame earns alone, judged
// by a judge of the consumer's, are the source's; and a judge resumed at an
// intra frame from the references before it goes on as the one that judged
// every frame before.
TEST(FrameSource, AJudgeOfTheConsumersOwnReachesTheSameVerdicts) {
  std::vector<Bytes> f = Encode("IPPIPP");
  Bytes damagedIntra = f[3];
  damagedIntra[70] ^= 1;
  const std::vector<Bytes> frames = {f[0], f[1], Repeat(f[0]), damagedIntra, f[4], f[3], Repeat(f[0]), f[5], f[0]};
  const Bytes stream = Join(frames);
  const std::vector<Seen> whole = ReadAll(stream, stream.size(), false);
  Chunks in(stream, stream.size());
  orvo::tool::FrameSourceOptions alone;
  alone.judge = false;
  FrameSource source(in, alone);
  orvo::tool::FrameJudge judge;
  std::vector<SourcedFrame> read;
  std::vector<orvo::tool::ReferenceTracker> before;
  std::vector<Seen> seen;
  for (SourcedFrame frame; source.Next(frame);) {
    read.push_back(frame);
    before.push_back(judge.references());
    judge.Judge(frame);
    seen.push_back({frame.offset, frame.skipped, frame.length, frame.verdict, frame.reason});
  }
  EXPECT_EQ(seen, whole);
  for (size_t k : {0, 3, 5, 8}) {
    SCOPED_TRACE(k);
    orvo::tool::FrameJudge resumed;
    resumed.Resume(before[k]);
    for (size_t i = k; i < read.size(); ++i) {
      SourcedFrame frame = read[i];
      resumed.Judge(frame);
      EXPECT_EQ(frame.verdict, whole[i].verdict);
      EXPECT_EQ(frame.reason, whole[i].reason);
    }
  }
}

}  // namespace
