// SPDX-License-Identifier: BSD-2-Clause
// The tool's side channel: warnings on stderr, and whether stdout and stderr
// are terminals.
#pragma once

#include <string>

namespace orvo::tool {

// "orvo: warning: ..." on stderr.
void Warn(const std::string& text);

bool StderrIsTerminal();
bool StdoutIsTerminal();

}  // namespace orvo::tool
