// SPDX-License-Identifier: BSD-2-Clause
// How many threads the tool codes frames on by default.
#pragma once

#include <cstddef>

namespace orvo::tool {

// Past this many threads a decode ran no faster on a 15-core machine (its
// one reading thread, which reads and checks every payload, and the memory
// were busy enough); an encode, whose threads read their own pictures, still
// gained at 15 threads, but less than its memory grew.
inline constexpr size_t kThreadCap = 12;

// The cores the process may run on (its CPU affinity), at least 1.
size_t AvailableCores();
// The same, at most kThreadCap.
size_t DefaultThreads();

}  // namespace orvo::tool
