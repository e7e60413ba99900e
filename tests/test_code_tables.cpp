// SPDX-License-Identifier: BSD-2-Clause
// The group code tables: the telling rows of both codes, completeness, the
// decoding and pair tables against the coding tables.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "coding/code_tables.h"

namespace {

// "21020" (first trit first; 1 = +1, 2 = -1) as a group value.
uint32_t Group(const std::string& digits) {
  // Packs two bits per digit with the first digit highest, so five digits fill bits 9 to 0.
  // "21020" becomes 10 01 00 10 00 in binary, which is 584.
  uint32_t g = 0;
  for (char d : digits) g = (g << 2) | uint32_t(d - '0');
  return g;
}

// Prints the low `length` bits from the highest down, so leading zeros survive: code 1 with length
// 6 gives "000001". A length of 0 gives an empty string.
std::string Code(const orvo::GroupCode& e) {
  std::string s;
  for (int b = e.length - 1; b >= 0; --b) s += ((e.code >> b) & 1) ? '1' : '0';
  return s;
}

TEST(CodeTables, TellingRows) {
  struct Row {
    const orvo::CodeTable* table;
    const char* group;
    const char* code;
  };
  const Row rows[] = {
      {&orvo::kCodeTableA, "00000", "000"},        {&orvo::kCodeTableA, "00001", "001000"},
      {&orvo::kCodeTableA, "00002", "001001"},     {&orvo::kCodeTableA, "00010", "001010"},
      {&orvo::kCodeTableA, "20000", "010001"},     {&orvo::kCodeTableA, "00011", "0100100"},
      {&orvo::kCodeTableA, "22000", "1001011"},    {&orvo::kCodeTableA, "00111", "10011000"},
      {&orvo::kCodeTableA, "21020", "11011111"},   {&orvo::kCodeTableA, "21100", "111000000"},
      {&orvo::kCodeTableA, "21200", "111000001"},  {&orvo::kCodeTableA, "22200", "111000111"},
      {&orvo::kCodeTableA, "01111", "1110010000"}, {&orvo::kCodeTableA, "22222", "1111111111"},
      {&orvo::kCodeTableB, "00000", "000000"},     {&orvo::kCodeTableB, "00001", "0000010"},
      {&orvo::kCodeTableB, "20000", "0001011"},    {&orvo::kCodeTableB, "00011", "00011000"},
      {&orvo::kCodeTableB, "22222", "11111111"},
  };
  for (const Row& r : rows) EXPECT_EQ(Code((*r.table)[Group(r.group)]), r.code) << r.group;
}

TEST(CodeTables, CompleteOverValidGroupsOnly) {
  for (const orvo::CodeTable* table : {&orvo::kCodeTableA, &orvo::kCodeTableB}) {
    double kraft = 0;
    int groups = 0;
    for (uint32_t g = 0; g < 1024; ++g) {
      bool valid = true;
      // A trit takes two bits, and the bit pair 3 is no trit. One such pair makes the whole index
      // invalid, which leaves 3^5 = 243 of the 1024 indices.
      for (int d = 0; d < 5; ++d) valid &= ((g >> (2 * d)) & 3u) != 3u;
      EXPECT_EQ((*table)[g].length != 0, valid) << g;
      if (valid) {
        ++groups;
        // A prefix code of n bits takes up 2^-n of the code space, and a complete code adds up to
        // 1. The terms are powers of two, so the sum picks up no rounding error.
        kraft += 1.0 / double(1u << (*table)[g].length);
      }
    }
    EXPECT_EQ(groups, 243);
    EXPECT_DOUBLE_EQ(kraft, 1.0);
  }
}

TEST(CodeTables, DecodingTablesInvertTheCodes) {
  for (uint32_t g = 0; g < 1024; ++g) {
    const orvo::GroupCode a = orvo::kCodeTableA[g];
    if (a.length == 0) continue;
    // A code of n bits leaves 10 - n bits of the index free, and all fillings have to decode to
    // the same group. The code "000", for instance, owns the 128 indices 0 to 127.
    for (uint32_t tail = 0; tail < (1u << (10 - a.length)); ++tail) {
      const orvo::GroupDecode d = orvo::kDecodeTableA[(uint32_t(a.code) << (10 - a.length)) | tail];
      ASSERT_EQ(orvo::DecodedGroup(d), g);
      ASSERT_EQ(orvo::DecodedLength(d), a.length);
    }
    const orvo::GroupCode b = orvo::kCodeTableB[g];
    for (uint32_t tail = 0; tail < (1u << (10 - b.length)); ++tail) {
      const orvo::GroupDecode d = orvo::kDecodeTableB[(uint32_t(b.code) << (10 - b.length)) | tail];
      ASSERT_EQ(orvo::DecodedGroup(d), g);
      ASSERT_EQ(orvo::DecodedLength(d), b.length);
    }
  }
  for (const auto e : orvo::kDecodeTableA) EXPECT_NE(orvo::DecodedLength(e), 0);
  for (const auto e : orvo::kDecodeTableB) EXPECT_NE(orvo::DecodedLength(e), 0);
}

// The pair tables: an entry that claims both lengths has them right for
// every code pair its index begins, one that does not has the first length;
// and most pairs of busy groups are known from the index.
TEST(CodeTables, PairTablesTellTheFirstTwoLengths) {
  // The fixed seed gives the same filler bits on each run, so a failure can be repeated.
  std::mt19937 rng(3);
  for (int t = 0; t < 2; ++t) {
    const orvo::CodeTable& codes = t ? orvo::kCodeTableB : orvo::kCodeTableA;
    const orvo::PairTable& pairs = t ? orvo::kPairTableB : orvo::kPairTableA;
    uint32_t known = 0, total = 0;
    for (uint32_t g1 = 0; g1 < 1024; ++g1)
      for (uint32_t g2 = 0; g2 < 1024; ++g2) {
        const int l1 = codes[g1].length, l2 = codes[g2].length;
        if (l1 == 0 || l2 == 0) continue;
        // The two codes from the top, then random bits.
        const uint64_t bits = uint64_t(codes[g1].code) << (64 - l1) | uint64_t(codes[g2].code) << (64 - l1 - l2) |
                              (uint64_t(rng()) << 32 | rng()) >> (l1 + l2);
        const uint32_t entry = pairs[bits >> (64 - orvo::kPairBits)];
        // Bit 0x80 marks an entry whose low six bits hold the sum of both lengths; without it the
        // whole entry is the first length. Two codes of 3 bits would read 0x86 or 3.
        if (entry & 0x80) {
          ASSERT_EQ(int(entry & 63), l1 + l2) << g1 << " " << g2;
          ++known;
        } else {
          ASSERT_EQ(int(entry), l1) << g1 << " " << g2;
        }
        ++total;
      }
    // Each valid pair counts once, 243 * 243 = 59049 in all, so at least 29525 must be known.
    EXPECT_GT(known, total / 2);
  }
}

TEST(CodeTables, TableChoice) {
  // bitlen(codedBits) < bitlen(zeroGroups) + 6 chooses table A.
  EXPECT_TRUE(orvo::ChooseTableA(31, 0));   // 5 < 6
  // 32 needs six bits and 0 needs none, so 6 < 0 + 6 fails: equality does not choose table A.
  EXPECT_FALSE(orvo::ChooseTableA(32, 0));  // 6
  EXPECT_TRUE(orvo::ChooseTableA(63, 1));   // 6 < 7
  EXPECT_FALSE(orvo::ChooseTableA(64, 1));
}

}  // namespace
