// The codec's host picture (planes at the handle's pitch) and its exchange
// with Y4M frames: loading pads every line to the pitch with its last pixel
// and the extra coded lines with the last line; storing crops to the Y4M
// size and repeats the last chroma line where the codec wrote fewer lines.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

#include "orvo/orvo.hpp"

namespace orvo::tool {

class HostPicture {
 public:
  // Planes for every picture the handle of geometry g reads or writes.
  explicit HostPicture(const Geometry& g);
  Picture View() { return Picture{y_, u_, v_}; }
  uint32_t pitch() const { return pitch_; }

  // Loads a Y4M frame of width x height (chroma cw x ch, none when cw is 0)
  // into the coded geometry, which may be larger by a line or a column.
  void Load(std::span<const uint8_t> frame, uint32_t width, uint32_t height, uint32_t cw, uint32_t ch);

  // Stores into a Y4M frame of width x height (chroma cw x ch) from a picture
  // the codec wrote with lumaLines luma and chromaLines chroma lines.
  void Store(std::span<uint8_t> frame, uint32_t width, uint32_t height, uint32_t cw, uint32_t ch,
             uint32_t lumaLines, uint32_t chromaLines) const;

 private:
  Geometry g_;
  uint32_t pitch_;
  std::vector<uint8_t> y_, u_, v_;
};

}  // namespace orvo::tool
