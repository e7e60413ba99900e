// SPDX-License-Identifier: BSD-2-Clause
// Warnings and terminal checks.
#include "console.h"

#include <unistd.h>

#include <cstdio>

namespace orvo::tool {

void Warn(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "orvo: warning: %s\n", text.c_str());
}

bool StderrIsTerminal() { return ::isatty(2) == 1; }
bool StdoutIsTerminal() { return ::isatty(1) == 1; }

}  // namespace orvo::tool
