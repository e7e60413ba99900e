// SPDX-License-Identifier: BSD-2-Clause
// Y4M streams and codec streams: formats, opening headers, planes and tags.
#include "stream_format.h"

#include "tool_error.h"

namespace orvo::tool {

// Converts between Y4M headers and codec headers. For encoding, OpeningHeaderFor() gathers size,
// format and tags in a StreamDesc, which builds the header or gives the error that is thrown. For
// decoding, StreamPicture::FromHeader() derives description and geometry from a frame header, and
// Y4mHeaderFor() combines them with the chosen depth and output format.
uint32_t CodecFormatOf(const Y4mHeader& y) {
  if (y.IsMono()) return ORVO_FORMAT_GREY;
  return y.Is422() ? ORVO_FORMAT_422 : ORVO_FORMAT_420;
}

FrameHeader OpeningHeaderFor(const Y4mHeader& y, uint32_t levels) {
  StreamDesc s;
  s.width = y.width, s.height = y.height;
  s.format = CodecFormatOf(y);
  s.interlaced = y.Interlaced();
  s.levels = levels;
  s.tags.rateNum = y.rateNum, s.tags.rateDen = y.rateDen;
  // An aspect of 0:0 would look like no aspect at all by its numbers, so unknownAspect records
  // that one was given; Y4mHeaderFor() tests the flag to write it back.
  if (y.hasAspect) s.tags.aspectNum = y.aspectNum, s.tags.aspectDen = y.aspectDen, s.tags.unknownAspect = !y.aspectNum;
  s.tags.chroma = y.chroma;
  s.tags.interlace = y.interlace;
  s.tags.colorRange = y.colorRange;
  s.tags.yscss = y.yscss;
  Result<FrameHeader> h = s.OpeningHeader();
  if (!h) throw ToolError(kExitBadInput, h.error().message);
  return *h;
}

Picture Y4mPicture(std::vector<uint8_t>& frame, const Y4mHeader& y) {
  return Picture::Packed(frame, PictureSize{y.width, y.height, y.ChromaWidth(), y.ChromaHeight()});
}

StreamPicture StreamPicture::FromHeader(const FrameHeader& h) {
  return StreamPicture{h, StreamDesc::FromHeader(h), Geometry::FromHeader(h)};
}

Y4mHeader Y4mHeaderFor(const StreamPicture& s, uint32_t outputFormat, uint32_t depth) {
  const StreamTags& tags = s.stream.tags;
  Y4mHeader y;
  y.width = s.stream.WidthAt(depth);
  y.height = s.stream.HeightAt(depth);
  y.rateNum = tags.rateNum, y.rateDen = tags.rateDen;
  if (tags.aspectDen || tags.unknownAspect) y.hasAspect = true, y.aspectNum = tags.aspectNum, y.aspectDen = tags.aspectDen;
  // The stream's own chroma tag survives into 4:2:0 output only if the coded format passes the
  // same test and the tag is neither 4:2:2 nor mono; otherwise k420jpeg is written.
  bool coded420 = Is420Output(s.geometry.format);
  if (IsGrey(outputFormat))
    y.chroma = Chroma::kMono;
  else if (Is420Output(outputFormat))
    y.chroma = coded420 && tags.chroma != Chroma::k422 && tags.chroma != Chroma::kMono ? tags.chroma : Chroma::k420jpeg;
  else
    y.chroma = Chroma::k422;
  y.colorRange = tags.colorRange;
  y.yscss = tags.yscss;
  // The tag wins over the geometry, which tells that the picture is interlaced but gives no field
  // order here, hence the top-first fallback.
  if (tags.interlace != Interlace::kNone)
    y.interlace = tags.interlace;
  else if (s.geometry.interlaced)
    y.interlace = Interlace::kTopFirst;
  return y;
}

const char* FormatName(uint32_t f) {
  if (IsGrey(f)) return "mono";
  // The mask keeps bits 4 to 6, so the low four bits do not affect the name.
  if ((f & 0x70u) == 0x10u) return "4:2:0";
  if ((f & 0x70u) == 0x50u) return "4:2:2 (written as 4:2:0)";
  return "4:2:2";
}

}  // namespace orvo::tool
