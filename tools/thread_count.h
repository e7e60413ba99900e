// How many threads the tool codes frames on by default.
#pragma once

#include <cstddef>

namespace orvo::tool {

// Past this many threads the tool runs no faster (its reader and writer,
// and the memory, are busy enough).
inline constexpr size_t kThreadCap = 16;

// The cores the process may run on (its CPU affinity), at most kThreadCap.
size_t DefaultThreads();

}  // namespace orvo::tool
