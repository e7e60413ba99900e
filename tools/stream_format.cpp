// Y4M streams and codec streams: formats, sizes, opening headers and tags.
#include "stream_format.h"

#include <cstring>

#include "tool_error.h"

namespace orvo::tool {

uint32_t DefaultLevels(uint32_t width, uint32_t height) {
  // Beyond six levels (or a coarsest level below 16 pixels) the coarse
  // levels are too small to gain anything.
  uint32_t side = width < height ? width : height, levels = 1;
  while (levels < 6 && ((side + (1u << levels) - 1) >> levels) >= 16) ++levels;
  return levels;
}

uint32_t CodecFormatOf(const Y4mHeader& y) {
  if (y.IsMono()) return ORVO_FORMAT_GREY;
  return y.Is422() ? ORVO_FORMAT_422 : ORVO_FORMAT_420;
}

uint64_t FrameBudget(uint32_t width, uint32_t height) {
  return uint64_t(width > 32 && height > 32 ? 2 : 6) * width * height;
}

FrameHeader OpeningHeaderFor(const Y4mHeader& y, uint32_t levels) {
  bool extraLine = y.Is420() && (y.height % 2) == 1;
  uint32_t codedHeight = y.height + (extraLine ? 1 : 0);
  if (y.width > 65535 || codedHeight > 65535)
    throw ToolError(kExitBadInput, "picture of " + std::to_string(y.width) + "x" + std::to_string(y.height) +
                                       " is larger than the codec's 65535x65535");
  uint64_t budget = FrameBudget(y.width, codedHeight);
  uint64_t capacity = 52 + budget + budget / 2 + 4096;
  if (budget >= (uint64_t(1) << 31) || capacity > 0x7FFFFFFFu)
    throw ToolError(kExitBadInput, "picture of " + std::to_string(y.width) + "x" + std::to_string(y.height) +
                                       " is too large for the codec's 32-bit frame budget");
  FrameHeader h;
  std::memset(&h, 0, sizeof h);
  h.marker = ORVO_MARKER;
  h.totalSize = uint32_t(capacity);
  h.checkByte = ORVO_MIN_CHECK_BYTE;
  h.versionCode = ORVO_VERSION_CODE;
  h.flags = (levels & ORVO_FLAG_LEVELS_MASK) | CodecFormatOf(y) | (y.Interlaced() ? ORVO_FLAG_INTERLACED : 0u);
  h.width = uint16_t(y.width);
  h.height = uint16_t(codedHeight);
  StreamTags tags;
  tags.rateNum = y.rateNum, tags.rateDen = y.rateDen;
  if (y.hasAspect) tags.aspectNum = y.aspectNum, tags.aspectDen = y.aspectDen;
  tags.chroma = y.chroma;
  tags.interlace = y.interlace;
  tags.extraLine = extraLine;
  tags.colorRange = y.colorRange;
  tags.yscss = y.yscss;
  tags.Pack(h.hostBytes);
  return h;
}

StreamPicture StreamPicture::FromHeader(const FrameHeader& h) {
  StreamPicture s;
  s.header = h;
  s.tags = StreamTags::Unpack(h.hostBytes);
  s.geometry = Geometry::FromHeader(h);
  s.width = s.geometry.width - (s.tags.extraColumn && s.geometry.width > 1 ? 1 : 0);
  s.height = s.geometry.height - (s.tags.extraLine && s.geometry.height > 1 ? 1 : 0);
  return s;
}

uint32_t StreamPicture::WidthAt(uint32_t depth) const {
  uint32_t w = width;
  for (uint32_t d = geometry.EffectiveDepth(depth); d > 0; --d) w = (w + 1) / 2;
  return w;
}

uint32_t StreamPicture::HeightAt(uint32_t depth) const {
  uint32_t h = height;
  for (uint32_t d = geometry.EffectiveDepth(depth); d > 0; --d) h = (h + 1) / 2;
  return h;
}

Y4mHeader Y4mHeaderFor(const StreamPicture& s, uint32_t outputFormat, uint32_t depth) {
  Y4mHeader y;
  y.width = s.WidthAt(depth);
  y.height = s.HeightAt(depth);
  y.rateNum = s.tags.rateNum, y.rateDen = s.tags.rateDen;
  if (s.tags.aspectNum && s.tags.aspectDen) y.hasAspect = true, y.aspectNum = s.tags.aspectNum, y.aspectDen = s.tags.aspectDen;
  bool coded420 = Is420Output(s.geometry.format);
  if (IsGrey(outputFormat))
    y.chroma = Chroma::kMono;
  else if (Is420Output(outputFormat))
    y.chroma = coded420 && s.tags.chroma != Chroma::k422 && s.tags.chroma != Chroma::kMono ? s.tags.chroma
                                                                                            : Chroma::k420jpeg;
  else
    y.chroma = Chroma::k422;
  y.colorRange = s.tags.colorRange;
  y.yscss = s.tags.yscss;
  if (s.tags.interlace != Interlace::kNone)
    y.interlace = s.tags.interlace;
  else if (s.geometry.interlaced)
    y.interlace = Interlace::kTopFirst;
  return y;
}

const char* FormatName(uint32_t f) {
  if (IsGrey(f)) return "mono";
  if ((f & 0x70u) == 0x10u) return "4:2:0";
  if ((f & 0x70u) == 0x50u) return "4:2:2 (written as 4:2:0)";
  return "4:2:2";
}

}  // namespace orvo::tool
