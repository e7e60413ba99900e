// SPDX-License-Identifier: BSD-2-Clause
// Input files: stdin for "-", directories refused.
#include "input_file.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "tool_error.h"

namespace orvo::tool {

// Opens the input and serves its bytes through a look-ahead: Peek fills peeked_ from the file, and
// Read hands those bytes out before reading on. Both go through ReadFile, which counts bytes and
// throws on read errors. position_ follows what Read has handed out, so after a Peek the FILE
// itself stands further on.
InputFile::InputFile(const std::string& path) {
  if (path == "-") {
    f_ = stdin;
    name_ = "stdin";
    return;
  }
  name_ = path;
  struct stat st;
  // A failed stat falls through to fopen, whose errno then gives the reason.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw ToolError(kExitBadInput, "cannot read " + path + ": it is a directory");
  f_ = std::fopen(path.c_str(), "rb");
  if (!f_) throw ToolError(kExitBadInput, "cannot open " + path + ": " + std::strerror(errno));
  owned_ = true;
}

InputFile::~InputFile() {
  if (owned_) std::fclose(f_);
}

FileBytes::FileBytes(const InputFile& file) : file_(file) {
  // Where the file can go back to its start, it can seek anywhere.
  std::FILE* f = file_.get();
  // On a pipe ftello gives -1; elsewhere, seeking to the current position moves nothing.
  const off_t at = ::ftello(f);
  seekable_ = at >= 0 && ::fseeko(f, at, SEEK_SET) == 0;
}

size_t FileBytes::ReadFile(uint8_t* data, size_t bytes) {
  size_t got = std::fread(data, 1, bytes, file_.get());
  // A short count alone may just be the end of the file.
  if (got < bytes && std::ferror(file_.get()))
    throw ToolError(kExitBadInput, "cannot read " + file_.name() + ": " + std::strerror(errno));
  bytesRead_ += got;
  return got;
}

size_t FileBytes::Read(uint8_t* data, size_t bytes) {
  size_t got = 0;
  if (peekAt_ < peeked_.size()) {
    got = std::min(bytes, peeked_.size() - peekAt_);
    std::memcpy(data, peeked_.data() + peekAt_, got);
    peekAt_ += got;
  }
  // With 16 bytes peeked, a Read of 100 copies 16 and asks the file for 84.
  if (got < bytes) got += ReadFile(data + got, bytes - got);
  position_ += got;
  return got;
}

std::span<const uint8_t> FileBytes::Peek(size_t n) {
  for (size_t have = peeked_.size(); have < n; have = peeked_.size()) {
    peeked_.resize(n);
    const size_t got = ReadFile(peeked_.data() + have, n - have);
    // Cut back to what arrived, so peeked_ never keeps filler bytes.
    peeked_.resize(have + got);
    if (got == 0) break;
  }
  return peeked_;
}

bool FileBytes::Seek(uint64_t offset) {
  if (!seekable_ || offset > uint64_t(INT64_MAX)) return false;
  if (::fseeko(file_.get(), off_t(offset), SEEK_SET) != 0) return false;
  // Bytes peeked at the old place must not be served at the new one.
  peeked_.clear();
  peekAt_ = 0;
  position_ = offset;
  return true;
}

int64_t FileBytes::Size() const {
  struct stat st;
  if (::fstat(::fileno(file_.get()), &st) != 0 || !S_ISREG(st.st_mode)) return -1;
  return int64_t(st.st_size);
}

}  // namespace orvo::tool
