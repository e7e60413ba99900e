#include "coding/area_reader.h"

#include <bit>
#include <cstddef>

#include "coding/code_tables.h"
#include "common/bytes.h"

namespace orvo {

namespace {

constexpr uint32_t kAllMinusWord = 0xAAAAAAAAu;

struct AreaRead {
  uint8_t* area;  // null: nothing is stored
  uint32_t plane;
  uint32_t tilesAcross;
  uint32_t rowGroups;
  const uint8_t* map;  // inter-mode detail areas: only non-zero bytes are read
  size_t mapStride;
};

// Reads one AreaCode. Returns false when the data ended inside it.
template <bool kStore>
bool ReadArea(BitReader& v, const AreaRead& a) {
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
        const uint32_t w = v.Peek();
        if (w == 0) {
          // No valid payload holds 32 zero bits where a code begins: the
          // data has ended (a cut frame's padding).
          v.ended = true;
          return false;
        }
        if (w == 2) {
          if (!v.Skip(32)) return false;
          codedBits += 32;
          u = kAllMinusWord;
        } else if ((w >> 30) == 0) {
          const int m = std::countl_zero(w) - 2;
          if (!v.Skip(m + 2)) return false;
          const uint32_t run = v.Peek() >> (31 - m);
          if (!v.Skip(m + 1)) return false;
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
          if (!v.Skip(used)) return false;
          codedBits += uint32_t(used);
          u = (((w >> 30) ^ 3u) << 30) | groups;
        }
      }
      if constexpr (kStore) StoreLE32(row + 32 * (size_t(k) * a.tilesAcross + t), u);
    }
  }
  return true;
}

bool ReadAreaCode(BitReader& reader, const AreaRead& a) {
  // The reader in locals for the area (stores into the plane could alias it).
  BitReader v = reader;
  const bool whole = a.area ? ReadArea<true>(v, a) : ReadArea<false>(v, a);
  reader = v;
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
    const AreaRead a{store ? top.LowArea(c.frame.currentPlane, j) : nullptr, n, top.TilesAcross(), top.RowGroups(),
                     nullptr, 0};
    if (!ReadAreaCode(reader, a)) return;
  }
}

void ReadDetailPass(CodecContext& c, BitReader& reader, const Level& level, uint32_t p, bool store) {
  uint32_t flags = 0;
  if (!ReadFlags(reader, 6, flags)) return;
  // A tile holds eight trit planes; higher ones are parsed, never stored.
  const bool keep = store && p < 8;
  for (uint32_t j = 0; j < kDetailCategories; ++j) {
    if (((flags >> j) & 1u) == 0) continue;
    AreaRead a{keep ? level.DetailArea(c.frame.currentPlane, j) : nullptr, p, level.TilesAcross(),
               level.RowGroups(), nullptr, 0};
    if (c.frame.interMode != 0) {
      a.map = level.blockMap;
      a.mapStride = level.BlockMapStride();
    }
    if (!ReadAreaCode(reader, a)) return;
  }
}

}  // namespace orvo
