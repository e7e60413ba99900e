// SPDX-License-Identifier: BSD-2-Clause
// What the processor can do, read once, and the mask that caps what the
// kernel tables use. The mask is the hook through which test programs,
// benchmarks and fuzz harnesses choose a level (the library itself reads no
// environment): set it before opening handles; a handle takes its kernel
// table when it is opened and keeps it.
#pragma once

#include <cstdint>

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define ORVO_ARCH_X86 1
#endif

namespace orvo::dsp {

// Instruction-set flags, one bit each.
enum CpuFlag : uint32_t {
  kCpuSse2 = 1u << 0,
  kCpuAvx2 = 1u << 1,
};
constexpr uint32_t kAllCpuFlags = kCpuSse2 | kCpuAvx2;

// The levels of the kernel tables, each needing the flags of those below it.
enum class CpuLevel : uint32_t { kPortable = 0, kSse2 = 1, kAvx2 = 2 };
constexpr uint32_t kCpuLevelCount = 3;

// The flags a level needs, its name ("portable", "sse2", "avx2").
uint32_t FlagsOfLevel(CpuLevel level);
const char* NameOfLevel(CpuLevel level);
// The highest level all of whose flags are in `flags`.
CpuLevel HighestLevel(uint32_t flags);

// The flags of this processor (and operating system), read once.
uint32_t CpuFlags();

// Flags outside the mask are not used by handles opened afterwards; the
// mask starts with every flag set.
void SetCpuMask(uint32_t mask);
// The mask of a level's name; false for a name that is none of them.
bool CpuMaskFromName(const char* name, uint32_t* mask);

// The level handles opened now use: the highest the processor has within
// the mask.
CpuLevel ChosenLevel();

}  // namespace orvo::dsp
