// SPDX-License-Identifier: BSD-2-Clause
// A build without libavformat: no input is taken for a container, and a
// container output is refused.
#include "container_reader.h"
#include "frame_sink.h"
#include "tool_error.h"

namespace orvo::tool {

bool ContainersSupported() { return false; }
std::string ContainerSupport() { return "bare .orvo streams only"; }

std::unique_ptr<ContainerReader> ContainerReader::Open(SeekableBytes&, std::span<const uint8_t>, const std::string&) {
  return nullptr;
}

std::unique_ptr<FrameSink> OpenContainerSink(OutputFile& out, Container kind, const StreamDesc&, ContainerReader*) {
  throw ToolError(kExitUsage, std::string("cannot write ") + out.name() + " as " + ContainerName(kind) +
                                  ": this orvo was built without libavformat, so it writes bare orvo streams only");
}

}  // namespace orvo::tool
