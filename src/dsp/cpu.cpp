// SPDX-License-Identifier: BSD-2-Clause
#include "dsp/cpu.h"

#include <atomic>
#include <cstring>

namespace orvo::dsp {

namespace {

// Indexed by the numeric value of CpuLevel, so the order must follow the enum.
constexpr const char* kLevelNames[kCpuLevelCount] = {"portable", "sse2", "avx2"};

// Relaxed access is enough because the mask is a single value that publishes no other data.
std::atomic<uint32_t> cpuMask{kAllCpuFlags};

uint32_t ReadCpuFlags() {
  uint32_t flags = 0;
#if defined(__x86_64__) || defined(_M_X64)
  flags |= kCpuSse2;  // part of the x86-64 baseline
#endif
#if defined(ORVO_ARCH_X86) && defined(__GNUC__)
  __builtin_cpu_init();
  if (__builtin_cpu_supports("sse2")) flags |= kCpuSse2;
  // Set only when the operating system also saves the AVX registers.
  if (__builtin_cpu_supports("avx2")) flags |= kCpuAvx2;
#endif
  return flags;
}

}  // namespace

uint32_t FlagsOfLevel(CpuLevel level) {
  switch (level) {
    case CpuLevel::kPortable: return 0;
    case CpuLevel::kSse2: return kCpuSse2;
    case CpuLevel::kAvx2: return kCpuSse2 | kCpuAvx2;
  }
  return 0;
}

// The modulo keeps an out-of-range level inside the table: 3 gives "portable".
const char* NameOfLevel(CpuLevel level) { return kLevelNames[uint32_t(level) % kCpuLevelCount]; }

// A level counts only if all its flags are present, so kCpuAvx2 without kCpuSse2 still yields
// kPortable.
CpuLevel HighestLevel(uint32_t flags) {
  CpuLevel best = CpuLevel::kPortable;
  for (uint32_t l = 1; l < kCpuLevelCount; ++l) {
    const uint32_t need = FlagsOfLevel(CpuLevel(l));
    if ((flags & need) == need) best = CpuLevel(l);
  }
  return best;
}

// The local static is initialised once, even when several threads make the first call together.
uint32_t CpuFlags() {
  static const uint32_t flags = ReadCpuFlags();
  return flags;
}

void SetCpuMask(uint32_t mask) { cpuMask.store(mask, std::memory_order_relaxed); }

// A null or unknown name returns false and leaves *mask untouched; "portable" succeeds with mask
// 0.
bool CpuMaskFromName(const char* name, uint32_t* mask) {
  for (uint32_t l = 0; l < kCpuLevelCount; ++l)
    if (name && std::strcmp(name, kLevelNames[l]) == 0) {
      *mask = FlagsOfLevel(CpuLevel(l));
      return true;
    }
  return false;
}

CpuLevel ChosenLevel() { return HighestLevel(CpuFlags() & cpuMask.load(std::memory_order_relaxed)); }

}  // namespace orvo::dsp
