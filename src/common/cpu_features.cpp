/*
 * Settles SSE2 support at compile time, except in 32-bit x86 GNU-style builds, which query the
 * processor once.
 */
#include "common/cpu_features.h"

namespace orvo {

bool CpuHasSse2() {
#if defined(__x86_64__) || defined(_M_X64)
  return true;
#elif defined(ORVO_X86) && defined(__GNUC__)
  static const bool has = __builtin_cpu_supports("sse2");
  return has;
#else
  return false;
#endif
}

}  // namespace orvo
