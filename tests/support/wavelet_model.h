// SPDX-License-Identifier: BSD-2-Clause
// A whole-picture model of the forward transform and the trit-plane packing,
// written independently of the streaming encoder, for decoder tests.
//
// Each level's input is a sequence of rows extended by whole-sample symmetry
// at a length N: the picture height for the finest level, the level's height
// rounded up to a multiple of 4 for every coarser level (the rows between
// the height and N are the finer level's LL rows computed from its own
// extension). Rows are lifted vertically first, then each component of a
// row horizontally at its padded length (4n luma, 2n per chroma component,
// n = 2 * ceil(w / 8)). All arithmetic wraps at 16 bits.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "support/test_frames.h"

namespace orvo_test {

struct ModelRow {
  std::vector<int16_t> y, u, v;  // 4n luma, 2n U, 2n V
};

inline int16_t W16(int x) { return int16_t(uint16_t(x)); }

// Whole-sample symmetric extension of position p over a length n >= 1.
inline int64_t Mirror(int64_t p, int64_t n) {
  if (n == 1) return 0;
  const int64_t period = 2 * (n - 1);
  p %= period;
  if (p < 0) p += period;
  return p < n ? p : period - p;
}

// Forward 1-D lifting of x (even length m) into low s and high d.
inline void ForwardLift(const std::vector<int16_t>& x, std::vector<int16_t>& s, std::vector<int16_t>& d) {
  const int64_t m = int64_t(x.size());
  const int64_t half = m / 2;
  s.assign(size_t(half), 0);
  d.assign(size_t(half), 0);
  auto at = [&](int64_t i) { return x[size_t(Mirror(i, m))]; };
  auto dAt = [&](int64_t j) { return W16(at(2 * j + 1) - W16(W16(at(2 * j) + at(2 * j + 2)) >> 1)); };
  for (int64_t j = 0; j < half; ++j) {
    d[size_t(j)] = dAt(j);
    s[size_t(j)] = W16(at(2 * j) + (W16(W16(dAt(j - 1) + dAt(j)) + 2) >> 2));
  }
}

// Trit code of x (|x| <= 3280): trit t in bits 2t, 2t+1; 01 = +1, 10 = -1.
inline uint16_t TritCode(int x) {
  uint16_t code = 0;
  for (int t = 0; t < 8 && x != 0; ++t) {
    int r = ((x % 3) + 3) % 3;
    if (r == 2) r = -1;
    if (r == 1) code |= uint16_t(1u << (2 * t));
    if (r == -1) code |= uint16_t(2u << (2 * t));
    x = (x - r) / 3;
  }
  return code;
}

struct ModelLevel {
  uint32_t width = 0, height = 0, blocks = 0;
  // Subband rows 0 .. rows-1 (at least 4 * ceil(h / 8)), each as a ModelRow
  // of half length per component: ll, hl (vertical low row), lh, hh.
  std::vector<ModelRow> ll, hl, lh, hh;
};

struct WaveletModel {
  std::vector<ModelLevel> levels;  // finest first
  bool coarseLimit = true;         // coded coefficient magnitude stays <= 3280 (1093 shifted)

  // in: rows of the finest level in position order, each 4n / 2n / 2n wide.
  // finestChromaLowOnly: 4:2:0 input (chroma not lifted vertically, taken
  // from chromaRows directly as the low rows; high rows 0).
  void Build(std::vector<ModelRow> in, uint32_t width, uint32_t height, uint32_t count, bool chroma420,
             const std::vector<ModelRow>& chromaRows) {
    levels.clear();
    uint32_t w = width, h = height;
    for (uint32_t l = 0; l < count; ++l) {
      ModelLevel lv;
      lv.width = w;
      lv.height = h;
      lv.blocks = 2 * ((w + 7) / 8);
      const uint32_t n = lv.blocks;
      const bool finest = l == 0;
      const int64_t N = finest ? h : ((h + 3) & ~3u);
      const uint32_t hc = (h + 1) / 2;
      const uint32_t nextN = l + 1 < count ? ((hc + 3) & ~3u) : 0;
      const uint32_t rows = std::max<uint32_t>(4 * ((h + 7) / 8), nextN);
      auto x = [&](int64_t p) -> const ModelRow& { return in[size_t(Mirror(p, N))]; };
      // Vertical lifting, one component at a time.
      std::vector<ModelRow> vl(rows), vh(rows);
      auto lift = [&](auto member, size_t len, bool lowOnly) {
        auto dAt = [&](int64_t j, size_t i) {
          return W16((x(2 * j + 1).*member)[i] - W16(W16((x(2 * j).*member)[i] + (x(2 * j + 2).*member)[i]) >> 1));
        };
        for (uint32_t j = 0; j < rows; ++j) {
          (vl[j].*member).assign(len, 0);
          (vh[j].*member).assign(len, 0);
          if (lowOnly) continue;
          for (size_t i = 0; i < len; ++i) {
            (vh[j].*member)[i] = dAt(j, i);
            (vl[j].*member)[i] = W16((x(2 * j).*member)[i] + (W16(W16(dAt(int64_t(j) - 1, i) + dAt(j, i)) + 2) >> 2));
          }
        }
      };
      lift(&ModelRow::y, 4 * n, false);
      const bool direct = finest && chroma420;
      lift(&ModelRow::u, 2 * n, direct);
      lift(&ModelRow::v, 2 * n, direct);
      if (direct)
        for (uint32_t j = 0; j < rows; ++j) {
          const ModelRow& c = chromaRows[size_t(std::min<int64_t>(j, int64_t(chromaRows.size()) - 1))];
          vl[j].u = c.u;
          vl[j].v = c.v;
        }
      // Horizontal lifting.
      lv.ll.resize(rows);
      lv.hl.resize(rows);
      lv.lh.resize(rows);
      lv.hh.resize(rows);
      for (uint32_t j = 0; j < rows; ++j) {
        ForwardLift(vl[j].y, lv.ll[j].y, lv.hl[j].y);
        ForwardLift(vl[j].u, lv.ll[j].u, lv.hl[j].u);
        ForwardLift(vl[j].v, lv.ll[j].v, lv.hl[j].v);
        ForwardLift(vh[j].y, lv.lh[j].y, lv.hh[j].y);
        ForwardLift(vh[j].u, lv.lh[j].u, lv.hh[j].u);
        ForwardLift(vh[j].v, lv.lh[j].v, lv.hh[j].v);
      }
      // The coarser level's input: LL rows, padded with zero columns.
      const uint32_t wc = (w + 1) / 2;
      const uint32_t nc = 2 * ((wc + 7) / 8);
      std::vector<ModelRow> coarser(nextN);
      for (uint32_t j = 0; j < nextN; ++j) {
        coarser[j].y.assign(4 * nc, 0);
        coarser[j].u.assign(2 * nc, 0);
        coarser[j].v.assign(2 * nc, 0);
        std::copy(lv.ll[j].y.begin(), lv.ll[j].y.end(), coarser[j].y.begin());
        std::copy(lv.ll[j].u.begin(), lv.ll[j].u.end(), coarser[j].u.begin());
        std::copy(lv.ll[j].v.begin(), lv.ll[j].v.end(), coarser[j].v.begin());
      }
      levels.push_back(std::move(lv));
      in = std::move(coarser);
      w = wc;
      h = hc;
    }
  }

  // Packs every level into a coefficient plane laid out by the codec's
  // plan. detail(l, band) / low(category) give the area addresses; shift
  // lifts the finest level one trit plane (chains of two or more levels).
  template <class DetailArea, class LowArea>
  void Pack(DetailArea detail, LowArea low, bool shift) {
    const size_t count = levels.size();
    for (size_t l = 0; l < count; ++l) {
      const ModelLevel& lv = levels[l];
      const bool lift = shift && l == 0 && count >= 2;
      const uint32_t groups = (lv.height + 7) / 8;
      const uint32_t n = lv.blocks;
      const std::vector<ModelRow>* bands[3] = {&lv.hl, &lv.lh, &lv.hh};
      for (uint32_t b = 0; b < 3; ++b) {
        PackArea(detail(l, b), *bands[b], &ModelRow::y, groups, n, lift, true);
        PackArea(detail(l, b + 3), *bands[b], nullptr, groups, n, lift, false);
      }
      if (l + 1 == count) {
        PackArea(low(0), lv.ll, &ModelRow::y, groups, n, false, true);
        PackArea(low(1), lv.ll, nullptr, groups, n, false, false);
      }
    }
  }

  void PackArea(uint8_t* area, const std::vector<ModelRow>& rows, std::vector<int16_t> ModelRow::*luma,
                uint32_t groups, uint32_t n, bool lift, bool isLuma) {
    const int limit = lift ? 1093 : 3280;
    for (uint32_t k = 0; k < groups; ++k)
      for (uint32_t t = 0; t < n / 2; ++t) {
        uint8_t* tile = area + 16 * size_t(n) * k + 32 * size_t(t);
        for (uint32_t half = 0; half < 2; ++half) {
          const uint32_t r = 4 * k + 2 * half;
          int vals[8];
          if (isLuma) {
            const auto& a = rows[r].*luma;
            const auto& b = rows[r + 1].*luma;
            const uint32_t c = 4 * t;
            int tmp[8] = {a[c], a[c + 1], b[c], b[c + 1], a[c + 2], a[c + 3], b[c + 2], b[c + 3]};
            std::memcpy(vals, tmp, sizeof tmp);
          } else {
            const ModelRow& a = rows[r];
            const ModelRow& b = rows[r + 1];
            const uint32_t c = 2 * t;
            int tmp[8] = {a.u[c], a.v[c], b.u[c], b.v[c], a.u[c + 1], a.v[c + 1], b.u[c + 1], b.v[c + 1]};
            std::memcpy(vals, tmp, sizeof tmp);
          }
          for (int lane = 0; lane < 8; ++lane) {
            if (vals[lane] > limit || vals[lane] < -limit) coarseLimit = false;
            uint16_t code = TritCode(vals[lane]);
            if (lift) code = uint16_t(code << 2);
            for (int p = 0; p < 8; ++p) {
              const uint32_t trit = (code >> (2 * p)) & 3u;
              uint8_t* word = tile + 4 * p + 2 * half;
              uint16_t wv = uint16_t(word[0] | word[1] << 8);
              wv = uint16_t(wv | trit << (2 * lane));
              word[0] = uint8_t(wv);
              word[1] = uint8_t(wv >> 8);
            }
          }
        }
      }
  }
};

// Rows of a host picture in the finest level's position order, as the
// encoder reads them: 8 * ceil(w / 8) luma bytes and 4 * ceil(w / 8) bytes per
// chroma plane of each line, minus 128. chroma: the 4:2:0 chroma positions
// (h / 2 of them) for 0x10, else empty. Grey formats give zero chroma.
inline std::vector<ModelRow> PictureRows(HostPicture& p, std::vector<ModelRow>* chroma) {
  const uint32_t n = 2 * ((p.width + 7) / 8);
  const bool grey = (p.format & 0x20u) != 0;
  const bool is420 = !grey && (p.format & 0x70u) == 0x10u;
  auto lineOf = [&](uint32_t pos, uint32_t count) {
    if (!p.interlaced) return pos;
    const uint32_t first = (count + 1) / 2;
    return pos < first ? 2 * pos : 2 * (pos - first) + 1;
  };
  std::vector<ModelRow> rows(p.height);
  for (uint32_t r = 0; r < p.height; ++r) {
    const uint32_t line = lineOf(r, p.height);
    rows[r].y.resize(4 * n);
    rows[r].u.assign(2 * n, 0);
    rows[r].v.assign(2 * n, 0);
    for (uint32_t x = 0; x < 4 * n; ++x) rows[r].y[x] = int16_t(p.y[p.LumaLine(line) + x] - 128);
    if (!grey && !is420)
      for (uint32_t x = 0; x < 2 * n; ++x) {
        rows[r].u[x] = int16_t(p.u[p.ChromaLine(line) + x] - 128);
        rows[r].v[x] = int16_t(p.v[p.ChromaLine(line) + x] - 128);
      }
  }
  if (chroma) {
    chroma->clear();
    if (is420) {
      const uint32_t hc = p.height / 2;
      chroma->resize(hc);
      for (uint32_t i = 0; i < hc; ++i) {
        const uint32_t line = lineOf(i, hc);
        (*chroma)[i].u.resize(2 * n);
        (*chroma)[i].v.resize(2 * n);
        for (uint32_t x = 0; x < 2 * n; ++x) {
          (*chroma)[i].u[x] = int16_t(p.u[p.ChromaLine(line) + x] - 128);
          (*chroma)[i].v[x] = int16_t(p.v[p.ChromaLine(line) + x] - 128);
        }
      }
    }
  }
  return rows;
}

}  // namespace orvo_test
