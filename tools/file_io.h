// Input and output files of the tool. "-" is stdin or stdout. An output file
// is written under a temporary name in its directory and renamed when it is
// complete, so a failed run leaves nothing behind.
#pragma once

#include <cstdio>
#include <string>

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

class OutputFile {
 public:
  // Throws ToolError (output) when the temporary file cannot be created.
  explicit OutputFile(const std::string& path);
  ~OutputFile();  // removes the temporary file unless Commit() succeeded
  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  std::FILE* get() const { return f_; }
  const std::string& name() const { return name_; }
  // Flushes, closes and renames; throws ToolError (output) on failure.
  void Commit();
  // Throws ToolError (output) naming the file when a write failed.
  void Write(const void* data, size_t bytes);

 private:
  std::FILE* f_ = nullptr;
  std::string name_, temp_;
  bool toStdout_ = false, done_ = false;
  int slot_ = -1;  // signal-cleanup slot of the temporary file
};

// Whether stderr / stdout is a terminal.
bool StderrIsTerminal();
bool StdoutIsTerminal();

// On SIGINT, SIGTERM and SIGHUP, removes the temporary files of outputs not
// yet committed, then dies of the signal.
void InstallSignalCleanup();

}  // namespace orvo::tool
