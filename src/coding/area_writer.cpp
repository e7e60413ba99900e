// SPDX-License-Identifier: BSD-2-Clause
#include "coding/area_writer.h"

#include <array>

#include "coding/code_tables.h"
#include "common/bytes.h"

namespace orvo {

namespace {

constexpr uint32_t kAllMinusWord = 0xAAAAAAAAu;

// The encoder's view of a group table: per 10-bit group, its code at the top
// of a 64-bit word, and its length with bit 7 set for the all-zero group;
// and the same per top 12 bits of a PlanePair, its prefix (field 15's trit
// code XOR 3) followed by its high group's code. A length entry holds
// kLookMark (bit 10) where the PlanePair needs a closer look: a group or a
// field 15 with a trit code 11 (no code, length 0), and the top bits of the
// AllMinusWord. The entries of a PlanePair's three parts add up to its
// length in bits 0-5, its all-zero groups in bits 7-8 and its marks from
// bit 10 on, so one test of the sum finds both rare cases.
struct GroupCodes {
  std::array<uint64_t, 1024> code;
  std::array<uint16_t, 1024> length;
  std::array<uint64_t, 4096> topCode;
  std::array<uint16_t, 4096> topLength;
};

constexpr uint16_t kLookMark = 1u << 10;

constexpr GroupCodes BuildCodes(const CodeTable& table) {
  GroupCodes c{};
  for (uint32_t g = 0; g < 1024; ++g) {
    if (table[g].length == 0) {
      c.length[g] = kLookMark;
      for (uint32_t field = 0; field < 4; ++field) c.topLength[field << 10 | g] = kLookMark;
      continue;
    }
    c.topLength[3u << 10 | g] = kLookMark;
    c.code[g] = uint64_t(table[g].code) << (64 - table[g].length);
    c.length[g] = uint16_t(table[g].length | (g == 0 ? 0x80 : 0));
    for (uint32_t field = 0; field < 3; ++field) {
      const uint32_t top = field << 10 | g;
      c.topCode[top] = uint64_t(field ^ 3u) << 62 | c.code[g] >> 2;
      c.topLength[top] = uint16_t(c.length[g] + 2 + (top == (kAllMinusWord >> 20) ? kLookMark : 0));
    }
  }
  return c;
}

constexpr GroupCodes kCodesA = BuildCodes(kCodeTableA);
constexpr GroupCodes kCodesB = BuildCodes(kCodeTableB);

// Whether a PlanePair holds a trit code 11.
inline bool HasInvalidTrit(uint32_t u) { return (u & (u >> 1) & 0x55555555u) != 0; }

// A writer held in registers for a stretch of codes that cannot reach the
// buffer's end: the pending bits at the top of a 64-bit word, their count
// (0 to 31 between codes) and the next word. Every code stores the word it
// would complete; the pointer only moves past a complete one, so an
// incomplete word is rewritten later.
struct FastSink {
  uint64_t bits;
  uint32_t count;
  uint8_t* pointer;

  explicit FastSink(const BitWriter& w)
      : bits(w.free < 32 ? w.pending << (32 + w.free) : 0), count(uint32_t(32 - w.free)), pointer(w.pointer) {}
  void Into(BitWriter& w) const {
    w.pending = count ? bits >> (64 - count) : 0;
    w.free = int32_t(32 - count);
    w.pointer = pointer;
  }
  // Appends an n-bit code (1 <= n <= 32) given at the top of `code`, with
  // zeros below it. Never reports a full buffer: the caller made sure of
  // the room.
  bool Put(uint64_t code, uint32_t n) {
    bits |= code >> count;
    count += n;  // at most 63
    StoreBE32(pointer, uint32_t(bits >> 32));
    const uint32_t complete = count >> 5;
    pointer += 4 * complete;
    bits <<= 32 * complete;
    count &= 31;
    return false;
  }
};

// The writer itself where the buffer's end is near: every store is checked.
struct ExactSink {
  BitWriter& w;
  bool Put(uint64_t code, uint32_t n) { return w.Put(uint32_t(code >> (64 - n)), int(n)); }
};

// The code of a run of k >= 1 zero PlanePairs: m + 2 zero bits, then k in
// m + 1 bits (m the index of k's highest set bit). True when the buffer
// filled.
template <class Sink>
inline bool PutRun(Sink& s, uint32_t k) {
  const uint32_t m = uint32_t(std::bit_width(k)) - 1;
  if (m < 15) return s.Put(uint64_t(k) << (61 - 2 * m), 2 * m + 3);
  // A run of 32,768 zero PlanePairs or more: the zeros, then the value.
  return s.Put(0, m + 2) || s.Put(uint64_t(k) << (63 - m), m + 1);
}

// What an area's coder carries from tile to tile.
struct AreaState {
  const GroupCodes* table = &kCodesB;
  uint32_t codedBits = 0;   // bits of the non-zero PlanePairs since the last table choice
  uint32_t zeroGroups = 0;  // all-zero groups among them
  uint32_t run = 0;         // zero PlanePairs not yet coded
};

// Codes the tiles of one row group (`pairs` is plane p of its first tile;
// tiles are 32 bytes apart). In inter mode (kMapped) only tiles whose map
// byte has a bit of `changed` are coded.
template <bool kMapped, class Sink>
AreaWrite CodeRow(Sink& s, AreaState& a, const uint8_t* pairs, uint32_t tiles, const uint8_t* map, uint8_t changed) {
  AreaState st = a;
  AreaWrite result = AreaWrite::kDone;
  for (uint32_t t = 0; t < tiles; ++t) {
    if constexpr (kMapped)
      if ((map[t] & changed) == 0) continue;
    __builtin_prefetch(pairs + 32 * size_t(t) + 1024);
    const uint32_t u = LoadLE32(pairs + 32 * size_t(t));
    if (u == 0) {
      ++st.run;
      continue;
    }
    if (st.run > 0) {
      if (PutRun(s, st.run)) {
        result = AreaWrite::kFull;
        break;
      }
      st.run = 0;
      if (st.codedBits != 0) {
        st.table = ChooseTableA(st.codedBits, st.zeroGroups) ? &kCodesA : &kCodesB;
        st.codedBits = 0;
        st.zeroGroups = 0;
      }
    }
    // The prefix and the high group's code, then the two other groups',
    // each placed after the ones before it. Shifts read only the low 6 bits
    // of a length entry, so its marks stay out of them.
    const GroupCodes& table = *st.table;
    const uint32_t top = u >> 20, mid = (u >> 10) & 1023u, lo = u & 1023u;
    const uint32_t toMid = table.topLength[top];
    const uint32_t toLo = toMid + table.length[mid];
    const uint32_t sum = toLo + table.length[lo];
    const uint64_t code = table.topCode[top] | table.code[mid] >> (toMid & 63) | table.code[lo] >> (toLo & 63);
    uint32_t length = sum & 63;
    uint64_t put = code;
    if (sum >= kLookMark) [[unlikely]] {
      // The AllMinusWord has a code of its own; any other PlanePair with
      // the AllMinusWord's top bits is coded as it is.
      if (u == kAllMinusWord) {
        put = uint64_t(2) << 32;
        length = 32;
      } else if (HasInvalidTrit(u)) {
        result = AreaWrite::kInvalid;
        break;
      }
    }
    if (s.Put(put, length)) {
      result = AreaWrite::kFull;
      break;
    }
    st.codedBits += length;
    st.zeroGroups += (sum >> 7) & 3u;
  }
  a = st;
  return result;
}

template <bool kMapped>
AreaWrite WriteArea(BitWriter& w, const uint8_t* area, uint32_t plane, const AreaShape& shape) {
  AreaState st;
  const size_t rowBytes = 32 * size_t(shape.tilesAcross);
  // The most words a row group can store: a code of at most 32 bits per
  // tile, and the run code of a run begun before it.
  const size_t rowRoom = 4 * (size_t(shape.tilesAcross) + 4);
  const uint8_t* pairs = area + 4 * size_t(plane);
  for (uint32_t k = 0; k < shape.rowGroups; ++k, pairs += rowBytes) {
    const uint8_t* map = kMapped ? shape.map + shape.mapStride * k : nullptr;
    AreaWrite r;
    if (size_t(w.end - w.pointer) > rowRoom) {
      FastSink s(w);
      r = CodeRow<kMapped>(s, st, pairs, shape.tilesAcross, map, shape.changedMask);
      s.Into(w);
    } else {
      ExactSink s{w};
      r = CodeRow<kMapped>(s, st, pairs, shape.tilesAcross, map, shape.changedMask);
    }
    if (r != AreaWrite::kDone) return r;
  }
  ExactSink s{w};
  if (st.run > 0 && PutRun(s, st.run)) return AreaWrite::kFull;
  return AreaWrite::kDone;
}

}  // namespace

AreaWrite WriteAreaCode(BitWriter& writer, const uint8_t* area, uint32_t plane, const AreaShape& shape) {
  // The writer in locals for the area: stores into the frame cannot then
  // make the compiler reload it for every code.
  BitWriter w = writer;
  const AreaWrite result = shape.map ? WriteArea<true>(w, area, plane, shape) : WriteArea<false>(w, area, plane, shape);
  writer = w;
  return result;
}

bool PutRunCode(BitWriter& w, uint32_t k) {
  ExactSink s{w};
  return PutRun(s, k);
}

}  // namespace orvo
