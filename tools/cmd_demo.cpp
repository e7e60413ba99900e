// SPDX-License-Identifier: BSD-2-Clause
// orvo demo: a round trip of content the program makes itself. A 640x480
// 4:2:0 scene (a lit gradient, a checker wall, a ball and a bar that move) is
// coded as one intra frame and inter frames against it, decoded and
// compared; then every frame is cut to half its bytes and decoded again.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "commands.h"
#include "orvo/orvo.hpp"
#include "stream_format.h"
#include "tool_error.h"
#include "y4m.h"

namespace orvo::tool {
namespace {

constexpr uint32_t kWidth = 640, kHeight = 480, kFrames = 6;

// Frame t of the scene in Y4M layout (Y, then U and V at half size).
std::vector<uint8_t> SceneFrame(const Y4mHeader& y, uint32_t t) {
  std::vector<uint8_t> f(y.FrameBytes());
  uint32_t w = y.width, h = y.height, cw = y.ChromaWidth(), ch = y.ChromaHeight();
  double bx = 120 + 40.0 * t, by = 200 + 12.0 * t, r = 60;  // the ball
  uint32_t barX = 420 - 16 * t;                              // the bar
  uint8_t* Y = f.data();
  for (uint32_t j = 0; j < h; ++j)
    for (uint32_t i = 0; i < w; ++i) {
      double v = 40 + 0.2 * i + 0.12 * j;                   // lit gradient
      if (j > 300) v = ((i / 20 + j / 20) % 2) ? 70 : 150;  // checker floor
      double dx = i - bx, dy = j - by, d2 = dx * dx + dy * dy;
      if (d2 < r * r) v = 235 - 90 * d2 / (r * r);           // shaded ball
      if (i >= barX && i < barX + 24 && j >= 60 && j < 420) v = 20;
      v += ((i * 7 + j * 13) % 5);                           // a little texture
      Y[size_t(j) * w + i] = uint8_t(std::lround(std::fmin(255.0, std::fmax(0.0, v))));
    }
  uint8_t* U = Y + size_t(w) * h;
  uint8_t* V = U + size_t(cw) * ch;
  for (uint32_t j = 0; j < ch; ++j)
    for (uint32_t i = 0; i < cw; ++i) {
      double dx = 2.0 * i - bx, dy = 2.0 * j - by;
      bool ball = dx * dx + dy * dy < r * r;
      U[size_t(j) * cw + i] = uint8_t(ball ? 90 : 128 + (i * 40) / cw);
      V[size_t(j) * cw + i] = uint8_t(ball ? 200 : 140 - (j * 30) / ch);
    }
  return f;
}

double Psnr(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
  double sum = 0;
  for (size_t i = 0; i < a.size(); ++i) {
    double d = double(a[i]) - double(b[i]);
    sum += d * d;
  }
  if (sum == 0) return INFINITY;
  return 10 * std::log10(255.0 * 255.0 * double(a.size()) / sum);
}

double Milliseconds(std::chrono::steady_clock::duration d) {
  return std::chrono::duration<double, std::milli>(d).count();
}

}  // namespace

int RunDemo() {
  using Clock = std::chrono::steady_clock;
  Y4mHeader y;
  y.width = kWidth, y.height = kHeight, y.rateNum = 25, y.rateDen = 1, y.chroma = Chroma::k420jpeg;
  FrameHeader opening = OpeningHeaderFor(y, 0);
  Result<Encoder> enc = Encoder::Open(opening);
  Result<Decoder> dec = Decoder::Open(opening);
  if (!enc || !dec) throw ToolError(kExitDecode, "demo: cannot open the codec: " + (enc ? dec.error() : enc.error()).message);

  std::vector<std::vector<uint8_t>> source, stream;
  for (uint32_t t = 0; t < kFrames; ++t) source.push_back(SceneFrame(y, t));
  std::printf("orvo demo: %ux%u 4:2:0, %u levels, %u frames (1 intra, %u inter against it), made by the program\n",
              kWidth, kHeight, enc->geometry().levels, kFrames, kFrames - 1);

  std::vector<uint8_t> frame(opening.totalSize), back(y.FrameBytes());
  Picture out = Y4mPicture(back, y);
  double pixels = double(kWidth) * kHeight, encodeMs = 0, decodeMs = 0;
  uint64_t totalBytes = 0;
  for (uint32_t t = 0; t < kFrames; ++t) {
    FrameOptions fo;
    fo.kind = t == 0 ? ORVO_KIND_INTRA : ORVO_KIND_INTER;
    auto start = Clock::now();
    Result<EncodedFrame> coded = enc->Encode(Y4mPicture(source[t], y), frame, fo);
    encodeMs += Milliseconds(Clock::now() - start);
    if (!coded) throw ToolError(kExitDecode, "demo: frame " + std::to_string(t) + ": " + coded.error().message);
    stream.emplace_back(frame.begin(), frame.begin() + coded->size);
    totalBytes += coded->size;
  }

  // The exact decode: intra frames must give back every sample; inter frames
  // copy the blocks the encoder found unchanged (a change below 2^5) from
  // the intra frame, so they are close but need not be exact.
  bool exact = true;
  std::printf("%5s  %-5s  %8s  %6s  %s\n", "frame", "kind", "bytes", "bpp", "decoded");
  for (uint32_t t = 0; t < kFrames; ++t) {
    auto start = Clock::now();
    Result<uint32_t> r = dec->Decode(&out, stream[t]);
    decodeMs += Milliseconds(Clock::now() - start);
    if (!r) throw ToolError(kExitDecode, "demo: decoding frame " + std::to_string(t) + ": " + r.error().message);
    bool same = back == source[t];
    if (t == 0 && !same) exact = false;
    char verdict[64];
    if (same)
      std::snprintf(verdict, sizeof verdict, "exact");
    else
      std::snprintf(verdict, sizeof verdict, "%s, PSNR %.2f dB", t == 0 ? "NOT EXACT" : "close", Psnr(back, source[t]));
    std::printf("%5u  %-5s  %8zu  %6.3f  %s\n", t, t == 0 ? "intra" : "inter", stream[t].size(),
                8.0 * double(stream[t].size()) / pixels, verdict);
  }
  std::printf("total  %u frames, %llu bytes, %.3f bits per pixel (raw 4:2:0 is 12)\n", kFrames,
              static_cast<unsigned long long>(totalBytes), 8.0 * double(totalBytes) / (pixels * kFrames));
  std::printf("time   encode %.1f ms/frame (%.0f frames/s), decode %.1f ms/frame (%.0f frames/s)\n",
              encodeMs / kFrames, 1000.0 * kFrames / encodeMs, decodeMs / kFrames, 1000.0 * kFrames / decodeMs);

  // Every frame cut to half its bytes: still a valid frame, decoded at lower fidelity.
  Result<Decoder> cutDec = Decoder::Open(opening);
  if (!cutDec) throw ToolError(kExitDecode, "demo: cannot open the codec: " + cutDec.error().message);
  for (uint32_t t = 0; t < kFrames; ++t) {
    std::vector<uint8_t> cut = stream[t];
    Result<uint32_t> size = cutDec->Truncate(cut, uint32_t(cut.size() / 2));
    if (!size) throw ToolError(kExitDecode, "demo: truncating frame " + std::to_string(t) + ": " + size.error().message);
    cut.resize(*size);
    Result<uint32_t> r = cutDec->Decode(&out, cut);
    if (!r) throw ToolError(kExitDecode, "demo: decoding cut frame " + std::to_string(t) + ": " + r.error().message);
    if (t == 0 || t == kFrames - 1)
      std::printf("half   frame %u cut to %u bytes (%.3f bpp): PSNR %.2f dB\n", t, *size, 8.0 * *size / pixels,
                  Psnr(back, source[t]));
  }
  std::printf("%s\n", exact ? "round trip exact" : "round trip NOT exact");
  return exact ? kExitOk : kExitDecode;
}

}  // namespace orvo::tool
