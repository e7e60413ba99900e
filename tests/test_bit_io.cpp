// SPDX-License-Identifier: BSD-2-Clause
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
size_t Written(const orvo::BitWriter& w, CodingHarness& c) { return size_t(w.pointer - c.payload()); }

TEST(BitWriter, ThreeBitsFlushAsOneWord) {
  CodingHarness c(32, 16, 1);
  orvo::BitWriter& w = c.StartFrame(52 + 64);
  EXPECT_FALSE(w.Put(5, 3));
  w.Finish();
  EXPECT_EQ(w.Checksum(), 0xA0u);
  EXPECT_EQ(Written(w, c), 4u);
  EXPECT_EQ(Bytes(c, 4), (std::vector<uint8_t>{0xA0, 0, 0, 0}));
  // Nothing pending: nothing stored.
  w.Finish();
  EXPECT_EQ(w.Checksum(), 0xA0u);
  EXPECT_EQ(Written(w, c), 4u);
}

TEST(BitWriter, ThirtyTwoBitsWithAndWithoutPendingBits) {
  CodingHarness c(32, 16, 1);
  orvo::BitWriter& w = c.StartFrame(52 + 64);
  w.Put(2, 32);
  EXPECT_EQ(w.free, 32);
  EXPECT_EQ(Bytes(c, 4), (std::vector<uint8_t>{0, 0, 0, 2}));

  orvo::BitWriter& again = c.StartFrame(52 + 64);
  again.Put(5, 3);
  again.Put(2, 32);  // 101 then the top 29 bits of 2; 010 stays pending
  EXPECT_EQ(again.free, 29);
  EXPECT_EQ(again.Checksum(), 0xA0u);
  again.Finish();
  EXPECT_EQ(again.Checksum(), 0xA0u + 0x40u);
  EXPECT_EQ(Bytes(c, 8), (std::vector<uint8_t>{0xA0, 0, 0, 0, 0x40, 0, 0, 0}));
}

TEST(BitWriter, ReportsTheStoreThatFillsTheBuffer) {
  CodingHarness c(32, 16, 1);
  orvo::BitWriter& w = c.StartFrame(52 + 12);  // two words for the passes, the last for the flush
  EXPECT_FALSE(w.Put(0xFFFFFFFFu, 32));
  EXPECT_FALSE(w.Put(1, 7));
  EXPECT_TRUE(w.Put(0x12345678u, 32));
  EXPECT_EQ(w.pointer, w.end);
  w.Finish();
  EXPECT_EQ(Written(w, c), 12u);
}

// Writes random codes, then reads them back with the same lengths.
TEST(BitReader, ReadsBackWithOneLookAheadLoadAndTheSameChecksum) {
  CodingHarness c(32, 16, 1);
  std::mt19937 rng(7);
  for (int round = 0; round < 20; ++round) {
    orvo::BitWriter& w = c.StartFrame(52 + 4096);
    std::vector<std::pair<uint32_t, int>> codes;
    const int count = 1 + int(rng() % 300);
    for (int k = 0; k < count; ++k) {
      const int n = 1 + int(rng() % 32);
      const uint32_t value = n == 32 ? uint32_t(rng()) : uint32_t(rng()) & ((1u << n) - 1);
      codes.emplace_back(value, n);
      w.Put(value, n);
    }
    w.Finish();
    const uint32_t sum = w.Checksum();
    const size_t bytes = Written(w, c);

    orvo::BitReader& r = c.StartReading(bytes);
    EXPECT_EQ(r.Position(), 0);
    int64_t position = 0;
    for (auto [value, n] : codes) {
      EXPECT_EQ(r.Peek() >> (32 - n), value);
      ASSERT_TRUE(r.Skip(n));
      position += n;
      EXPECT_EQ(r.Position(), position);
    }
    EXPECT_EQ(r.Checksum(), sum);
    EXPECT_EQ(r.BytesLoaded(), bytes + 4);  // W + 1 loads
  }
}

TEST(BitReader, TheEndOfTheDataSticks) {
  CodingHarness c(32, 16, 1);
  c.StartFrame(52 + 64);
  for (int k = 0; k < 8; ++k) c.payload()[k] = uint8_t(0x11 * (k + 1));
  orvo::BitReader& r = c.StartReading(8);  // two words and the look-ahead
  EXPECT_EQ(r.Peek(), 0x11223344u);
  ASSERT_TRUE(r.Skip(6));
  EXPECT_EQ(r.Position(), 6);
  ASSERT_TRUE(r.Skip(32));
  ASSERT_TRUE(r.Skip(20));
  EXPECT_EQ(r.Position(), 58);
  // 58 + 7 would need a word past the look-ahead.
  EXPECT_FALSE(r.Skip(7));
  EXPECT_TRUE(r.ended);
  EXPECT_EQ(r.Position(), 58);
  EXPECT_FALSE(r.Skip(1));  // would fit in the window, fails all the same
  EXPECT_FALSE(r.Skip(0));
  EXPECT_EQ(r.Position(), 58);
  EXPECT_EQ(r.BytesLoaded(), 12u);
}

TEST(BitReader, NeverLoadsAtOrPastTheReadLimit) {
  CodingHarness c(32, 16, 1);
  c.StartFrame(52 + 64);
  for (int k = 0; k < 12; ++k) c.payload()[k] = 0xFF;
  orvo::BitReader& r = c.StartReading(6);  // a final partial word
  ASSERT_TRUE(r.Skip(16));
  EXPECT_EQ(r.Peek(), 0xFFFFFFFFu);
  ASSERT_TRUE(r.Skip(16));
  EXPECT_EQ(r.Peek(), 0xFFFF0000u);
  // 32 + 1 would need bits of the partial word, the look-ahead.
  EXPECT_FALSE(r.Skip(1));
  // The look-ahead (the partial word, its missing bytes read as 0) leaves
  // the checksum.
  EXPECT_EQ(r.BytesLoaded(), 8u);
  EXPECT_EQ(r.Checksum(), orvo::MaskChecksum(0xFFFFFFFFu));
}

}  // namespace
