// SPDX-License-Identifier: BSD-2-Clause
// Which levels a coefficient plane holds. A decode of a reduced picture (or
// of none) parses the passes of the levels the picture does not need and
// keeps their bits in place of their coefficients: in a region of the row
// memory that no row reaches, one region per plane. A later call that needs
// those levels from the plane (an inter frame coded against it, a repeated
// frame shown larger) reads the bits into it first, so that every call sees
// the plane a full decode gives.
#pragma once

#include <cstddef>
#include <cstdint>

namespace orvo {

// One pass whose bits a region keeps.
struct KeptPass {
  uint32_t offset = 0;  // its first bit, counted from the region's bits
  uint32_t bits = 0;
  uint8_t level = 0;    // a LowPass counts as the coarsest level's
  uint8_t plane = 0;    // its trit plane
  bool low = false;     // a LowPass (else a DetailPass)
};

// A region: its table of passes, then their bits (each pass from the byte
// that holds its first bit).
constexpr uint32_t kMaxKeptPasses = 8 + 7 * 8;  // LowPasses, and 8 stored trit planes of 7 levels
struct KeptRegion {
  KeptPass pass[kMaxKeptPasses];
};

struct PlaneLevels {
  uint32_t stored = 0;  // levels 0 .. stored - 1 (the coarsest first) hold their coefficients
  uint32_t kept = 0;    // passes of the others in the region
};

}  // namespace orvo
