// SPDX-License-Identifier: BSD-2-Clause
// Progress line and summary.
#include "progress.h"

#include "console.h"

namespace orvo::tool {

// Counts frames and reports them on stderr, as a line redrawn in place and a closing summary.
// Frame() counts on every call but draws only on a terminal with quiet off; Summary() relies on
// that count and the same start time, so it belongs after the last Frame().
Progress::Progress(const char* verb, bool quiet)
    : verb_(verb), quiet_(quiet), live_(!quiet && StderrIsTerminal()), start_(std::chrono::steady_clock::now()),
      last_(start_) {}

double Progress::Seconds() const {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
}

void Progress::Frame() {
  ++frames_;
  if (!live_) return;
  auto now = std::chrono::steady_clock::now();
  // The first draw is never held back: frames at 0, 40 and 110 ms draw the first and third.
  if (drawn_ && now - last_ < std::chrono::milliseconds(100)) return;
  last_ = now;
  double s = Seconds();
  std::fprintf(stderr, "\r%s %llu frames, %.1f frames/s ", verb_, static_cast<unsigned long long>(frames_),
               s > 0 ? double(frames_) / s : 0.0);
  drawn_ = true;
}

void Progress::Summary(uint64_t bytes, double pixelsPerFrame) {
  if (quiet_) return;
  // Erasing only a line that was drawn keeps control codes out of redirected output.
  if (drawn_) std::fprintf(stderr, "\r\033[K");
  double pixels = pixelsPerFrame * double(frames_);
  std::fprintf(stderr, "%s %llu frames, %llu bytes, %.3f bits per pixel, %.2f s\n", verb_,
               static_cast<unsigned long long>(frames_), static_cast<unsigned long long>(bytes),
               pixels > 0 ? 8.0 * double(bytes) / pixels : 0.0, Seconds());
}

}  // namespace orvo::tool
