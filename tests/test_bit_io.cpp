// The bit writer and reader: bit and byte order, word stores at the
// boundary, the buffer-full report, the look-ahead word, checksums and the
// end of the data.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "support/coding_harness.h"

using orvo_test::CodingHarness;

namespace {

std::vector<uint8_t> Bytes(CodingHarness& c, size_t n) { return {c.payload(), c.payload() + n}; }

TEST(BitWriter, ThreeBitsFlushAsOneWord) {
  CodingHarness c(32, 16, 1);
  c.StartFrame(52 + 64);
  orvo::TVideo& v = c.v();
  EXPECT_EQ(v.StartWriting(), 0u);
  EXPECT_FALSE(v.PutBits(5, 3));
  EXPECT_EQ(v.FinishWriting(), 0xA0u);
  EXPECT_EQ(v.bitPointer - v.payloadBegin, 4);
  EXPECT_EQ(Bytes(c, 4), (std::vector<uint8_t>{0xA0, 0, 0, 0}));
  // Nothing pending: nothing stored.
  EXPECT_EQ(v.FinishWriting(), 0u);
  EXPECT_EQ(v.bitPointer - v.payloadBegin, 4);
}

TEST(BitWriter, ThirtyTwoBitsWithAndWithoutPendingBits) {
  CodingHarness c(32, 16, 1);
  c.StartFrame(52 + 64);
  orvo::TVideo& v = c.v();
  v.StartWriting();
  v.PutBits(2, 32);
  EXPECT_EQ(v.bitCount, 32);
  EXPECT_EQ(Bytes(c, 4), (std::vector<uint8_t>{0, 0, 0, 2}));

  v.StartWriting();
  v.PutBits(5, 3);
  v.PutBits(2, 32);  // 101 then the top 29 bits of 2; 010 stays pending
  EXPECT_EQ(v.bitCount, 29);
  EXPECT_EQ(v.FinishWriting(), 0x40u);
  EXPECT_EQ(Bytes(c, 8), (std::vector<uint8_t>{0xA0, 0, 0, 0, 0x40, 0, 0, 0}));
}

TEST(BitWriter, ReportsTheStoreThatFillsTheBuffer) {
  CodingHarness c(32, 16, 1);
  c.StartFrame(52 + 12);  // two words for the passes, the last for the flush
  orvo::TVideo& v = c.v();
  v.StartWriting();
  EXPECT_FALSE(v.PutBits(0xFFFFFFFFu, 32));
  EXPECT_FALSE(v.PutBits(1, 7));
  EXPECT_TRUE(v.PutBits(0x12345678u, 32));
  EXPECT_EQ(v.bitPointer, v.payloadEnd);
  v.FinishWriting();
  EXPECT_EQ(v.bitPointer - v.payloadBegin, 12);
}

// Writes random codes, then reads them back with the same lengths.
TEST(BitReader, ReadsBackWithOneLookAheadLoadAndTheSameChecksum) {
  CodingHarness c(32, 16, 1);
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    c.StartFrame(52 + 4096);
    orvo::TVideo& v = c.v();
    std::vector<std::pair<uint32_t, int>> codes;
    uint32_t sum = v.StartWriting();
    const uint32_t before = v.wordSum;
    const int count = 1 + int(rng() % 300);
    for (int k = 0; k < count; ++k) {
      const int n = 1 + int(rng() % 32);
      const uint32_t value = n == 32 ? uint32_t(rng()) : uint32_t(rng()) & ((1u << n) - 1);
      codes.emplace_back(value, n);
      v.PutBits(value, n);
    }
    sum = (sum + (v.wordSum - before)) & 0x7FFFFFFFu;
    sum = (sum + v.FinishWriting()) & 0x7FFFFFFFu;
    const size_t bytes = size_t(v.bitPointer - v.payloadBegin);

    v.readLimit = v.payloadBegin + bytes;
    v.payloadEnd = v.payloadBegin + bytes + 4;
    uint32_t read = v.StartReading();
    EXPECT_EQ(v.ReadPosition(), 0);
    const uint32_t start = v.wordSum;
    int64_t position = 0;
    for (auto [value, n] : codes) {
      EXPECT_EQ(v.PeekWord() >> (32 - n), value);
      ASSERT_TRUE(v.SkipBits(n));
      position += n;
      EXPECT_EQ(v.ReadPosition(), position);
    }
    read += v.wordSum - start;
    read = (read + v.FinishReading()) & 0x7FFFFFFFu;
    EXPECT_EQ(read, sum);
    EXPECT_EQ(size_t(v.bitPointer - v.payloadBegin), bytes + 4);  // W + 1 loads
  }
}

TEST(BitReader, TheEndOfTheDataSticks) {
  CodingHarness c(32, 16, 1);
  c.StartFrame(52 + 64);
  orvo::TVideo& v = c.v();
  for (int k = 0; k < 8; ++k) c.payload()[k] = uint8_t(0x11 * (k + 1));
  v.readLimit = v.payloadBegin + 8;
  v.payloadEnd = v.payloadBegin + 12;  // two words and the look-ahead
  v.StartReading();
  EXPECT_EQ(v.PeekWord(), 0x11223344u);
  ASSERT_TRUE(v.SkipBits(6));
  EXPECT_EQ(v.ReadPosition(), 6);
  ASSERT_TRUE(v.SkipBits(32));
  ASSERT_TRUE(v.SkipBits(20));
  EXPECT_EQ(v.ReadPosition(), 58);
  // 58 + 7 would need a word past the look-ahead.
  EXPECT_FALSE(v.SkipBits(7));
  EXPECT_TRUE(v.readEnded);
  EXPECT_EQ(v.ReadPosition(), 58);
  EXPECT_FALSE(v.SkipBits(1));  // would fit in the window, fails all the same
  EXPECT_FALSE(v.SkipBits(0));
  EXPECT_EQ(v.ReadPosition(), 58);
  EXPECT_EQ(v.bitPointer - v.payloadBegin, 12);
}

TEST(BitReader, NeverLoadsAtOrPastTheReadLimit) {
  CodingHarness c(32, 16, 1);
  c.StartFrame(52 + 64);
  orvo::TVideo& v = c.v();
  for (int k = 0; k < 12; ++k) c.payload()[k] = 0xFF;
  v.readLimit = v.payloadBegin + 6;  // a final partial word
  v.payloadEnd = v.payloadBegin + 8;
  EXPECT_EQ(v.StartReading(), 0xFFFFFFFFu);
  ASSERT_TRUE(v.SkipBits(16));
  EXPECT_EQ(v.PeekWord(), 0xFFFFFFFFu);
  ASSERT_TRUE(v.SkipBits(16));
  EXPECT_EQ(v.PeekWord(), 0xFFFF0000u);
  EXPECT_EQ(v.FinishReading(), 0u - 0xFFFFu);
}

}  // namespace
