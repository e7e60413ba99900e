// SPDX-License-Identifier: BSD-2-Clause
// Failures of the orvo tool: one exception type carrying the exit code and a
// one-line message; main() prints the message and exits with the code.
#pragma once

#include <stdexcept>
#include <string>

namespace orvo::tool {

// Exit codes (documented in the README and in `orvo --help`).
enum ExitCode : int {
  kExitOk = 0,
  kExitOutput = 1,    // the output could not be written (or another system failure)
  kExitUsage = 2,     // bad command line
  kExitBadInput = 3,  // missing or unreadable input, not a Y4M / .orvo stream, unsupported content
  kExitDecode = 4,    // a damaged frame, or the codec refused a frame
};

class ToolError : public std::runtime_error {
 public:
  ToolError(int exitCode, const std::string& message) : std::runtime_error(message), code_(exitCode) {}
  int code() const { return code_; }

 private:
  int code_;
};

}  // namespace orvo::tool
