// SPDX-License-Identifier: BSD-2-Clause
// Frame sinks: bare streams here, containers in container_writer.cpp.
#include "frame_sink.h"

#include "console.h"

namespace orvo::tool {
namespace {

// Passes each frame's bytes straight to the output and drops its stamp, since frames back to back
// have no place for timing.
class BareSink final : public FrameSink {
 public:
  explicit BareSink(OutputFile& out) : out_(out) {}
  void Write(std::span<const uint8_t> frame, const PacketStamp&) override { out_.Write(frame.data(), frame.size()); }
  void Finish() override {}

 private:
  // Held by reference, so the output must outlive the sink.
  OutputFile& out_;
};

}  // namespace

std::unique_ptr<FrameSink> OpenSink(OutputFile& out, Container kind, const StreamDesc& stream,
                                    ContainerReader* copyFrom) {
  if (kind != Container::kBare) return OpenContainerSink(out, kind, stream, copyFrom);
  // copyFrom may be null. One track is the frames' own, so an input of three tracks warns of two
  // lost and an input of one stays silent.
  if (copyFrom && copyFrom->tracks().size() > 1)
    Warn(out.name() + ": a bare orvo stream holds the frames only; the " + std::to_string(copyFrom->tracks().size() - 1) +
         " other track(s) of the " + ContainerName(copyFrom->kind()) + " input are not kept");
  return std::make_unique<BareSink>(out);
}

}  // namespace orvo::tool
