// SPDX-License-Identifier: BSD-2-Clause
// The sweep the whole-picture round trips share: every input format in both
// line orders, 1 to 7 levels, widths 8 to 64 and heights 1 to 40, with random
// then smooth content through one handle (so stale rows of the first picture
// would show in the second).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "support/test_frames.h"

namespace orvo_test {

struct FormatAndOrder {
  uint32_t format;
  bool interlaced;
};

inline auto AllFormatsAndOrders() {
  return testing::Values(FormatAndOrder{0x00, false}, FormatAndOrder{0x00, true}, FormatAndOrder{0x10, false},
                         FormatAndOrder{0x10, true}, FormatAndOrder{0x20, false}, FormatAndOrder{0x20, true});
}

inline std::string FormatAndOrderName(const testing::TestParamInfo<FormatAndOrder>& info) {
  std::string name = "f";  // built by appends: GCC 12 warns falsely on "f" + string
  name += std::to_string(info.param.format);
  name += info.param.interlaced ? "i" : "p";
  return name;
}

// Calls run(w, h, levels) for each geometry (4:2:0 from height 2) and stops
// at the first fatal failure.
template <class Run>
void ForEachSweepGeometry(uint32_t format, Run run) {
  for (uint32_t levels = 1; levels <= 7; ++levels)
    for (uint32_t w : {8u, 20u, 33u, 36u, 64u})
      for (uint32_t h = 1; h <= 40; ++h) {
        if ((format & 0x70u) == 0x10u && h < 2) continue;
        SCOPED_TRACE(testing::Message() << w << "x" << h << " levels " << levels);
        run(w, h, levels);
        if (testing::Test::HasFatalFailure()) return;
      }
}

// Content 0 is random (small amplitude, seeded), content 1 smooth.
inline void FillSweepContent(HostPicture& in, int content, uint32_t seed) {
  if (content == 0)
    FillRandom(in, seed, 12);
  else
    FillSmooth(in, in.width + in.height);
}

}  // namespace orvo_test
