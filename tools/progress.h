// SPDX-License-Identifier: BSD-2-Clause
// The progress line (on a terminal only) and the closing summary on stderr.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>

namespace orvo::tool {

class Progress {
 public:
  // verb: "encoded", "decoded"...; quiet silences everything.
  Progress(const char* verb, bool quiet);
  // One more frame done; redraws the line at most ten times a second.
  void Frame();
  double Seconds() const;
  uint64_t frames() const { return frames_; }
  // Clears the progress line and prints "<verb> N frames, B bytes, X bits per
  // pixel, T s" (pixels: the picture's, per frame).
  void Summary(uint64_t bytes, double pixelsPerFrame);

 private:
  const char* verb_;
  bool quiet_, live_, drawn_ = false;
  uint64_t frames_ = 0;
  std::chrono::steady_clock::time_point start_, last_;
};

}  // namespace orvo::tool
