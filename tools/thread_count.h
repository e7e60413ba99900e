// SPDX-License-Identifier: BSD-2-Clause
// How many threads the tool codes frames on by default.
#pragma once

#include <cstddef>

namespace orvo::tool {

// Past this many threads the tool ran no faster on a 15-core machine: the
// one thread that reads (or writes) the pictures, and the memory, were busy
// enough.
inline constexpr size_t kThreadCap = 12;

// The cores the process may run on (its CPU affinity), at least 1.
size_t AvailableCores();
// The same, at most kThreadCap.
size_t DefaultThreads();

}  // namespace orvo::tool
