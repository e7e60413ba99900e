// SPDX-License-Identifier: BSD-2-Clause
// One call of every slot of the kernel table on made-up inputs, for the
// checkasm-style test (every CPU level against the portable slot, byte for
// byte) and its benchmark mode. A case makes the buffers of one call from a
// random generator; two calls made from generators of the same seed are
// identical, so one can run the portable slot and the other the slot of
// another level, and every byte of every buffer (the inputs too, which must
// not change) is compared.
#pragma once

#include <cstdint>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "dsp/kernels.h"

namespace orvo_test {

// What the inputs hold.
enum class Fill {
  kRandom,   // any value
  kSmall,    // what textured pictures give: small values, a quarter zeros
  kExtreme,  // the ends of the ranges: the 16-bit limits, the trit range's edge, bytes 0 and 255
};
constexpr Fill kFills[] = {Fill::kRandom, Fill::kSmall, Fill::kExtreme};
inline const char* FillName(Fill f) { return f == Fill::kRandom ? "random" : f == Fill::kSmall ? "small" : "extreme"; }

struct KernelCall {
  std::vector<std::vector<int16_t>> rows;   // sample, low and category rows
  std::vector<std::vector<uint8_t>> bytes;  // host lines, trit tiles, planes of bytes
  std::vector<bool> absent;                 // bytes[i] is passed as a null pointer
  uint32_t count = 0;                       // blocks or tiles
  uint32_t variant = 0;                     // shift, chroma, a null row, how rows are addressed
  uint64_t result = 0;                      // what the slot returned
  void (*run)(const orvo::dsp::Kernels&, KernelCall&) = nullptr;

  int16_t* Row(size_t i) { return rows[i].data(); }
  uint8_t* Line(size_t i) { return absent[i] ? nullptr : bytes[i].data(); }

  // Empty when both calls left identical buffers and results; else the
  // first difference.
  std::string Difference(const KernelCall& other) const {
    std::ostringstream s;
    if (result != other.result) return (s << "result " << result << " != " << other.result, s.str());
    for (size_t r = 0; r < rows.size(); ++r)
      for (size_t i = 0; i < rows[r].size(); ++i)
        if (rows[r][i] != other.rows[r][i])
          return (s << "row " << r << " value " << i << ": " << rows[r][i] << " != " << other.rows[r][i], s.str());
    for (size_t b = 0; b < bytes.size(); ++b)
      for (size_t i = 0; i < bytes[b].size(); ++i)
        if (bytes[b][i] != other.bytes[b][i])
          return (s << "buffer " << b << " byte " << i << ": " << int(bytes[b][i]) << " != " << int(other.bytes[b][i]),
                  s.str());
    return "";
  }
};

struct SlotCase {
  const char* name;
  bool countsTiles;  // the count is in tiles (else in blocks, which are always even)
  KernelCall (*make)(std::mt19937& rng, uint32_t count, Fill fill);
};

namespace kernel_cases_detail {

using orvo::dsp::Kernels;

inline int16_t Value(std::mt19937& rng, Fill fill) {
  static constexpr int16_t kEdges[] = {-32768, -32767, -3281, -3280, -1, 0, 1, 3280, 3281, 32766, 32767};
  switch (fill) {
    case Fill::kRandom: return int16_t(uint16_t(rng()));
    case Fill::kSmall: return rng() % 4 == 0 ? 0 : int16_t(int(rng() % 81) - 40);
    case Fill::kExtreme: return kEdges[rng() % (sizeof kEdges / sizeof kEdges[0])];
  }
  return 0;
}

inline uint8_t Byte(std::mt19937& rng, Fill fill) {
  static constexpr uint8_t kEdges[] = {0, 1, 127, 128, 254, 255};
  switch (fill) {
    case Fill::kRandom: return uint8_t(rng());
    case Fill::kSmall: return uint8_t(108 + rng() % 41);
    case Fill::kExtreme: return kEdges[rng() % sizeof kEdges];
  }
  return 0;
}

inline void AddRows(KernelCall& c, std::mt19937& rng, int n, size_t values, Fill fill) {
  for (int i = 0; i < n; ++i) {
    std::vector<int16_t> r(values);
    for (auto& v : r) v = Value(rng, fill);
    c.rows.push_back(std::move(r));
  }
}

inline void AddBytes(KernelCall& c, std::mt19937& rng, int n, size_t count, Fill fill) {
  for (int i = 0; i < n; ++i) {
    std::vector<uint8_t> b(count);
    for (auto& v : b) v = Byte(rng, fill);
    c.bytes.push_back(std::move(b));
    c.absent.push_back(false);
  }
}

// Trit tiles as a decoder may meet them: planes empty or busy, every field
// value (11 included) in the busy ones; at the extremes every field 01, 10
// or 11.
inline void AddTiles(KernelCall& c, std::mt19937& rng, uint32_t tiles, Fill fill) {
  std::vector<uint8_t> t(32 * size_t(tiles));
  for (uint32_t k = 0; k < tiles; ++k) {
    const uint32_t planes = rng() & 0xFF;
    for (int p = 0; p < 8; ++p)
      for (int b = 0; b < 4; ++b) {
        uint8_t v = uint8_t(rng());
        if (fill == Fill::kExtreme) v = uint8_t(0x55u * (1 + rng() % 3));
        if (fill == Fill::kSmall && rng() % 2) v &= 0x55;
        t[32 * size_t(k) + 4 * size_t(p) + size_t(b)] = (planes >> p) & 1 ? v : 0;
      }
  }
  c.bytes.push_back(std::move(t));
  c.absent.push_back(false);
}

// ---- Forward transform ------------------------------------------------
// Converters: rows 0..4 the working rows; bytes 0..4 luma lines, 5..9 U and
// 10..14 V lines (4:2:0 reads 5, 6 and 10, 11, which may be absent).
template <auto Slot>
void RunConvert(const Kernels& k, KernelCall& c) {
  orvo::dsp::InputLines lines{};
  for (size_t r = 0; r < 5; ++r) {
    lines.y[r] = c.Line(r);
    lines.u[r] = c.Line(5 + r);
    lines.v[r] = c.Line(10 + r);
  }
  int16_t* const rows[5] = {c.Row(0), c.Row(1), c.Row(2), c.Row(3), c.Row(4)};
  (k.*Slot)(lines, rows, c.count);
}

template <auto Slot, bool kChromaMayLack>
KernelCall MakeConvert(std::mt19937& rng, uint32_t blocks, Fill fill) {
  KernelCall c;
  c.count = blocks;
  AddRows(c, rng, 5, 8 * size_t(blocks), fill);
  AddBytes(c, rng, 5, 4 * size_t(blocks), fill);
  AddBytes(c, rng, 10, 2 * size_t(blocks), fill);
  if (kChromaMayLack && rng() % 4 == 0)
    for (size_t i = 5; i < 15; ++i) c.absent[i] = true;
  c.run = RunConvert<Slot>;
  return c;
}

// Rows 0..4 the input rows, 5..9 the working rows.
inline KernelCall MakeLiftVertical(std::mt19937& rng, uint32_t blocks, Fill fill) {
  KernelCall c;
  c.count = blocks;
  AddRows(c, rng, 10, 8 * size_t(blocks), fill);
  c.run = [](const Kernels& k, KernelCall& c) {
    const int16_t* const x[5] = {c.Row(0), c.Row(1), c.Row(2), c.Row(3), c.Row(4)};
    int16_t* const rows[5] = {c.Row(5), c.Row(6), c.Row(7), c.Row(8), c.Row(9)};
    k.liftVertical(x, rows, c.count);
  };
  return c;
}

// Rows 0..3 the lifted rows, 4 kept, 5 the six staging rows, 6 ringOdd
// (passed as null for variant 1), 7 ringEven.
inline KernelCall MakeLiftHorizontal(std::mt19937& rng, uint32_t blocks, Fill fill) {
  KernelCall c;
  c.count = blocks;
  AddRows(c, rng, 4, 8 * size_t(blocks), fill);
  AddRows(c, rng, 1, 4 * size_t(blocks), fill);
  AddRows(c, rng, 1, 24 * size_t(blocks), fill);
  AddRows(c, rng, 2, 4 * size_t(blocks), fill);
  c.variant = rng() % 4 == 0;
  c.run = [](const Kernels& k, KernelCall& c) {
    const int16_t* const rows[4] = {c.Row(0), c.Row(1), c.Row(2), c.Row(3)};
    k.liftHorizontal(rows, c.Row(4), c.Row(5), c.variant ? nullptr : c.Row(6), c.Row(7), c.count);
  };
  return c;
}

// ---- Trit packing -----------------------------------------------------
// Rows 0, 1 the upper and lower category rows; bytes 0 the tiles; variant:
// shift.
inline KernelCall MakePackTiles(std::mt19937& rng, uint32_t tiles, Fill fill) {
  KernelCall c;
  c.count = tiles;
  AddRows(c, rng, 2, 8 * size_t(tiles), fill);
  AddBytes(c, rng, 1, 32 * size_t(tiles), Fill::kRandom);
  c.variant = rng() & 1;
  c.run = [](const Kernels& k, KernelCall& c) {
    c.result = k.packTiles(c.Row(0), c.Row(1), c.count, c.variant != 0, c.Line(0));
  };
  return c;
}

// Rows 0..3 LowRing rows; bytes 0 the tiles; variant: chroma.
inline KernelCall MakePackLowTiles(std::mt19937& rng, uint32_t tiles, Fill fill) {
  KernelCall c;
  c.count = tiles;
  AddRows(c, rng, 4, 8 * size_t(tiles), fill);
  AddBytes(c, rng, 1, 32 * size_t(tiles), Fill::kRandom);
  c.variant = rng() & 1;
  c.run = [](const Kernels& k, KernelCall& c) {
    const int16_t* const ring[4] = {c.Row(0), c.Row(1), c.Row(2), c.Row(3)};
    c.result = k.packLowTiles(ring, c.count, c.variant != 0, c.Line(0));
  };
  return c;
}

// Row 0 a LowRing row of `chunks` blocks; bytes 0 the reduced luma.
inline KernelCall MakeStoreReducedLuma(std::mt19937& rng, uint32_t chunks, Fill fill) {
  KernelCall c;
  c.count = chunks;
  AddRows(c, rng, 1, 8 * size_t(chunks), fill);
  AddBytes(c, rng, 1, 4 * size_t(chunks), Fill::kRandom);
  c.run = [](const Kernels& k, KernelCall& c) { k.storeReducedLuma(c.Row(0), c.count, c.Line(0)); };
  return c;
}

// ---- Block maps -------------------------------------------------------
// Bytes 0 and 1: eight rows of the current and the reference samples, rows
// 4 * tiles + 4 apart (as the reduced luma is); bytes 2 the grades. With
// small values the reference is the current picture but for a few samples,
// moved by up to 2^7 (so every grade occurs, 0 included).
inline KernelCall MakeGradeTiles(std::mt19937& rng, uint32_t tiles, Fill fill) {
  KernelCall c;
  c.count = tiles;
  AddBytes(c, rng, 2, 8 * (4 * size_t(tiles) + 4), fill);
  if (fill == Fill::kSmall) {
    c.bytes[1] = c.bytes[0];
    for (auto& v : c.bytes[1])
      if (rng() % 64 == 0) v = uint8_t(v + (1u << (rng() % 8)) - rng() % 2);
  }
  AddBytes(c, rng, 1, tiles, Fill::kRandom);
  c.run = [](const Kernels& k, KernelCall& c) {
    k.gradeTiles(c.Line(0), c.Line(1), 4 * size_t(c.count) + 4, c.count, c.Line(2));
  };
  return c;
}

// ---- Unpacking and inverse transform ------------------------------------
// Bytes 0 the tiles; rows 0, 1 the upper and lower category rows; variant:
// shifted.
inline KernelCall MakeUnpackTiles(std::mt19937& rng, uint32_t tiles, Fill fill) {
  KernelCall c;
  c.count = tiles;
  AddTiles(c, rng, tiles, fill);
  AddRows(c, rng, 2, 8 * size_t(tiles), Fill::kRandom);
  c.variant = rng() & 1;
  c.run = [](const Kernels& k, KernelCall& c) {
    k.unpackTiles(c.Line(0), c.count, c.variant != 0, c.Row(0), c.Row(1));
  };
  return c;
}

// Bytes 0 the tiles; rows 0..3 LowRing rows; variant: chroma.
inline KernelCall MakeUnpackLowTiles(std::mt19937& rng, uint32_t tiles, Fill fill) {
  KernelCall c;
  c.count = tiles;
  AddTiles(c, rng, tiles, fill);
  AddRows(c, rng, 4, 8 * size_t(tiles), Fill::kRandom);
  c.variant = rng() & 1;
  c.run = [](const Kernels& k, KernelCall& c) {
    int16_t* const ring[4] = {c.Row(0), c.Row(1), c.Row(2), c.Row(3)};
    k.unpackLowTiles(c.Line(0), c.count, c.variant != 0, ring);
  };
  return c;
}

// Rows 0..3 low luma, low chroma, high luma, high chroma; row 4 the output.
// Variant: the low half as a LowRing row (luma and chroma in row 0) or as
// category rows of the first or second subband row, and the high half as
// either of those.
inline KernelCall MakeRebuildRow(std::mt19937& rng, uint32_t blocks, Fill fill) {
  KernelCall c;
  c.count = blocks;
  AddRows(c, rng, 4, 4 * size_t(blocks), fill);
  AddRows(c, rng, 1, 8 * size_t(blocks), Fill::kRandom);
  c.variant = rng() % 6;
  c.run = [](const Kernels& k, KernelCall& c) {
    const uint32_t low = c.variant % 3, high = c.variant / 3;
    const int16_t* lowY = c.Row(0) + (low == 2 ? 2 : 0);
    const int16_t* lowC = low == 0 ? c.Row(0) + 2 : c.Row(1) + (low == 2 ? 2 : 0);
    k.rebuildRow(lowY, lowC, c.Row(2) + 2 * high, c.Row(3) + 2 * high, c.Row(4), c.count);
  };
  return c;
}

// Rows 0..5 the inverse working rows, 6..9 the rebuilt rows.
inline KernelCall MakeInverseVertical(std::mt19937& rng, uint32_t blocks, Fill fill) {
  KernelCall c;
  c.count = blocks;
  AddRows(c, rng, 6, 8 * size_t(blocks), fill);
  AddRows(c, rng, 4, 8 * size_t(blocks), Fill::kRandom);
  c.run = [](const Kernels& k, KernelCall& c) {
    int16_t* const rows[6] = {c.Row(0), c.Row(1), c.Row(2), c.Row(3), c.Row(4), c.Row(5)};
    int16_t* const out[4] = {c.Row(6), c.Row(7), c.Row(8), c.Row(9)};
    k.inverseVertical(rows, out, c.count);
  };
  return c;
}

// Rows 0..5 the inverse working rows; bytes 0..3 luma lines, 4..7 U and 8..11
// V lines, any of them absent (U and V together).
inline KernelCall MakeOutputRows(std::mt19937& rng, uint32_t blocks, Fill fill) {
  KernelCall c;
  c.count = blocks;
  AddRows(c, rng, 6, 8 * size_t(blocks), fill);
  AddBytes(c, rng, 4, 4 * size_t(blocks), Fill::kRandom);
  AddBytes(c, rng, 8, 2 * size_t(blocks), Fill::kRandom);
  for (size_t i = 0; i < 4; ++i) {
    c.absent[i] = rng() % 5 == 0;
    c.absent[4 + i] = c.absent[8 + i] = rng() % 3 == 0;
  }
  c.run = [](const Kernels& k, KernelCall& c) {
    int16_t* const rows[6] = {c.Row(0), c.Row(1), c.Row(2), c.Row(3), c.Row(4), c.Row(5)};
    orvo::dsp::OutputLines lines{};
    for (size_t i = 0; i < 4; ++i) {
      lines.y[i] = c.Line(i);
      lines.u[i] = c.Line(4 + i);
      lines.v[i] = c.Line(8 + i);
    }
    k.outputRows(rows, lines, c.count);
  };
  return c;
}

}  // namespace kernel_cases_detail

// Every slot of the table, in its order.
inline const std::vector<SlotCase>& SlotCases() {
  namespace d = kernel_cases_detail;
  using K = orvo::dsp::Kernels;
  static const std::vector<SlotCase> cases = {
      {"convert422", false, d::MakeConvert<&K::convert422, false>},
      {"convert420", false, d::MakeConvert<&K::convert420, true>},
      {"convertGrey", false, d::MakeConvert<&K::convertGrey, false>},
      {"liftVertical", false, d::MakeLiftVertical},
      {"liftHorizontal", false, d::MakeLiftHorizontal},
      {"packTiles", true, d::MakePackTiles},
      {"packLowTiles", true, d::MakePackLowTiles},
      {"storeReducedLuma", true, d::MakeStoreReducedLuma},
      {"gradeTiles", true, d::MakeGradeTiles},
      {"unpackTiles", true, d::MakeUnpackTiles},
      {"unpackLowTiles", true, d::MakeUnpackLowTiles},
      {"rebuildRow", false, d::MakeRebuildRow},
      {"inverseVertical", false, d::MakeInverseVertical},
      {"outputRows", false, d::MakeOutputRows},
  };
  return cases;
}

}  // namespace orvo_test
