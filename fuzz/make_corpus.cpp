// SPDX-License-Identifier: BSD-2-Clause
// Writes the seed corpus of every fuzz target, made with the codec's own
// encoder, into <folder>/<target>/: make_corpus <folder>.
// The inputs follow the layouts described at the top of each target.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fuzz_common.h"

using namespace orvo_fuzz;
using Bytes = std::vector<uint8_t>;

namespace {

struct Shape {
  uint32_t width, height, levelBits, formatIndex;
  bool interlaced;
  uint8_t pitchByte, cpuLevel;
};

const Shape kShapes[] = {
    {16, 16, 3, 0, false, 0, 0}, {33, 17, 2, 1, true, 0, 1}, {48, 40, 5, 3, false, 5, 2},
    {8, 8, 1, 2, false, 0, 0},   {40, 40, 4, 1, false, 9, 1}, {48, 24, 7, 0, true, 0, 2},
};

Bytes Prefix(const Shape& s, uint32_t maxSide = kDecodeSide) {
  return {uint8_t((s.width < maxSide ? s.width : maxSide) - 1), uint8_t((s.height < maxSide ? s.height : maxSide) - 1),
          uint8_t(s.levelBits | (s.interlaced ? 8u : 0u) | s.formatIndex << 4), s.pitchByte, s.cpuLevel};
}

Geometry GeometryOf(const Shape& s) {
  Bytes p = Prefix(s);
  ByteReader in(p.data(), p.size());
  return Geometry::Read(in, 7, kDecodeSide);
}

// Encodes `count` frames (intra, then inter of frameKind 0) of the shape.
std::vector<Bytes> EncodeFrames(const Shape& s, uint32_t count, uint32_t rate) {
  Geometry g = GeometryOf(s);
  uint32_t capacity = 52 + 8 * g.width * g.height + 64;
  FrameHeader open = g.OpeningHeader(capacity);
  OrvoCodec* enc = DLL_OrvoCodecOpen(&open, g.pitchArg);
  std::vector<Bytes> frames;
  if (!enc) return frames;
  HostPicture pic(g.width, g.height, g.format, g.Pitch(), g.interlaced, true);
  for (uint32_t i = 0; i < count; ++i) {
    FillPicture(pic, i == 0 ? 0 : 3, i);
    Bytes f(capacity, 0);
    std::memcpy(f.data(), &open, 36);
    uint32_t kind = i == 0 ? ORVO_KIND_INTRA : ORVO_KIND_INTER;
    StoreLE32(f.data() + 24, open.flags | kind << ORVO_FLAG_KIND_SHIFT);
    EncodeParams ep;
    DLL_OrvoSetEncDefault(&ep);
    ep.rateDivisor = rate;
    PictureDesc d = pic.Desc();
    int32_t n = DLL_OrvoCodecEncode(enc, &d, f.data(), &ep);
    if (n < 52) n = 52;
    f.resize(size_t(n));
    frames.push_back(f);
  }
  DLL_OrvoCodecClose(enc);
  return frames;
}

void Append(Bytes& to, const Bytes& from) { to.insert(to.end(), from.begin(), from.end()); }

void Write(const std::filesystem::path& folder, const std::string& name, const Bytes& bytes) {
  std::filesystem::create_directories(folder);
  std::ofstream(folder / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                         std::streamsize(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_corpus <folder>\n");
    return 2;
  }
  std::filesystem::path root(argv[1]);
  int index = 0;
  for (const Shape& s : kShapes) {
    std::string id = std::to_string(index++);
    std::vector<Bytes> frames = EncodeFrames(s, 3, index % 3 == 0 ? 4 : 1);

    // decode: the valid frame's picture mode and rate, then the stream's
    // frames, one of them at reduced depth through DecodeEx, one cut short.
    Bytes dec = Prefix(s);
    dec.push_back(0);
    dec.push_back(1);
    for (size_t i = 0; i < frames.size(); ++i) {
      dec.push_back(uint8_t(i == 1 ? 0x41 : 0x00));
      dec.push_back(uint8_t(i == 1 ? 0x10 : 0x00));
      dec.push_back(1);  // keep the encoder's checksum
      Append(dec, frames[i]);
    }
    if (!frames.empty() && frames[0].size() > 60) {
      Bytes cut(frames[0].begin(), frames[0].begin() + 60);
      StoreLE32(cut.data() + 4, 60);
      dec.push_back(0);
      dec.push_back(0);
      dec.push_back(0);  // recompute the checksum of the cut frame
      Append(dec, cut);
    }
    Write(root / "decode", "stream" + id, dec);

    // transcode: the 4:2:2 and 4:2:0 shapes, dropping one level.
    if (s.formatIndex < 3) {
      Bytes ds = Prefix(s);
      ds.push_back(1);
      for (const Bytes& f : frames) {
        ds.push_back(0);
        ds.push_back(0);
        ds.push_back(1);
        Append(ds, f);
      }
      Write(root / "transcode", "stream" + id, ds);
    }

    // frame_functions: a coded frame, cut to a few sizes.
    if (!frames.empty()) {
      Bytes ff = {0x0C, 0, 4, 0, 0, 0};  // new size 52 + 4
      Append(ff, frames[0]);
      Write(root / "frame_functions", "frame" + id, ff);
      ff[0] = 0x01;  // totalSize below the header
      ff[1] = 40;
      Write(root / "frame_functions", "small" + id, ff);
    }

    // encode: the shape with an intra frame, two inter frames and one intra
    // frame in a capacity of 52 bytes.
    Bytes en = Prefix(s, kEncodeSide);
    en.push_back(uint8_t(index % 3 == 0 ? 8 : 0));
    en.push_back(255);
    auto addFrame = [&](uint8_t b0, uint16_t cap, uint8_t shift, uint8_t seed) {
      en.push_back(b0);
      en.push_back(uint8_t(cap));
      en.push_back(uint8_t(cap >> 8));
      en.push_back(shift);
      en.push_back(seed);
    };
    addFrame(0x01, 0xFFFF, 5, 1);
    addFrame(0xE0, 0xFFFF, 5, 2);
    addFrame(0x60 | 0x10, 0xFFFF, 2, 3);
    addFrame(0x21, 0, 5, 4);
    Write(root / "encode", "stream" + id, en);

    // frame_source: the frames back to back in reads of 7 bytes, payloads
    // checked; then with a damaged payload byte, bytes that hold no frame
    // between two frames, and the last frame cut.
    if (!frames.empty()) {
      Bytes st = {7, 1}, whole;
      for (const Bytes& f : frames) Append(whole, f);
      Append(st, whole);
      Write(root / "frame_source", "stream" + id, st);
      Bytes damaged = st;
      damaged[2 + frames[0].size() / 2] ^= 0x21;
      Write(root / "frame_source", "damaged" + id, damaged);
      Bytes gap = {0, 0};
      Append(gap, frames[0]);
      Append(gap, {0xFF, 0xFF, 0xFF, 0xFF, 0x24, 0x71, 1, 2, 3});
      for (size_t i = 1; i < frames.size(); ++i) Append(gap, frames[i]);
      Write(root / "frame_source", "gap" + id, gap);
      Bytes cut(st.begin(), st.end() - std::ptrdiff_t(frames.back().size() / 2));
      Write(root / "frame_source", "cut" + id, cut);
    }

    // open: the shape's opening header with each function.
    Geometry g = GeometryOf(s);
    FrameHeader h = g.OpeningHeader(4096);
    Bytes op(reinterpret_cast<uint8_t*>(&h), reinterpret_cast<uint8_t*>(&h) + 52);
    Append(op, {0, 0, 0, 0, 1, 0, 0, 0, uint8_t(index % 4)});
    Write(root / "open", "header" + id, op);
  }
  // The container target's seeds are files in fuzz/corpus/container (made by
  // the tool); its folder of generated seeds stays empty.
  std::filesystem::create_directories(root / "container");
  return 0;
}
