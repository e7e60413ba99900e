// Host picture buffers and their exchange with Y4M frames.
#include "host_picture.h"

#include <algorithm>
#include <cstring>

namespace orvo::tool {
namespace {

// Copies lines of `columns` bytes into lines of `pitch` bytes, padding each
// line with its last byte and the lines past `lines` with the last line.
void PadPlane(const uint8_t* src, uint32_t columns, uint32_t lines, uint8_t* dst, size_t pitch, uint32_t codedLines) {
  for (uint32_t l = 0; l < codedLines; ++l) {
    const uint8_t* s = src + size_t(std::min(l, lines - 1)) * columns;
    uint8_t* d = dst + l * pitch;
    std::memcpy(d, s, columns);
    std::memset(d + columns, s[columns - 1], pitch - columns);
  }
}

void CropPlane(const uint8_t* src, size_t pitch, uint32_t available, uint8_t* dst, uint32_t columns, uint32_t lines) {
  for (uint32_t l = 0; l < lines; ++l)
    std::memcpy(dst + size_t(l) * columns, src + size_t(std::min(l, available - 1)) * pitch, columns);
}

}  // namespace

HostPicture::HostPicture(const Geometry& g) : g_(g), pitch_(g.pitch) {
  // Whole lines at the pitch (one more than needed, for the extension of a
  // picture carried with an extra line), chroma at half the pitch.
  y_.assign(size_t(pitch_) * (g.height + 1), 0);
  u_.assign(size_t(pitch_ / 2) * (g.height + 1), 128);
  v_.assign(u_.size(), 128);
}

void HostPicture::Load(std::span<const uint8_t> frame, uint32_t width, uint32_t height, uint32_t cw, uint32_t ch) {
  PadPlane(frame.data(), width, height, y_.data(), pitch_, g_.height);
  if (cw == 0) return;
  uint32_t codedChroma = Geometry::ChromaLines(g_.format, g_.height);
  size_t chroma = size_t(cw) * ch;
  const uint8_t* u = frame.data() + size_t(width) * height;
  PadPlane(u, cw, ch, u_.data(), pitch_ / 2, codedChroma);
  PadPlane(u + chroma, cw, ch, v_.data(), pitch_ / 2, codedChroma);
}

void HostPicture::Store(std::span<uint8_t> frame, uint32_t width, uint32_t height, uint32_t cw, uint32_t ch,
                        uint32_t lumaLines, uint32_t chromaLines) const {
  CropPlane(y_.data(), pitch_, lumaLines, frame.data(), width, height);
  if (cw == 0) return;
  uint8_t* u = frame.data() + size_t(width) * height;
  size_t chroma = size_t(cw) * ch;
  if (chromaLines == 0) {  // no chroma written: grey
    std::memset(u, 128, 2 * chroma);
    return;
  }
  CropPlane(u_.data(), pitch_ / 2, chromaLines, u, cw, ch);
  CropPlane(v_.data(), pitch_ / 2, chromaLines, u + chroma, cw, ch);
}

}  // namespace orvo::tool
