// SPDX-License-Identifier: BSD-2-Clause
// libavformat's input and output through the tool's own files: an
// AVIOContext that reads SeekableBytes (a file, or standard input) and one
// that writes an OutputFile (so devices, links, modes and temporary files
// are handled as for every other output). Errors of the files (ToolError)
// cannot pass through libavformat's C code: a callback keeps the exception
// and reports an I/O error, and Rethrow() raises it again once the library
// call has returned.
#pragma once

extern "C" {
#include <libavformat/avio.h>
}

#include <exception>

#include "output_file.h"
#include "seekable_bytes.h"

namespace orvo::tool {

class AvioContext {
 public:
  // Reading `in`; seekable where it is.
  explicit AvioContext(SeekableBytes& in);
  // Writing `out`; seekable where it is (a regular file, the temporary file
  // of a replaced one).
  explicit AvioContext(OutputFile& out);
  ~AvioContext();
  AvioContext(const AvioContext&) = delete;
  AvioContext& operator=(const AvioContext&) = delete;
  AVIOContext* get() const { return ctx_; }
  bool seekable() const { return seekable_; }
  // Throws the file error a callback kept, if any.
  void Rethrow();

 private:
  static int Read(void* opaque, uint8_t* data, int size);
#if LIBAVFORMAT_VERSION_MAJOR >= 61
  static int Write(void* opaque, const uint8_t* data, int size);
#else
  static int Write(void* opaque, uint8_t* data, int size);
#endif
  static int64_t Seek(void* opaque, int64_t offset, int whence);

  SeekableBytes* in_ = nullptr;
  OutputFile* out_ = nullptr;
  AVIOContext* ctx_ = nullptr;
  bool seekable_ = false;
  std::exception_ptr error_;
};

}  // namespace orvo::tool
