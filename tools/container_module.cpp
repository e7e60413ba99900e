// SPDX-License-Identifier: BSD-2-Clause
// The container module's table: the reader and the writer of
// container_reader.cpp and container_writer.cpp.
#include "container_module.h"

#include "orvo/orvo.h"

extern "C" __attribute__((visibility("default"))) const orvo::tool::ContainerModule* orvo_container_module(void) {
  static const orvo::tool::ContainerModule table{orvo::tool::kContainerModuleAbi, ORVO_VERSION_STRING,
                                                 &orvo::tool::ContainerReader::Open, &orvo::tool::OpenContainerSink};
  return &table;
}
