// SPDX-License-Identifier: BSD-2-Clause
// Input files of the tool: a named file, or standard input for "-".
#pragma once

#include <cstdio>
#include <span>
#include <string>
#include <vector>

#include "seekable_bytes.h"

namespace orvo::tool {

class InputFile {
 public:
  // Throws ToolError (bad input) when the file cannot be opened.
  explicit InputFile(const std::string& path);
  ~InputFile();
  InputFile(const InputFile&) = delete;
  InputFile& operator=(const InputFile&) = delete;
  std::FILE* get() const { return f_; }
  const std::string& name() const { return name_; }  // "stdin" for "-"

 private:
  std::FILE* f_ = nullptr;
  std::string name_;
  bool owned_ = false;
};

// An input file as the bytes of a stream; a read error throws ToolError
// (bad input) naming the file. Its first bytes can be looked at before they
// are read (to tell a container from a bare stream, also on a pipe).
class FileBytes : public SeekableBytes {
 public:
  explicit FileBytes(const InputFile& file);
  size_t Read(uint8_t* data, size_t bytes) override;
  bool Seekable() const override { return seekable_; }
  bool Seek(uint64_t offset) override;
  uint64_t Position() const override { return position_; }
  int64_t Size() const override;
  // The first n bytes (fewer only at the end), which Read then gives again;
  // before any Read or Seek. It waits on a pipe for no more than n bytes.
  std::span<const uint8_t> Peek(size_t n);
  // Bytes taken from the file so far (a seek does not count).
  uint64_t bytesRead() const { return bytesRead_; }

 private:
  size_t ReadFile(uint8_t* data, size_t bytes);

  const InputFile& file_;
  bool seekable_ = false;
  std::vector<uint8_t> peeked_;
  size_t peekAt_ = 0;
  uint64_t position_ = 0, bytesRead_ = 0;
};

}  // namespace orvo::tool
