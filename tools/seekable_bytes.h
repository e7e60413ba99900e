// SPDX-License-Identifier: BSD-2-Clause
// Input bytes that can be read from any offset where the input allows it (a
// regular file; not a pipe): what a container's demuxer needs, and what lets
// a decode that starts late step over frames without reading them.
#pragma once

#include <cstdint>

#include "frame_source.h"

namespace orvo::tool {

class SeekableBytes : public ByteSource {
 public:
  // Whether Seek can work.
  virtual bool Seekable() const = 0;
  // The next Read starts at `offset`; false when the input cannot seek there.
  virtual bool Seek(uint64_t offset) = 0;
  // Offset of the next byte Read gives.
  virtual uint64_t Position() const = 0;
  // The input's size in bytes; -1 when unknown (a pipe).
  virtual int64_t Size() const = 0;
};

}  // namespace orvo::tool
