// SPDX-License-Identifier: BSD-2-Clause
#include "coding/area_reader.h"

#include <array>
#include <bit>
#include <cstddef>

#include "coding/code_tables.h"
#include "common/bytes.h"

namespace orvo {

namespace {

constexpr uint32_t kAllMinusWord = 0xAAAAAAAAu;

// The payload bits of a stretch of codes that cannot reach the frame's end:
// a 64-bit window whose top bit is the next unread bit, refilled before
// every code without a branch. `next` is the first byte not yet in the
// window; the `count` bits counted valid are followed in the window by more
// bits of the payload or by zeros, so that a refill may OR the same bits in
// again.
struct FastBits {
  static constexpr bool kWide = true;  // 56 valid bits or more after a refill
  uint64_t bits;
  int count;
  const uint8_t* next;
  const uint8_t* begin;
  const uint8_t* stop;  // a code begun with `next` past it might need bytes past the frame

  // Whether codes may be read this way from the reader's position on: every
  // code then ends within the frame's words, and every load (two refills for
  // the longest code) stays within the frame.
  static const uint8_t* Stop(const BitReader& r) {
    const ptrdiff_t byFrame = (r.limit - r.begin) - 16;
    const ptrdiff_t byWords = ptrdiff_t((r.endBits - 64) >> 3);
    const ptrdiff_t last = byFrame < byWords ? byFrame : byWords;
    return last > 0 ? r.begin + last : nullptr;
  }
  static bool Usable(const BitReader& r) {
    const uint8_t* stop = Stop(r);
    return stop && r.begin + (r.position >> 3) + 7 <= stop;
  }

  explicit FastBits(const BitReader& r) : begin(r.begin), stop(Stop(r)) {
    bits = LoadBE64(r.begin + (r.position >> 3)) << (r.position & 7);
    count = 56 - int(r.position & 7);
    next = r.begin + (r.position >> 3) + 7;
  }
  bool NearEnd() const { return next > stop; }
  void Refill() {
    bits |= LoadBE64(next) >> count;
    next += (63 - count) >> 3;
    count |= 56;
  }
  uint64_t Bits() const { return bits; }
  // Consumes an n-bit code; `rest` is the window shifted past it.
  bool Take(int n, uint64_t rest) {
    bits = rest;
    count -= n;
    return true;
  }
  int64_t Position() const { return 8 * int64_t(next - begin) - count; }
  // The window past the next code's prefix, given it.
  uint64_t PastPrefix(uint64_t known) const { return known; }
};

// The reader itself near the frame's end: every code is checked.
struct ExactBits {
  static constexpr bool kWide = false;
  BitReader& r;
  uint64_t bits;

  explicit ExactBits(BitReader& reader) : r(reader), bits(reader.BitsAt(reader.position)) {}
  bool NearEnd() const { return false; }
  void Refill() {}
  uint64_t Bits() const { return bits; }
  bool Take(int n, uint64_t) {
    if (!r.Skip(n)) return false;
    bits = r.BitsAt(r.position);
    return true;
  }
  uint64_t PastPrefix(uint64_t) const { return bits << 2; }
};

// The tiles an area visits, in scan order: all of them (LL areas, intra
// frames), as one run of tiles 32 bytes apart.
struct EveryTile {
  uint64_t index = 0;
  uint64_t count;
  bool Done() const { return index >= count; }
  void Next() { ++index; }
  void Skip(uint64_t k) { index += k; }
  size_t Offset() const { return 32 * size_t(index); }
};

// The tiles of an inter frame's detail area: those whose map byte is not 0.
struct ChangedTiles {
  const uint8_t* map;
  size_t mapStride;
  uint32_t across, rows;
  uint32_t row = 0, tile = 0;

  ChangedTiles(const uint8_t* m, size_t stride, uint32_t a, uint32_t r) : map(m), mapStride(stride), across(a), rows(r) {
    Seek();
  }
  // Moves to the first changed tile at or after the current one.
  void Seek() {
    for (; row < rows; ++row, tile = 0) {
      const uint8_t* bytes = map + mapStride * row;
      while (tile < across && bytes[tile] == 0) ++tile;
      if (tile < across) return;
    }
  }
  bool Done() const { return row >= rows; }
  void Next() {
    ++tile;
    Seek();
  }
  void Skip(uint64_t k) {
    for (; k > 0 && !Done(); --k) Next();
  }
  size_t Offset() const { return 32 * (size_t(row) * across + tile); }
};

// The reader's pair tables look one bit further than the coding tables'
// (16 KiB each): fewer PlanePairs whose second group the index cuts.
constexpr int kReadPairBits = 14;

// A code table as the reader uses it.
struct ReadTables {
  DecodeTable groups;
  // The pair table with the zero groups among the two it tells in bits 6
  // and 7; 3 there where it tells only the first group's length (bits 0-5
  // still hold the length, so that a shift by the entry is a shift by it).
  std::array<uint8_t, (1u << kReadPairBits)> pairs;
  // Per group code, its length plus 2 in bits 0-5: from a PlanePair's last
  // group to the groups of the next code, past its prefix (one byte to load,
  // nothing to add, where the codes wait for each other); bit 6 set for the
  // zero group.
  std::array<uint8_t, 1024> toNextGroups;
};
// (Each part is a constant of its own, which keeps every evaluation within
// what clang's constant evaluation takes.)
using ReadPairs = std::array<uint8_t, (1u << kReadPairBits)>;
constexpr ReadPairs ReadPairsOf(const DecodeTable& groups, const ReadPairs& pairs) {
  ReadPairs t{};
  for (size_t x = 0; x < pairs.size(); ++x) {
    const uint32_t entry = pairs[x];
    uint32_t zeros = 3;
    if (entry & 0x80) {
      // The second group begins within the index: its code's first bits
      // (10 of them at most, zeros past the index) tell whether it is 0.
      const GroupDecode hi = groups[x >> (kReadPairBits - 10)];
      const uint32_t after = uint32_t(x << DecodedLength(hi)) & ((1u << kReadPairBits) - 1);
      const GroupDecode mid = groups[after >> (kReadPairBits - 10)];
      zeros = uint32_t(DecodedGroup(hi) == 0) + uint32_t(DecodedGroup(mid) == 0);
    }
    t[x] = uint8_t((entry & 63) | zeros << 6);
  }
  return t;
}
constexpr std::array<uint8_t, 1024> ToNextGroups(const DecodeTable& groups) {
  std::array<uint8_t, 1024> t{};
  for (size_t i = 0; i < 1024; ++i)
    t[i] = uint8_t((DecodedLength(groups[i]) + 2) | (DecodedGroup(groups[i]) == 0 ? 0x40 : 0));
  return t;
}
constexpr ReadPairs kPairsA = code_tables_detail::BuildPairTable<kReadPairBits>(kDecodeTableA);
constexpr ReadPairs kPairsB = code_tables_detail::BuildPairTable<kReadPairBits>(kDecodeTableB);
constexpr ReadPairs kReadPairsA = ReadPairsOf(kDecodeTableA, kPairsA);
constexpr ReadPairs kReadPairsB = ReadPairsOf(kDecodeTableB, kPairsB);
constexpr std::array<uint8_t, 1024> kToNextA = ToNextGroups(kDecodeTableA);
constexpr std::array<uint8_t, 1024> kToNextB = ToNextGroups(kDecodeTableB);
constexpr ReadTables kReadA{kDecodeTableA, kReadPairsA, kToNextA};
constexpr ReadTables kReadB{kDecodeTableB, kReadPairsB, kToNextB};

// Table B's code lengths by two comparisons instead of a load: its codes
// are canonical, so read as 64-bit numbers from their first bit the 6-bit
// code (the zero group's) lies below every 7-bit one, and those below every
// 8-bit one.
constexpr uint64_t BBelow(int length) {
  uint64_t end = 0;
  for (const GroupCode& c : kCodeTableB)
    if (c.length != 0 && c.length <= length) {
      const uint64_t e = (uint64_t(c.code) + 1) << (64 - c.length);
      end = e > end ? e : end;
    }
  return end;
}
constexpr uint64_t kBZeroBelow = BBelow(6), kBSevenBelow = BBelow(7);
constexpr bool BLengthsAgree() {
  for (uint64_t x = 0; x < 1024; ++x)
    for (const uint64_t tail : {uint64_t(0), (uint64_t(1) << 54) - 1}) {
      const uint64_t bits = x << 54 | tail;
      const int length = 8 - int(bits < kBSevenBelow) - int(bits < kBZeroBelow);
      if (length != DecodedLength(kDecodeTableB[x]) || (bits < kBZeroBelow) != (DecodedGroup(kDecodeTableB[x]) == 0))
        return false;
    }
  return true;
}
static_assert(BLengthsAgree());

// What an area's reader carries from code to code.
struct AreaState {
  const ReadTables* table = &kReadB;
  uint32_t codedBits = 0;
  uint32_t zeroGroups = 0;
};

enum class Outcome { kDone, kEnded, kNearEnd };

// Reads the codes of one area from the cursor's tile on. The area was
// cleared before, so a zero run only moves the cursor. Stores go to `pairs`
// (plane p of the area's first tile) when kStore is set.
template <bool kStore, class Bits, class Tiles>
Outcome ReadCodes(Bits& b, Tiles& tiles, AreaState& state, uint8_t* pairs) {
  AreaState s = state;
  Outcome outcome = Outcome::kDone;
  uint64_t groups = b.Bits() << 2;  // the window past the next code's first two bits
  while (!tiles.Done()) {
    if (b.NearEnd()) {
      outcome = Outcome::kNearEnd;
      break;
    }
    // The window before its refill already holds the next 24 bits or
    // more: enough for a PlanePair's prefix and its first two groups, so
    // that only the third waits for the refill.
    const uint64_t early = b.Bits();
    b.Refill();
    if ((early >> 62) != 0) {
      // A PlanePair: its prefix, then three group codes from the current
      // table, each found by the 10 bits where it begins. Where the pair
      // table tells how far the first two reach, the third is looked up
      // right away: the codes' lengths are all the next code waits for.
      const DecodeTable& table = s.table->groups;
      const uint64_t g1 = groups;
      const uint32_t pair = s.table->pairs[g1 >> (64 - kReadPairBits)];
      const GroupDecode hi = table[g1 >> 54];
      const GroupDecode mid = table[(g1 << DecodedLength(hi)) >> 54];
      // The rest of the PlanePair once the first two groups' bits are known
      // (its body is repeated for either way of knowing them, so that the
      // usual one never waits for the second group's entry).
      const auto finish = [&](int front, uint32_t zeros) {
        const uint64_t g3 = (b.Bits() << 2) << front;
        // (The table changes only after a run: the test is all but free.)
        uint32_t toNext, zero;
        if (s.table == &kReadB) {
          zero = uint32_t(g3 < kBZeroBelow);
          toNext = 10 - uint32_t(g3 < kBSevenBelow) - zero;
        } else {
          const uint32_t next = kReadA.toNextGroups[g3 >> 54];
          toNext = next & 63;
          zero = next >> 6;
        }
        const int length = front + int(toNext);
        if (!b.Take(length, g3 << (toNext - 2))) return false;
        groups = b.PastPrefix(g3 << toNext);
        if constexpr (kStore)
          StoreLE32(pairs + tiles.Offset(), uint32_t((early >> 62) ^ 3u) << 30 | DecodedGroup(hi) << 20 |
                                                DecodedGroup(mid) << 10 | DecodedGroup(table[g3 >> 54]));
        s.codedBits += uint32_t(length);
        s.zeroGroups += zeros + zero;
        tiles.Next();
        return true;
      };
      // A group is 0 exactly when its entry holds nothing above the length.
      if (!(pair < 0xc0 ? finish(int(pair & 63), pair >> 6)
                        : finish(DecodedLength(hi) + DecodedLength(mid), uint32_t(hi < 64) + uint32_t(mid < 64)))) {
        outcome = Outcome::kEnded;
        break;
      }
      continue;
    }
    const uint64_t v = b.Bits();
    const uint32_t w = uint32_t(v >> 32);
    if (w == 2) {
      if (!b.Take(32, v << 32)) {
        outcome = Outcome::kEnded;
        break;
      }
      if constexpr (kStore) StoreLE32(pairs + tiles.Offset(), kAllMinusWord);
      s.codedBits += 32;
      tiles.Next();
      groups = b.Bits() << 2;
    } else if (w == 0) {
      // No valid payload holds 32 zero bits where a code begins: the data
      // has ended (a cut frame's padding).
      outcome = Outcome::kEnded;
      break;
    } else {
      // A run: m + 2 zero bits, then its length in m + 1 bits. The table
      // is chosen for the code after it (which an area that ends with the
      // run never reads).
      const int m = std::countl_zero(w) - 2;
      uint64_t run;
      if (Bits::kWide && m <= 26) {
        // The whole code is in the window (56 bits or more), and taking
        // it cannot fail.
        run = (v << (m + 2)) >> (63 - m);
        b.Take(2 * m + 3, v << (2 * m + 3));
      } else {
        // Each part on its own, as the data may end between them.
        if (!b.Take(m + 2, v << (m + 2))) {
          outcome = Outcome::kEnded;
          break;
        }
        b.Refill();
        run = b.Bits() >> (63 - m);
        if (!b.Take(m + 1, b.Bits() << (m + 1))) {
          outcome = Outcome::kEnded;
          break;
        }
      }
      tiles.Skip(run);
      groups = b.Bits() << 2;
      if (s.codedBits != 0) {
        s.table = ChooseTableA(s.codedBits, s.zeroGroups) ? &kReadA : &kReadB;
        s.codedBits = 0;
        s.zeroGroups = 0;
      }
    }
  }
  state = s;
  return outcome;
}

// Reads one AreaCode; false when the data ended inside it. While the
// frame's end is out of reach the codes go through a window in registers,
// then through the reader's checked steps.
template <bool kStore, class Tiles>
bool ReadArea(BitReader& r, Tiles tiles, uint8_t* pairs) {
  if (r.ended) return false;
  AreaState state;
  if (FastBits::Usable(r)) {
    FastBits b(r);
    const Outcome outcome = ReadCodes<kStore>(b, tiles, state, pairs);
    r.position = b.Position();
    if (outcome != Outcome::kNearEnd) {
      if (outcome == Outcome::kEnded) r.ended = true;
      return outcome == Outcome::kDone;
    }
  }
  ExactBits b(r);
  const Outcome outcome = ReadCodes<kStore>(b, tiles, state, pairs);
  if (outcome == Outcome::kEnded) r.ended = true;
  return outcome == Outcome::kDone;
}

struct AreaRead {
  uint8_t* area;  // null: nothing is stored
  uint32_t plane;
  const Level& level;
  const uint8_t* map;  // inter-mode detail areas: only non-zero bytes are read
};

bool ReadAreaCode(BitReader& reader, const AreaRead& a) {
  // The reader in locals for the area (stores into the plane could alias it).
  BitReader r = reader;
  uint8_t* pairs = a.area ? a.area + 4 * size_t(a.plane) : nullptr;
  bool whole;
  if (a.map) {
    const ChangedTiles tiles(a.map, a.level.BlockMapStride(), a.level.TilesAcross(), a.level.RowGroups());
    whole = pairs ? ReadArea<true>(r, tiles, pairs) : ReadArea<false>(r, tiles, pairs);
  } else {
    const EveryTile tiles{0, uint64_t(a.level.TilesAcross()) * a.level.RowGroups()};
    whole = pairs ? ReadArea<true>(r, tiles, pairs) : ReadArea<false>(r, tiles, pairs);
  }
  reader = r;
  return whole;
}

// Reads a flag field of n bits; false at the end of the data.
bool ReadFlags(BitReader& v, int n, uint32_t& flags) {
  flags = v.Peek() >> (32 - n);
  return v.Skip(n);
}

}  // namespace

void ReadLowPass(CodecContext& c, BitReader& reader, uint32_t n, bool store) {
  const Level& top = c.Coarsest();
  uint32_t flags = 0;
  if (!ReadFlags(reader, 2, flags)) return;
  // The first bit read is LL_UV's, the second LL_Y's.
  for (uint32_t j = 0; j < 2; ++j) {
    if (((flags >> j) & 1u) == 0) continue;
    const AreaRead a{store ? top.LowArea(c.frame.currentPlane, j) : nullptr, n, top, nullptr};
    if (!ReadAreaCode(reader, a)) return;
  }
}

void ReadDetailPass(CodecContext& c, BitReader& reader, const Level& level, uint32_t p, bool store) {
  uint32_t flags = 0;
  if (!ReadFlags(reader, 6, flags)) return;
  // A tile holds eight trit planes; higher ones are parsed, never stored.
  const bool keep = store && p < 8;
  const uint8_t* map = c.frame.interMode != 0 ? level.blockMap : nullptr;
  for (uint32_t j = 0; j < kDetailCategories; ++j) {
    if (((flags >> j) & 1u) == 0) continue;
    const AreaRead a{keep ? level.DetailArea(c.frame.currentPlane, j) : nullptr, p, level, map};
    if (!ReadAreaCode(reader, a)) return;
  }
}

}  // namespace orvo
