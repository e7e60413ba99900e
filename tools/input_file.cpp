// Input files: stdin for "-", directories refused.
#include "input_file.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "tool_error.h"

namespace orvo::tool {

InputFile::InputFile(const std::string& path) {
  if (path == "-") {
    f_ = stdin;
    name_ = "stdin";
    return;
  }
  name_ = path;
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw ToolError(kExitBadInput, "cannot read " + path + ": it is a directory");
  f_ = std::fopen(path.c_str(), "rb");
  if (!f_) throw ToolError(kExitBadInput, "cannot open " + path + ": " + std::strerror(errno));
  owned_ = true;
}

InputFile::~InputFile() {
  if (owned_) std::fclose(f_);
}

size_t FileBytes::Read(uint8_t* data, size_t bytes) {
  size_t got = std::fread(data, 1, bytes, file_.get());
  if (got < bytes && std::ferror(file_.get()))
    throw ToolError(kExitBadInput, "cannot read " + file_.name() + ": " + std::strerror(errno));
  return got;
}

}  // namespace orvo::tool
