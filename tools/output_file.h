// SPDX-License-Identifier: BSD-2-Clause
// Where the tool writes its output, so that it never destroys what the user
// did not ask it to replace:
//  - "-" is standard output;
//  - a regular file, or a name that does not exist yet, is written under a
//    temporary name beside it (.NAME.tmp-XXXXXX, shortened to fit the file
//    name limit) and renamed over it when complete; the old file's
//    permission bits (and owner, where the process may set it) are kept, and
//    a failed or interrupted run leaves the old file as it was;
//  - a regular file with other hard links is also written to a temporary
//    file first, then copied over the old one in place (after its room has
//    been reserved), so every link sees the output;
//  - a symbolic link is followed: its target is written as above;
//  - anything else (a character or block device, a FIFO, a socket, a
//    descriptor named as /dev/stdout, /dev/fd/N or /proc/self/fd/N) is
//    opened and written directly.
// Write errors end the run with exit code 1 and the system's message.
#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

namespace orvo::tool {

class OutputFile {
 public:
  // Throws ToolError (output) when the output cannot be opened or created.
  explicit OutputFile(const std::string& path);
  ~OutputFile();  // an output not committed: its temporary file is removed
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  std::FILE* get() const { return f_; }
  const std::string& name() const { return name_; }
  // Throws ToolError (output) naming the file when a write failed.
  void Write(const void* data, size_t bytes);
  // Whether the output can be written out of order (a file, the temporary
  // file of a replaced one; not a pipe), as a container's writer needs.
  bool Seekable() const { return base_ >= 0; }
  // Where the next Write goes, from the output's first byte; Seek moves it
  // (Seekable outputs only). Seek throws ToolError (output) on failure.
  uint64_t Position() const;
  void Seek(uint64_t offset);
  // Completes the output (flush, then rename or copy into place); throws
  // ToolError (output) on failure, leaving a replaced file as it was.
  void Commit();

 private:
  enum class Mode { kStdout, kDirect, kReplace, kOverwrite };
  void Open(const std::string& path);
  [[noreturn]] void Fail(const std::string& what, int err);
  void CommitReplace();
  void CommitOverwrite();
  void DropTemp();

  std::FILE* f_ = nullptr;
  Mode mode_ = Mode::kStdout;
  std::string name_;    // as the user gave it, for messages
  std::string target_;  // the file replaced or overwritten (links followed)
  std::string temp_;
  bool done_ = false;
  int slot_ = -1;  // signal-cleanup slot of the temporary file
  int64_t base_ = -1;  // file offset of the output's first byte; -1: cannot seek
};

// Installs, for every catchable signal whose default action ends the process
// and that is not ignored or handled already, a handler that removes the
// temporary files of outputs not yet committed and then dies of the signal.
void InstallSignalCleanup();

}  // namespace orvo::tool
