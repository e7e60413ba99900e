#include "coding/pass_reader.h"

#include <bit>
#include <cstddef>

#include "coding/bit_io.h"
#include "coding/code_tables.h"
#include "common/bytes.h"

namespace orvo {

namespace {

constexpr uint32_t kMask = 0x7FFFFFFFu;
constexpr uint32_t kAllMinusWord = 0xAAAAAAAAu;

struct AreaRead {
  uint8_t* area;  // null: nothing is stored
  uint32_t plane;
  uint32_t tilesAcross;
  uint32_t rowGroups;
  const uint8_t* map;  // inter-mode detail areas: only non-zero bytes are read
  size_t mapStride;
};

// The reader state held in locals while one area is read, saved back into
// the handle when the area ends (also when the data ended inside it).
class Cursor {
 public:
  explicit Cursor(TVideo& v) : v_(v), s_(ReaderState::Of(v)) {}
  ~Cursor() { s_.SaveTo(v_); }
  Cursor(const Cursor&) = delete;
  Cursor& operator=(const Cursor&) = delete;

  uint32_t PeekWord() const { return s_.Peek(); }
  void End() { s_.ended = true; }
  bool SkipBits(int n) { return s_.Skip(n); }

 private:
  TVideo& v_;
  ReaderState s_;
};

// Reads one AreaCode. Returns false when the data ended inside it.
template <bool kStore>
bool ReadArea(TVideo& handle, const AreaRead& a) {
  Cursor v(handle);
  bool tableA = false;
  uint32_t codedBits = 0;
  uint32_t zeroGroups = 0;
  uint32_t pending = 0;
  bool afterRun = false;
  uint8_t* row = kStore ? a.area + 4 * size_t(a.plane) : nullptr;
  for (uint32_t k = 0; k < a.rowGroups; ++k) {
    const uint8_t* mapRow = a.map ? a.map + a.mapStride * k : nullptr;
    for (uint32_t t = 0; t < a.tilesAcross; ++t) {
      if (mapRow && mapRow[t] == 0) continue;
      uint32_t u = 0;
      if (pending > 0) {
        --pending;
      } else {
        if (afterRun) {
          afterRun = false;
          if (codedBits != 0) {
            tableA = ChooseTableA(codedBits, zeroGroups);
            codedBits = 0;
            zeroGroups = 0;
          }
        }
        const uint32_t w = v.PeekWord();
        if (w == 0) {
          // No valid payload holds 32 zero bits where a code begins: the
          // data has ended (a cut frame's padding).
          v.End();
          return false;
        }
        if (w == 2) {
          if (!v.SkipBits(32)) return false;
          codedBits += 32;
          u = kAllMinusWord;
        } else if ((w >> 30) == 0) {
          const int m = std::countl_zero(w) - 2;
          if (!v.SkipBits(m + 2)) return false;
          const uint32_t run = v.PeekWord() >> (31 - m);
          if (!v.SkipBits(m + 1)) return false;
          pending = run - 1;
          afterRun = true;
        } else {
          const uint64_t bits = uint64_t(w) << 32;
          int used = 2;
          uint32_t groups = 0;
          for (int g = 0; g < 3; ++g) {
            GroupDecode e;
            if (tableA)
              e = kDecodeTableA[uint32_t((bits << used) >> (64 - kDecodeBitsA))];
            else
              e = kDecodeTableB[uint32_t((bits << used) >> (64 - kDecodeBitsB))];
            used += e.length;
            groups = (groups << 10) | e.group;
            zeroGroups += e.group == 0;
          }
          if (!v.SkipBits(used)) return false;
          codedBits += uint32_t(used);
          u = (((w >> 30) ^ 3u) << 30) | groups;
        }
      }
      if constexpr (kStore) StoreLE32(row + 32 * (size_t(k) * a.tilesAcross + t), u);
    }
  }
  return true;
}

bool ReadAreaAs(TVideo& v, const AreaRead& a) { return a.area ? ReadArea<true>(v, a) : ReadArea<false>(v, a); }

// Reads a flag field of n bits; false at the end of the data.
bool ReadFlags(TVideo& v, int n, uint32_t& flags) {
  flags = v.PeekWord() >> (32 - n);
  return v.SkipBits(n);
}

}  // namespace

uint32_t ReadLowPass(TCom3& coarsest, int32_t n, bool store) {
  if (n < 0 || n > 7) return 0;
  TVideo& v = *coarsest.owner;
  const uint32_t start = v.wordSum;
  uint32_t flags = 0;
  if (ReadFlags(v, 2, flags)) {
    // The first bit read is LL_UV's, the second LL_Y's.
    for (uint32_t j = 0; j < 2; ++j) {
      if (((flags >> j) & 1u) == 0) continue;
      const AreaRead a{store ? coarsest.LowArea(v.currentPlane, j) : nullptr, uint32_t(n),
                       coarsest.TilesAcross(), coarsest.RowGroups(), nullptr, 0};
      if (!ReadAreaAs(v, a)) break;
    }
  }
  return (v.wordSum - start) & kMask;
}

uint32_t ReadDetailPassOfLevel(TCom3& level, int32_t i, bool store, int64_t* rangeStart, int64_t* rangeEnd) {
  TVideo& v = *level.owner;
  const int64_t p = int64_t(level.levelIndex) + i;
  if (p < 0 || p >= int64_t(v.tritPlaneCount)) return 0;
  const bool ranged = p < 16;
  if (ranged && rangeStart) rangeStart[p] = v.ReadPosition();
  const uint32_t start = v.wordSum;
  uint32_t flags = 0;
  if (ReadFlags(v, 6, flags)) {
    // A tile holds eight trit planes; higher ones are parsed, never stored.
    const bool keep = store && p < 8;
    for (uint32_t j = 0; j < 6; ++j) {
      if (((flags >> j) & 1u) == 0) continue;
      AreaRead a{keep ? level.DetailArea(v.currentPlane, j) : nullptr, uint32_t(p), level.TilesAcross(),
                 level.RowGroups(), nullptr, 0};
      if (v.interMode != 0) {
        a.map = level.GetBlockMap();
        a.mapStride = level.BlockMapStride();
      }
      if (!ReadAreaAs(v, a)) break;
    }
  }
  if (ranged && rangeEnd) rangeEnd[p] = v.ReadPosition();
  return (v.wordSum - start) & kMask;
}

}  // namespace orvo
