// Input files of the tool: a named file, or standard input for "-".
#pragma once

#include <cstdio>
#include <string>

#include "frame_source.h"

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
// (bad input) naming the file.
class FileBytes : public ByteSource {
 public:
  explicit FileBytes(const InputFile& file) : file_(file) {}
  size_t Read(uint8_t* data, size_t bytes) override;

 private:
  const InputFile& file_;
};

}  // namespace orvo::tool
