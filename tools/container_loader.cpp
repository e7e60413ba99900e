// SPDX-License-Identifier: BSD-2-Clause
// The tool's containers come from its container module (container_module.h),
// loaded the first time a container is read or written. The module has one
// place: ORVO_CONTAINER_MODULE from the folder of the running program, as
// /proc/self/exe names it with every link resolved (../lib/orvo/ in the build
// tree and in every install). No search path, environment variable or option
// can name another file.
#include <dlfcn.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "container_module.h"
#include "orvo/orvo.h"
#include "tool_error.h"

namespace orvo::tool {
namespace {

// Empty when the running program cannot be found.
std::string ModulePath() {
  std::error_code error;
  const std::filesystem::path program = std::filesystem::read_symlink("/proc/self/exe", error);
  if (error) return "";
  return (program.parent_path() / ORVO_CONTAINER_MODULE).lexically_normal().string();
}

struct Module {
  std::string path;
  const ContainerModule* table = nullptr;
  std::string failure;  // why there is no table
};

Module Load() {
  Module m;
  m.path = ModulePath();
  if (m.path.empty()) {
    m.failure = "the running program cannot be found through /proc/self/exe";
    return m;
  }
  // A library the module lacks shows here. Its symbols are bound as they are
  // first called: binding those of libavformat's hundred-odd libraries now
  // would add a tenth to a short container run. It stays loaded: its readers
  // and sinks live to the end of the run.
  void* handle = dlopen(m.path.c_str(), RTLD_LAZY | RTLD_LOCAL);
  if (!handle) {
    std::string why = dlerror();
    if (why.rfind(m.path + ": ", 0) == 0) why.erase(0, m.path.size() + 2);  // it names the module itself
    m.failure = m.path + ": " + why;
    return m;
  }
  const auto entry = reinterpret_cast<const ContainerModule* (*)()>(dlsym(handle, "orvo_container_module"));
  const ContainerModule* table = entry ? entry() : nullptr;
  if (!table) {
    m.failure = m.path + " is not orvo's container module";
  } else if (table->abi != kContainerModuleAbi || std::strcmp(table->orvoVersion, ORVO_VERSION_STRING) != 0) {
    m.failure = m.path + " belongs to another orvo (" + table->orvoVersion + ", module interface " +
                std::to_string(table->abi) + "; this tool: " ORVO_VERSION_STRING ", module interface " +
                std::to_string(kContainerModuleAbi) + ")";
  } else {
    m.table = table;
    return m;
  }
  dlclose(handle);
  return m;
}

// The module's table; without one, ToolError(code) saying what could not be done and why.
const ContainerModule& Table(int code, const std::string& what) {
  static const Module module = Load();
  if (!module.table) throw ToolError(code, what + ": container support is not installed (" + module.failure + ")");
  return *module.table;
}

}  // namespace

bool ContainersSupported() { return true; }

// Without loading it (a look at the module's file).
std::string ContainerSupport() {
  const std::string path = ModulePath();
  if (!path.empty() && ::access(path.c_str(), R_OK) == 0)
    return "Matroska, AVI and MOV through libavformat " ORVO_LIBAVFORMAT_VERSION " (" + path + ")";
  return "bare .orvo streams only: container support is not installed (no " + (path.empty() ? ORVO_CONTAINER_MODULE : path) +
         ")";
}

std::unique_ptr<ContainerReader> ContainerReader::Open(SeekableBytes& in, std::span<const uint8_t> head,
                                                       const std::string& name) {
  const ContainerModule& m = Table(kExitBadInput, name + ": not a bare orvo stream, and Matroska, AVI and MOV cannot be read");
  return m.openReader(in, head, name);
}

std::unique_ptr<FrameSink> OpenContainerSink(OutputFile& out, Container kind, const StreamDesc& stream,
                                             ContainerReader* copyFrom) {
  const ContainerModule& m = Table(kExitUsage, "cannot write " + out.name() + " as " + ContainerName(kind));
  return m.openSink(out, kind, stream, copyFrom);
}

}  // namespace orvo::tool
