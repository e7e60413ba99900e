// SPDX-License-Identifier: BSD-2-Clause
// Where the frames a command writes go (encode, truncate, downscale, mux,
// demux): a bare .orvo stream, the frames back to back, or the orvo track of
// a container, one frame to a packet, intra frames as key frames.
#pragma once

#include <cstdint>
#include <memory>
#include <span>

#include "container_format.h"
#include "container_reader.h"
#include "frame_source.h"
#include "orvo/orvo.hpp"
#include "output_file.h"

namespace orvo::tool {

class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // The next frame, with the stamp of the packet it was read from: a
  // container written from one keeps it; a frame without one follows the
  // frame before at the stream's frame rate. Throws ToolError (output).
  virtual void Write(std::span<const uint8_t> frame, const PacketStamp& stamp) = 0;
  // After the last frame: what completes the file (a container's index and
  // sizes). The OutputFile is then committed by its owner.
  virtual void Finish() = 0;
};

// The sink for out in the container `kind`. stream: the frames' picture
// (its own size) and the tags the host bytes carry, which a container shows
// as its frame rate, aspect, field order and colour range. copyFrom: the
// container the frames are read from, whose other tracks, timestamps and
// descriptions a container output keeps (a bare one cannot: it warns).
// Throws ToolError (usage) for a container this build cannot write.
std::unique_ptr<FrameSink> OpenSink(OutputFile& out, Container kind, const StreamDesc& stream,
                                    ContainerReader* copyFrom);

// The same, for containers only (container_writer.cpp).
std::unique_ptr<FrameSink> OpenContainerSink(OutputFile& out, Container kind, const StreamDesc& stream,
                                             ContainerReader* copyFrom);

}  // namespace orvo::tool
