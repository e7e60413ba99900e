// SPDX-License-Identifier: BSD-2-Clause
// The output level's rebuilt rows into the host picture. Only rows 0 .. h-1
// of the output level reach the host, so no line outside the picture is ever
// written. Interlaced rows are numbered field by field: the first ceil(h / 2)
// rows are the even lines, the rest the odd lines.
#include "decoder/inverse_transform.h"
#include "format/picture_lines.h"

namespace orvo {

void InverseTransform::WriteHost(const Level& l, int16_t* const* rows) {
  const PictureLines at(c_.pitch, c_.interlaced);
  const int64_t h = l.height;
  const int64_t first = 4 * int64_t(l.rowCounter) - 2;
  dsp::OutputLines lines{};
  for (int i = 0; i < 4; ++i) {
    const int64_t r = first + i;
    if (r < 0 || r >= h) continue;
    lines.y[i] = planes_[0] + at.Luma(FieldOrderLine(uint32_t(r), uint32_t(h), c_.interlaced));
    int64_t chromaLine = -1;
    if (layout_ == PictureLayout::kPlanar422) {
      chromaLine = FieldOrderLine(uint32_t(r), uint32_t(h), c_.interlaced);
    } else if (layout_ == PictureLayout::kPlanar420 && (r & 1) == 0 && r / 2 < h / 2) {
      // Row 2i carries chroma position i of h / 2 chroma lines.
      chromaLine = FieldOrderLine(uint32_t(r / 2), uint32_t(h / 2), c_.interlaced);
    }
    if (chromaLine >= 0) {
      lines.u[i] = planes_[1] + at.Chroma(uint32_t(chromaLine));
      lines.v[i] = planes_[2] + at.Chroma(uint32_t(chromaLine));
    }
  }
  kernels_.outputRows(rows, lines, l.Blocks());
}

}  // namespace orvo
