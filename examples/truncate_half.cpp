// SPDX-License-Identifier: BSD-2-Clause
// The C++ wrapper: encodes the first picture of a Y4M file (8-bit 4:2:2, 4:2:0 or mono, any size),
// truncates the frame to 1 bit per pixel, decodes it at half size, compares that with the picture's
// 2x2 averages and writes it as a Y4M file.
//   truncate_half still.y4m half.y4m
#include <orvo/orvo.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

static int Fail(const std::string& what) {
  std::fprintf(stderr, "truncate_half: %s\n", what.c_str());
  return 1;
}

int main(int argc, char** argv) {
  if (argc != 3) return Fail("usage: truncate_half still.y4m half.y4m");
  std::ifstream in(argv[1], std::ios::binary);
  std::string header, frameLine, tag, chroma = "420";
  std::getline(in, header), std::getline(in, frameLine);
  orvo::StreamDesc stream;  // levels 0: the tool's default for the size
  for (std::istringstream tags(header); tags >> tag;) {
    if (tag[0] == 'W') stream.width = std::stoul(tag.substr(1));
    if (tag[0] == 'H') stream.height = std::stoul(tag.substr(1));
    if (tag[0] == 'C') chroma = tag.substr(1);
  }
  stream.format = chroma == "422" ? ORVO_FORMAT_422 : chroma == "mono" ? ORVO_FORMAT_GREY : ORVO_FORMAT_420;
  if (header.rfind("YUV4MPEG2 ", 0) != 0 || frameLine.rfind("FRAME", 0) != 0 || chroma.find("p1") != std::string::npos)
    return Fail(std::string(argv[1]) + ": not an 8-bit Y4M stream");
  const orvo::PictureSize size = stream.InputSize();
  std::vector<uint8_t> picture(size.PackedBytes());
  if (!in.read(reinterpret_cast<char*>(picture.data()), std::streamsize(picture.size())))
    return Fail("the picture is cut short");

  auto enc = orvo::Encoder::Open(stream);
  if (!enc) return Fail(enc.error().message);
  std::vector<uint8_t> frame(stream.FrameCapacity());
  auto coded = enc->Encode(orvo::Picture::Packed(picture, size), frame);
  if (!coded) return Fail(coded.error().message);
  const uint32_t bytes = std::max<uint32_t>(ORVO_HEADER_BYTES, uint32_t(size.LumaBytes() / 8));  // 1 bit a pixel
  auto cut = enc->Truncate(frame, bytes);
  if (!cut) return Fail(cut.error().message);

  auto dec = orvo::Decoder::Open(frame);
  if (!dec) return Fail(dec.error().message);
  const orvo::PictureSize half = dec->OutputSize(1);
  std::vector<uint8_t> out(half.PackedBytes());
  orvo::Picture view = orvo::Picture::Packed(out, half);
  auto decoded = dec->Decode(&view, frame, {.depth = 1});
  if (!decoded) return Fail(decoded.error().message);

  // Luma against the 2x2 averages of the picture (the last line and column stand alone at odd sizes).
  double squares = 0;
  for (uint32_t y = 0; y < half.height; ++y)
    for (uint32_t x = 0; x < half.width; ++x) {
      int sum = 0, n = 0;
      for (uint32_t yy = 2 * y; yy < std::min(2 * y + 2, size.height); ++yy)
        for (uint32_t xx = 2 * x; xx < std::min(2 * x + 2, size.width); ++xx) sum += picture[yy * size.width + xx], ++n;
      const double d = out[y * half.width + x] - double(sum) / n;
      squares += d * d;
    }
  const double psnr = 10 * std::log10(255.0 * 255.0 * half.LumaBytes() / std::max(squares, 1e-9));
  std::printf("%ux%u: %u bytes lossless, %u at 1 bit per pixel; %ux%u decoded, luma %.1f dB from the 2x2 averages\n",
              size.width, size.height, coded->size, *cut, half.width, half.height, psnr);

  std::ofstream y4m(argv[2], std::ios::binary);
  y4m << "YUV4MPEG2 W" << half.width << " H" << half.height << " F25:1 C" << chroma << "\nFRAME\n";
  y4m.write(reinterpret_cast<const char*>(out.data()), std::streamsize(out.size()));
  if (!y4m.flush()) return Fail(std::string("cannot write ") + argv[2]);
  return psnr >= 25 ? 0 : Fail("the half-size picture is far from the 2x2 averages");
}
