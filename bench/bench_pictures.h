// SPDX-License-Identifier: BSD-2-Clause
// Pictures of the benchmarks: a textured picture made here, or the first
// frame of a Y4M file the user names (ORVO_BENCH_Y4M), so that the coding
// stages can be timed on real pictures.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "orvo/orvo.h"
#include "support/test_frames.h"

namespace orvo_test {

// Texture: smooth shading, fine stripes and a little noise, like a photo.
inline void FillTexture(HostPicture& p, uint32_t frame) {
  uint32_t seed = 12345 + frame;
  auto noise = [&] {
    seed = seed * 1103515245u + 12345u;
    return int((seed >> 16) & 7) - 3;
  };
  for (uint32_t l = 0; l < p.height; ++l)
    for (uint32_t x = 0; x < p.width; ++x) {
      double v = 128 + 60 * std::sin((x + 2 * frame) * 0.013) * std::cos(l * 0.017) + 20 * std::sin(x * 0.9 + l * 0.3);
      p.Y(x, l) = uint8_t(std::clamp(int(v) + noise(), 0, 255));
    }
  for (uint32_t l = 0; l < p.ChromaHeight(); ++l)
    for (uint32_t x = 0; x < p.ChromaWidth(); ++x) {
      p.U(x, l) = uint8_t(128 + 30 * std::sin(x * 0.01 + l * 0.02));
      p.V(x, l) = uint8_t(128 + 30 * std::cos(x * 0.015 - l * 0.01));
    }
}

// The first frame of an 8-bit progressive Y4M file in 4:2:2 (C422), 4:2:0
// (C420 and its sitings, or no C tag) or mono (Cmono) of even height; none
// for anything else.
inline std::optional<HostPicture> ReadY4mFirstFrame(const char* path) {
  FILE* file = std::fopen(path, "rb");
  if (!file) return std::nullopt;
  char line[512];
  std::optional<HostPicture> result;
  if (std::fgets(line, sizeof line, file) && std::strncmp(line, "YUV4MPEG2 ", 10) == 0) {
    uint32_t w = 0, h = 0, format = ORVO_FORMAT_420;
    bool ok = true;
    for (char* tag = std::strtok(line + 10, " \n"); tag; tag = std::strtok(nullptr, " \n")) {
      const std::string t(tag);
      if (t[0] == 'W') w = uint32_t(std::atoi(tag + 1));
      if (t[0] == 'H') h = uint32_t(std::atoi(tag + 1));
      if (t[0] == 'I' && t != "Ip") ok = false;
      if (t[0] == 'C')
        format = t == "C422" ? ORVO_FORMAT_422 : t == "Cmono" ? ORVO_FORMAT_GREY : t.rfind("C420", 0) == 0 ? ORVO_FORMAT_420 : 0xFFu;
    }
    char frameLine[64];
    ok = ok && format != 0xFFu && w > 0 && h > 0 && h % 2 == 0 && std::fgets(frameLine, sizeof frameLine, file) &&
         std::strncmp(frameLine, "FRAME", 5) == 0;
    if (ok) {
      HostPicture p(w, h, format);
      for (uint32_t l = 0; l < h && ok; ++l) ok = std::fread(&p.Y(0, l), 1, w, file) == w;
      const uint32_t cw = p.ChromaWidth();
      for (uint32_t l = 0; l < p.ChromaHeight() && ok; ++l) ok = std::fread(&p.U(0, l), 1, cw, file) == cw;
      for (uint32_t l = 0; l < p.ChromaHeight() && ok; ++l) ok = std::fread(&p.V(0, l), 1, cw, file) == cw;
      if (ok) {
        p.ReplicateEdges();
        result = std::move(p);
      }
    }
  }
  std::fclose(file);
  return result;
}

// The tool's default level count: the most, up to 6, that keep the coarsest
// level at least 16 pixels in both directions (orvo.hpp's DefaultLevels,
// which cannot be included beside the library's own names).
inline uint32_t ToolLevels(uint32_t width, uint32_t height) {
  const uint32_t side = std::min(width, height);
  uint32_t levels = 1;
  while (levels < 6 && ((side + (1u << levels) - 1) >> levels) >= 16) ++levels;
  return levels;
}

struct BenchPicture {
  HostPicture pic;
  uint32_t levels;
  std::string name;  // the file's name, or "texture"
};

// The picture ORVO_BENCH_Y4M names, else the 1920x1080 4:2:2 texture; the
// levels are the tool's default for the size.
inline BenchPicture LoadBenchPicture() {
  if (const char* path = std::getenv("ORVO_BENCH_Y4M")) {
    if (std::optional<HostPicture> p = ReadY4mFirstFrame(path)) {
      const std::string full(path);
      const uint32_t levels = ToolLevels(p->width, p->height);
      return BenchPicture{std::move(*p), levels, full.substr(full.find_last_of('/') + 1)};
    }
    std::fprintf(stderr, "ORVO_BENCH_Y4M: %s is no 8-bit progressive Y4M file; using the texture\n", path);
  }
  HostPicture p(1920, 1080, ORVO_FORMAT_422);
  FillTexture(p, 0);
  return BenchPicture{std::move(p), ToolLevels(1920, 1080), "texture"};
}

}  // namespace orvo_test
