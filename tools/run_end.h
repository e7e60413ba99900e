// SPDX-License-Identifier: BSD-2-Clause
// The end of a command that has done its work.
#pragma once

namespace orvo::tool {

// Once a command's output is committed and its messages are written: flushes
// the standard streams and ends the process with `code`, leaving what the
// run still holds (codec handles, frame buffers, idle threads) to the
// system, which takes a process's memory back at exit in one sweep where
// giving back block after block costs more than coding a short clip on many
// threads (a 30-frame 1080p encode at 8 threads spent 24 ms of its 60 so).
// Sanitizer builds return `code` instead, so that the handles' and the
// threads' own ends stay checked there (and on every failure, which unwinds).
int EndRun(int code);

}  // namespace orvo::tool
