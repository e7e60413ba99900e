// SPDX-License-Identifier: BSD-2-Clause
// The container module (orvo-containers.so): the tool's Matroska, AVI and
// MOV reader and writer with libavformat behind them, which the tool loads
// the first time it reads or writes a container, so that a run on bare
// streams and Y4M does not load libavformat and the hundred-odd libraries it
// brings (nine tenths of a short run's time).
//
// The module exports one C symbol, orvo_container_module, which gives its
// table. The module is built with the tool and shares its C++ types (the
// reader, the sink, the files they work on, and ToolError, which passes
// through it), so the tool takes a module only when its table's module
// interface number and orvo version are the tool's own.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "container_reader.h"
#include "frame_sink.h"

namespace orvo::tool {

// Raised whenever the table, or a type that passes through it, changes.
inline constexpr uint32_t kContainerModuleAbi = 2;

// Its first two fields stay as they are in every build.
struct ContainerModule {
  uint32_t abi;             // kContainerModuleAbi of the module's build
  const char* orvoVersion;  // ORVO_VERSION_STRING of the module's build
  // ContainerReader::Open and OpenContainerSink.
  std::unique_ptr<ContainerReader> (*openReader)(SeekableBytes& in, std::span<const uint8_t> head,
                                                 const std::string& name);
  std::unique_ptr<FrameSink> (*openSink)(OutputFile& out, Container kind, const StreamDesc& stream,
                                         ContainerReader* copyFrom);
};

}  // namespace orvo::tool

// The module's one export, found with dlsym.
extern "C" const orvo::tool::ContainerModule* orvo_container_module(void);
