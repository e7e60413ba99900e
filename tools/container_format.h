// SPDX-License-Identifier: BSD-2-Clause
// The files the tool writes frames into: a bare .orvo stream (the frames back
// to back) or one of the containers (Matroska, AVI, MOV), chosen by
// --container or by the output name's extension.
#pragma once

#include <optional>
#include <string>

namespace orvo::tool {

enum class Container { kBare, kMatroska, kAvi, kMov };

// "orvo", "mkv", "avi", "mov": the --container values.
const char* ContainerOption(Container c);
// "bare orvo stream", "Matroska", "AVI", "MOV".
const char* ContainerName(Container c);
// The container a --container value names.
std::optional<Container> ContainerOfOption(const std::string& option);
// The container a file name's extension names (.orvo, .mkv, .avi, .mov, in
// any case); none for other names and "-".
std::optional<Container> ContainerOfName(const std::string& path);
// An output's container: the --container value when given, else what the
// name's extension names, else `otherwise`.
Container OutputContainer(const std::string& option, const std::string& path, Container otherwise);

// Whether this build reads and writes containers (it does when libavformat
// was found): the tests and the fuzz target link the container code, the
// tool loads it from its container module (container_loader.cpp).
bool ContainersSupported();
// What `orvo --version` says of containers: "Matroska, AVI and MOV through
// libavformat 59.27.100 (/usr/lib/orvo/orvo-containers.so)", or "bare .orvo
// streams only", with the module's path where it is not installed.
std::string ContainerSupport();

}  // namespace orvo::tool
