// SPDX-License-Identifier: BSD-2-Clause
// Advice to the operating system about the working block's memory.
#pragma once

#include <cstddef>

namespace orvo {

// Asks for large pages (2 MiB on x86-64 Linux) over the whole large pages
// inside [begin, begin + bytes): memory that is used densely, frame after
// frame, then costs one page fault per 2 MiB instead of one per 4 KiB and
// far fewer TLB misses. Advice only: where the system gives no such pages,
// or refuses, nothing changes.
void AdviseLargePages(void* begin, size_t bytes);

}  // namespace orvo
