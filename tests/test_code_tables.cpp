// The group code tables: the telling rows of both codes, completeness, and
// the decoding tables against the coding tables.
#include <gtest/gtest.h>

#include <string>

#include "coding/code_tables.h"

namespace {

// "21020" (first trit first; 1 = +1, 2 = -1) as a group value.
uint32_t Group(const std::string& digits) {
  uint32_t g = 0;
  for (char d : digits) g = (g << 2) | uint32_t(d - '0');
  return g;
}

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
      for (int d = 0; d < 5; ++d) valid &= ((g >> (2 * d)) & 3u) != 3u;
      EXPECT_EQ((*table)[g].length != 0, valid) << g;
      if (valid) {
        ++groups;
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

TEST(CodeTables, TableChoice) {
  // bitlen(codedBits) < bitlen(zeroGroups) + 6 chooses table A.
  EXPECT_TRUE(orvo::ChooseTableA(31, 0));   // 5 < 6
  EXPECT_FALSE(orvo::ChooseTableA(32, 0));  // 6
  EXPECT_TRUE(orvo::ChooseTableA(63, 1));   // 6 < 7
  EXPECT_FALSE(orvo::ChooseTableA(64, 1));
}

}  // namespace
