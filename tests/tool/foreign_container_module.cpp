// SPDX-License-Identifier: BSD-2-Clause
// The container module of another orvo, which the tool must refuse: with
// FOREIGN_ABI its module interface is not the tool's, else its version.
#include "container_module.h"
#include "orvo/orvo.h"

extern "C" __attribute__((visibility("default"))) const orvo::tool::ContainerModule* orvo_container_module(void) {
#ifdef FOREIGN_ABI
  static const orvo::tool::ContainerModule table{orvo::tool::kContainerModuleAbi + 1, ORVO_VERSION_STRING, nullptr, nullptr};
#else
  static const orvo::tool::ContainerModule table{orvo::tool::kContainerModuleAbi, "0.9.9", nullptr, nullptr};
#endif
  return &table;
}
