// SPDX-License-Identifier: BSD-2-Clause
// The default thread count from the process's CPU affinity.
#include "thread_count.h"

#include <sched.h>

#include <algorithm>
#include <thread>

namespace orvo::tool {

size_t AvailableCores() {
  size_t cores = 0;
  cpu_set_t set;
  if (::sched_getaffinity(0, sizeof set, &set) == 0) cores = size_t(CPU_COUNT(&set));
  if (cores == 0) cores = std::thread::hardware_concurrency();
  return std::max<size_t>(cores, 1);
}

size_t DefaultThreads() { return std::min(AvailableCores(), kThreadCap); }

}  // namespace orvo::tool
