// SPDX-License-Identifier: BSD-2-Clause
// The frame pipeline with frames located by the reader and read by whoever
// gets to them first: every frame read once and before its work, units on
// one worker in order, frames handed on in stream order, the memory bounded
// by the window, and a frame that cannot be read stopping the run there.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "frame_pipeline.h"

namespace {

using orvo::tool::FramePipeline;

struct Slot {
  uint64_t index = 0, read = 0;
  size_t worker = 0;
  bool first = false;
};

struct Case {
  uint64_t frames = 0, unit = 1, failAt = UINT64_MAX;
  size_t workers = 1, window = 2;
};

// Runs the pipeline and checks it; returns what Next() threw, if anything.
std::string Check(const Case& r) {
  std::vector<std::atomic<int>> reads(r.frames), works(r.frames);
  std::set<const Slot*> slots;  // on the reader's thread only
  std::string error;
  {
    FramePipeline<Slot> p(
        r.workers, r.window,
        [&, n = uint64_t(0)](Slot& s, bool& starts) mutable {
          if (n == r.frames) return false;
          slots.insert(&s);
          s = Slot{n, 0, 0, false};
          starts = n % r.unit == 0;
          ++n;
          return true;
        },
        [&](size_t w, Slot& s, bool first) {
          EXPECT_EQ(s.read, s.index + 1) << "worked on before it was read";
          ++works[s.index];
          s.worker = w, s.first = first;
          std::this_thread::yield();
        },
        [&](Slot& s) {
          ++reads[s.index];
          if (s.index == r.failAt) throw std::runtime_error("frame " + std::to_string(s.index) + " unreadable");
          s.read = s.index + 1;
        });
    uint64_t next = 0;
    size_t unitWorker = 0;
    try {
      while (Slot* s = p.Next()) {
        EXPECT_EQ(s->index, next++);
        EXPECT_EQ(s->first, s->index % r.unit == 0);
        if (s->first) unitWorker = s->worker;
        EXPECT_EQ(s->worker, unitWorker) << "a unit on two workers at frame " << s->index;
      }
      EXPECT_EQ(next, r.frames);
    } catch (const std::runtime_error& e) {
      error = e.what();
      EXPECT_EQ(next, r.failAt);
    }
  }
  for (uint64_t n = 0; n < std::min(r.frames, r.failAt); ++n) {
    EXPECT_EQ(reads[n], 1) << "frame " << n;
    EXPECT_EQ(works[n], 1) << "frame " << n;
  }
  // A unit per worker and a frame more, units counted up to 8 frames.
  EXPECT_LE(slots.size(), std::min<uint64_t>(r.window, r.workers * (std::min<uint64_t>(r.unit, 8) + 1)));
  return error;
}

TEST(FramePipeline, LocatedFramesAreReadOnceBeforeTheirWorkInOrder) {
  const Case runs[] = {
      {200, 1, UINT64_MAX, 1, 2},  {200, 1, UINT64_MAX, 4, 8},  {200, 1, UINT64_MAX, 16, 32},
      {200, 5, UINT64_MAX, 3, 18}, {203, 8, UINT64_MAX, 8, 72}, {7, 1, UINT64_MAX, 16, 32},
      {60, 60, UINT64_MAX, 4, 8},
  };
  for (const Case& r : runs) {
    SCOPED_TRACE(std::to_string(r.frames) + " frames, units of " + std::to_string(r.unit) + ", " +
                 std::to_string(r.workers) + " workers");
    EXPECT_EQ(Check(r), "");
  }
}

TEST(FramePipeline, AFrameThatCannotBeReadStopsTheRunThere) {
  for (size_t workers : {1, 4, 16})
    for (uint64_t unit : {1, 3}) {
      SCOPED_TRACE(std::to_string(workers) + " workers, units of " + std::to_string(unit));
      EXPECT_EQ(Check({100, unit, 37, workers, workers * size_t(unit + 1)}), "frame 37 unreadable");
    }
}

}  // namespace
