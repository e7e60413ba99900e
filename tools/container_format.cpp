// SPDX-License-Identifier: BSD-2-Clause
// Container names, options and extensions.
#include "container_format.h"

#include <algorithm>
#include <cctype>

namespace orvo::tool {
namespace {

// Maps between the Container values and their option, name and extension strings through one
// constant table. Lookups by value index the table, while lookups by text scan it and give nullopt
// when nothing matches. An output's container is settled by trying the option first, then the
// path, then the caller's fallback.
struct Entry {
  Container container;
  const char *option, *name, *extension;
};
constexpr Entry kEntries[] = {{Container::kBare, "orvo", "bare orvo stream", ".orvo"},
                              {Container::kMatroska, "mkv", "Matroska", ".mkv"},
                              {Container::kAvi, "avi", "AVI", ".avi"},
                              {Container::kMov, "mov", "MOV", ".mov"}};

// The value is the index, so kEntries must keep the enum's order.
const Entry& EntryOf(Container c) { return kEntries[int(c)]; }

}  // namespace

const char* ContainerOption(Container c) { return EntryOf(c).option; }
const char* ContainerName(Container c) { return EntryOf(c).name; }

std::optional<Container> ContainerOfOption(const std::string& option) {
  for (const Entry& e : kEntries)
    if (option == e.option) return e.container;
  return std::nullopt;
}

std::optional<Container> ContainerOfName(const std::string& path) {
  // A slash found last means the dot belongs to a folder, as in out.mkv/clip.
  const size_t dot = path.find_last_of("./");
  if (dot == std::string::npos || path[dot] != '.') return std::nullopt;
  std::string extension = path.substr(dot);
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return char(std::tolower(c)); });
  for (const Entry& e : kEntries)
    if (extension == e.extension) return e.container;
  return std::nullopt;
}

Container OutputContainer(const std::string& option, const std::string& path, Container otherwise) {
  if (std::optional<Container> c = ContainerOfOption(option)) return *c;
  return ContainerOfName(path).value_or(otherwise);
}

}  // namespace orvo::tool
