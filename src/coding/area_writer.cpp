#include "coding/area_writer.h"

#include <array>

#include "coding/code_tables.h"
#include "common/bytes.h"

namespace orvo {

namespace {

constexpr uint32_t kAllMinusWord = 0xAAAAAAAAu;

// The encoder's view of a group table: per 10-bit group, its code in bits
// 0-15, its length in bits 16-23, bit 24 for the all-zero group and bit 31
// for a group without a code. The entries of three groups add up without a
// carry between the fields: their codes stay below 2^16, their lengths below
// 2^8 and their zero marks below 8.
using GroupEntries = std::array<uint32_t, 1024>;

constexpr GroupEntries BuildEntries(const CodeTable& table) {
  GroupEntries e{};
  for (uint32_t g = 0; g < 1024; ++g)
    e[g] = table[g].length == 0
               ? 0x80000000u
               : uint32_t(table[g].code) | uint32_t(table[g].length) << 16 | uint32_t(g == 0) << 24;
  return e;
}

constexpr GroupEntries kEntriesA = BuildEntries(kCodeTableA);
constexpr GroupEntries kEntriesB = BuildEntries(kCodeTableB);

inline uint32_t CodeOf(uint32_t entry) { return entry & 0xFFFFu; }
inline uint32_t LengthOf(uint32_t entry) { return (entry >> 16) & 0xFFu; }

// A writer held in registers for a stretch of codes that cannot reach the
// buffer's end: the pending bits, their count (0 to 31 between codes) and the
// next word. Every code stores the word it would complete; the pointer only
// moves past a complete one, so an incomplete word is rewritten later.
struct FastSink {
  uint64_t bits;
  int32_t count;
  uint8_t* pointer;

  explicit FastSink(const BitWriter& w) : bits(w.pending), count(32 - w.free), pointer(w.pointer) {}
  void Into(BitWriter& w) const {
    w.pending = bits;
    w.free = 32 - count;
    w.pointer = pointer;
  }
  // Appends an n-bit code (1 <= n <= 32, nothing above its n bits). Never
  // reports a full buffer: the caller made sure of the room.
  bool Put(uint64_t code, int n) {
    bits = (bits << n) | code;
    count += n;  // at most 63
    const int complete = count >> 5;
    count &= 31;
    StoreBE32(pointer, uint32_t(bits >> count));
    pointer += 4 * complete;
    return false;
  }
};

// The writer itself where the buffer's end is near: every store is checked.
struct ExactSink {
  BitWriter& w;
  bool Put(uint64_t code, int n) { return w.Put(uint32_t(code), n); }
};

// The code of a run of k >= 1 zero PlanePairs: m + 2 zero bits, then k in
// m + 1 bits (m the index of k's highest set bit). True when the buffer
// filled.
template <class Sink>
inline bool PutRun(Sink& s, uint32_t k) {
  const int m = std::bit_width(k) - 1;
  if (m < 15) return s.Put(k, 2 * m + 3);
  // A run of 32,768 zero PlanePairs or more: the zeros, then the value.
  return s.Put(0, m + 2) || s.Put(k, m + 1);
}

// What an area's coder carries from tile to tile.
struct AreaState {
  const GroupEntries* table = &kEntriesB;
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
        st.table = ChooseTableA(st.codedBits, st.zeroGroups) ? &kEntriesA : &kEntriesB;
        st.codedBits = 0;
        st.zeroGroups = 0;
      }
    }
    if (u == kAllMinusWord) {
      if (s.Put(2, 32)) {
        result = AreaWrite::kFull;
        break;
      }
      st.codedBits += 32;
      continue;
    }
    const GroupEntries& table = *st.table;
    const uint32_t hi = table[(u >> 20) & 1023u], mid = table[(u >> 10) & 1023u], lo = table[u & 1023u];
    const uint32_t top = u >> 30;
    if (((hi | mid | lo) >> 31) != 0 || top == 3) {
      result = AreaWrite::kInvalid;
      break;
    }
    uint64_t code = top ^ 3u;
    code = (code << LengthOf(hi)) | CodeOf(hi);
    code = (code << LengthOf(mid)) | CodeOf(mid);
    code = (code << LengthOf(lo)) | CodeOf(lo);
    const uint32_t sum = hi + mid + lo;
    const int length = 2 + int(LengthOf(sum));
    if (s.Put(code, length)) {
      result = AreaWrite::kFull;
      break;
    }
    st.codedBits += uint32_t(length);
    st.zeroGroups += sum >> 24;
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
