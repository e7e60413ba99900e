// SPDX-License-Identifier: BSD-2-Clause
// The group code tables of the trit-plane coder.
//
// A group is five trits of a PlanePair held as a 10-bit value g (five 2-bit
// trit codes, the first trit in the top two bits; 00 = 0, 01 = +1, 10 = -1).
// Both tables are complete canonical prefix codes over the 243 valid groups:
// groups are ranked by their number of non-zero trits, then by g ascending,
// and each code is (previous code + 1) shifted left by the growth in length.
// Table A gives the all-zero group 3 bits and busy groups up to 10; table B
// gives the all-zero group 6 bits and busy groups 8.
//
// Every table is computed at compile time: nothing is built while coding, so
// handles on different threads share only constant data.
#pragma once

#include <array>
#include <bit>
#include <cstdint>

namespace orvo {

struct GroupCode {
  uint16_t code = 0;
  uint8_t length = 0;  // 0: g holds a trit code 11 and has no code
};

// A decoding table entry: the code length in bits 0-5 (so that a shift by
// the entry is a shift by the length), the group in bits 6-15.
using GroupDecode = uint16_t;
constexpr int DecodedLength(GroupDecode e) { return e & 63; }
constexpr uint32_t DecodedGroup(GroupDecode e) { return uint32_t(e) >> 6; }

using CodeTable = std::array<GroupCode, 1024>;

namespace code_tables_detail {

constexpr int NonZeroTrits(uint32_t g) {
  int n = 0;
  for (int d = 0; d < 5; ++d) n += ((g >> (2 * d)) & 3u) != 0;
  return n;
}

constexpr bool ValidGroup(uint32_t g) {
  for (int d = 0; d < 5; ++d)
    if (((g >> (2 * d)) & 3u) == 3u) return false;
  return true;
}

// lengths[c] is the code length of a group with c non-zero trits; the last
// `longTail` groups of the three-trit class get one bit more.
constexpr CodeTable BuildCodeTable(std::array<int, 6> lengths, int longTail) {
  CodeTable table{};
  uint32_t code = 0;
  int previous = 0;
  bool first = true;
  for (int c = 0; c <= 5; ++c) {
    int inClass = 0;
    int classSize = 0;
    for (uint32_t g = 0; g < 1024; ++g) classSize += ValidGroup(g) && NonZeroTrits(g) == c;
    for (uint32_t g = 0; g < 1024; ++g) {
      if (!ValidGroup(g) || NonZeroTrits(g) != c) continue;
      int length = lengths[c] + (c == 3 && inClass >= classSize - longTail ? 1 : 0);
      ++inClass;
      if (first) {
        code = 0;
        first = false;
      } else {
        code = (code + 1) << (length - previous);
      }
      previous = length;
      table[g] = GroupCode{uint16_t(code), uint8_t(length)};
    }
  }
  return table;
}

constexpr std::array<GroupDecode, 1024> BuildDecodeTable(const CodeTable& codes) {
  std::array<GroupDecode, 1024> table{};
  for (uint32_t g = 0; g < 1024; ++g) {
    const int length = codes[g].length;
    if (length == 0) continue;
    const uint32_t start = uint32_t(codes[g].code) << (10 - length);
    for (uint32_t k = 0; k < (1u << (10 - length)); ++k) table[start + k] = GroupDecode(length | g << 6);
  }
  return table;
}

// Per K-bit index (the bits where a PlanePair's groups begin): how far the
// first two groups reach when the index tells both their lengths (bit 7
// set), else the first group's length. A group's length follows from its
// first bits, so the second one's is often known before its code is whole.
template <int K>
constexpr std::array<uint8_t, (1u << K)> BuildPairTable(const std::array<GroupDecode, 1024>& decode) {
  static_assert(K >= 10 && K <= 16, "the index holds the longest first group");
  // known[(1 << r) + y]: the length every code beginning with the r bits y
  // has, or 0 when they differ (r = 10: the code of y itself).
  std::array<uint8_t, 2048> known{};
  for (uint32_t y = 0; y < 1024; ++y) known[1024 + y] = uint8_t(DecodedLength(decode[y]));
  for (uint32_t n = 1024; n-- > 1;) known[n] = known[2 * n] == known[2 * n + 1] ? known[2 * n] : 0;
  std::array<uint8_t, (1u << K)> table{};
  for (uint32_t x = 0; x < (1u << K); ++x) {
    const int first = DecodedLength(decode[x >> (K - 10)]);
    const int rest = K - first;  // index bits after the first group
    const uint32_t after = x & ((1u << rest) - 1);
    const int second = rest >= 10 ? DecodedLength(decode[after >> (rest - 10)]) : known[(1u << rest) + after];
    table[x] = second > 0 ? uint8_t(0x80 | (first + second)) : uint8_t(first);
  }
  return table;
}

}  // namespace code_tables_detail

inline constexpr CodeTable kCodeTableA = code_tables_detail::BuildCodeTable({3, 6, 7, 8, 10, 10}, 8);
inline constexpr CodeTable kCodeTableB = code_tables_detail::BuildCodeTable({6, 7, 8, 8, 8, 8}, 0);
// Both indexed by the next 10 payload bits (no code is longer).
using DecodeTable = std::array<GroupDecode, 1024>;
inline constexpr DecodeTable kDecodeTableA = code_tables_detail::BuildDecodeTable(kCodeTableA);
inline constexpr DecodeTable kDecodeTableB = code_tables_detail::BuildDecodeTable(kCodeTableB);
// The pair tables of both, indexed by the next kPairBits payload bits.
inline constexpr int kPairBits = 13;
using PairTable = std::array<uint8_t, (1u << kPairBits)>;
inline constexpr PairTable kPairTableA = code_tables_detail::BuildPairTable<kPairBits>(kDecodeTableA);
inline constexpr PairTable kPairTableB = code_tables_detail::BuildPairTable<kPairBits>(kDecodeTableB);

// Number of binary digits of x (0 for 0).
constexpr int BitLength(uint32_t x) { return int(std::bit_width(x)); }

// The adaptive table choice made after a zero run: table A while the recent
// non-zero PlanePairs cost little per all-zero group.
constexpr bool ChooseTableA(uint32_t codedBits, uint32_t zeroGroups) {
  return BitLength(codedBits) - BitLength(zeroGroups) - 6 < 0;
}

}  // namespace orvo
