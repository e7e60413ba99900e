// SPDX-License-Identifier: BSD-2-Clause
#include "run_end.h"

#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ORVO_SANITIZED 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer) || __has_feature(memory_sanitizer)
#define ORVO_SANITIZED 1
#endif
#endif

namespace orvo::tool {

// Flushes the C streams first because _Exit runs no destructors or atexit handlers and need not
// write buffered output; sanitized builds return to the caller instead.
int EndRun(int code) {
#ifdef ORVO_SANITIZED
  return code;
#else
  std::fflush(nullptr);
  std::_Exit(code);
#endif
}

}  // namespace orvo::tool
