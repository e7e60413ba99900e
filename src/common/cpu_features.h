// What the processor running the library can do, read once.
#pragma once

namespace orvo {

#if defined(__x86_64__) || defined(__i386__) || defined(_M_X64) || defined(_M_IX86)
#define ORVO_X86 1
#endif

// True when SSE2 kernels may run (always on x86-64; tested on 32-bit x86).
bool CpuHasSse2();

}  // namespace orvo
