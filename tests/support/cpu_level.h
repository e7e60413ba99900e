// SPDX-License-Identifier: BSD-2-Clause
// The CPU level the test programs and benchmarks run the codec at. The
// library reads no environment; these programs read ORVO_CPU (portable,
// sse2 or avx2) at start-up, before any handle is opened, and cap the
// kernel tables with it. Unset or empty, the best level the processor has.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "dsp/cpu.h"

namespace orvo_test {

// False, with a message, for a value that names no level.
inline bool ApplyCpuLevelFromEnvironment() {
  const char* name = std::getenv("ORVO_CPU");
  if (!name || !*name) return true;
  uint32_t mask = 0;
  if (!orvo::dsp::CpuMaskFromName(name, &mask)) {
    std::fprintf(stderr, "ORVO_CPU=%s names no CPU level (portable, sse2, avx2)\n", name);
    return false;
  }
  orvo::dsp::SetCpuMask(mask);
  return true;
}

}  // namespace orvo_test
