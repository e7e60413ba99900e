// SPDX-License-Identifier: BSD-2-Clause
// Encodes a 4:2:0 picture of odd size through the wrapper, decodes it and
// checks every sample; the header's version must be the package's.
#include <orvo/orvo.hpp>

#include <cstdio>
#include <cstring>
#include <vector>

// Compares the header's version with the package's before touching the codec, then sends one
// patterned picture through an encoder and a decoder opened on the coded frame itself. Failures
// print to stderr and return 1.
int main() {
  if (std::strcmp(orvo::kVersionString, PACKAGE_VERSION) != 0) {
    std::fprintf(stderr, "orvo.h says %s, the CMake package %s\n", orvo::kVersionString, PACKAGE_VERSION);
    return 1;
  }
  orvo::StreamDesc stream;
  stream.width = 97, stream.height = 45, stream.format = ORVO_FORMAT_420;
  const orvo::PictureSize size = stream.InputSize();
  std::vector<uint8_t> picture(size.PackedBytes()), back(size.PackedBytes()), frame(stream.FrameCapacity());
  // The pattern runs straight through the packed bytes, chroma included, and wraps at 256; byte 98
  // is 1 * 2 + 1 * 3 = 5.
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = uint8_t(i % 97 * 2 + i / 97 * 3);

  auto enc = orvo::Encoder::Open(stream);
  auto coded = enc ? enc->Encode(orvo::Picture::Packed(picture, size), frame) : enc.error();
  // An open error arrives through coded as well. A cut frame is refused because it could not
  // promise an exact picture.
  if (!coded || coded->cut != orvo::FrameCut::kNone) return std::fprintf(stderr, "encoding failed\n"), 1;
  // Leaves the decoder just the coded bytes, not the full capacity.
  frame.resize(coded->size);
  auto dec = orvo::Decoder::Open(frame);
  orvo::Picture view = orvo::Picture::Packed(back, size);
  auto decoded = dec ? dec->Decode(&view, frame) : dec.error();
  if (!decoded || back != picture) return std::fprintf(stderr, "the picture did not come back\n"), 1;
  std::printf("orvo %s: %ux%u 4:2:0 in %u bytes, every sample back\n", orvo::kVersionString, size.width,
              size.height, coded->size);
  return 0;
}
