// SPDX-License-Identifier: BSD-2-Clause
// What libavformat says: its log is kept off the terminal, and the errors a
// demuxer or muxer logs ("moov atom not found", "File ended prematurely")
// are kept, per thread and per context, to complete the tool's one-line
// messages, which libav's error codes alone leave vague.
#pragma once

#include <string>

namespace orvo::tool {

// Silences libavformat's log and keeps its errors instead; the first call
// installs it, later calls do nothing.
void KeepLibavLog();
// Forgets what `context` (an AVFormatContext) logged on this thread so far.
void ClearLibavErrors(const void* context);
// The first error `context` logged on this thread since ClearLibavErrors;
// empty when none.
std::string LoggedLibavError(const void* context);
// The text of a libav error code, with the error `context` logged when there
// is one: "Invalid data found when processing input (moov atom not found)".
std::string LibavErrorText(int code, const void* context);

}  // namespace orvo::tool
