// Input and output files: stdin/stdout for "-", temporary name and rename.
#include "file_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "commands.h"
#include "tool_error.h"

namespace orvo::tool {
namespace {

// Temporary files to remove if a signal ends the run: fixed slots, so the
// handler needs neither allocation nor locks.
constexpr int kSlots = 4;
constexpr size_t kPathBytes = 4096;
char g_tempPaths[kSlots][kPathBytes];
std::atomic<bool> g_tempUsed[kSlots];

// The path is stored before the flag is set, so the handler never unlinks a half-written name. The
// result is -1 for a path that does not fit with its terminator or when no slot is free; the
// output then works as usual but has no cleanup on a signal.
int RegisterTemp(const std::string& path) {
  if (path.size() >= kPathBytes) return -1;
  for (int i = 0; i < kSlots; ++i) {
    if (g_tempUsed[i].load()) continue;
    std::memcpy(g_tempPaths[i], path.c_str(), path.size() + 1);
    g_tempUsed[i].store(true);
    return i;
  }
  return -1;
}

void ReleaseTemp(int slot) {
  if (slot >= 0) g_tempUsed[slot].store(false);
}

extern "C" void CleanupAndDie(int sig) {
  for (int i = 0; i < kSlots; ++i)
    if (g_tempUsed[i].load()) ::unlink(g_tempPaths[i]);
  // Restoring the default action and raising the signal again lets the parent process see a death
  // by that signal, not an ordinary exit.
  std::signal(sig, SIG_DFL);
  std::raise(sig);
}

}  // namespace

void InstallSignalCleanup() {
  for (int sig : {SIGINT, SIGTERM, SIGHUP}) std::signal(sig, CleanupAndDie);
}

void Warn(const std::string& text) {
  std::fflush(stdout);
  std::fprintf(stderr, "orvo: warning: %s\n", text.c_str());
}

InputFile::InputFile(const std::string& path) {
  if (path == "-") {
    // stdin is borrowed: owned_ stays false, so the destructor leaves it open.
    f_ = stdin;
    name_ = "stdin";
    return;
  }
  name_ = path;
  struct stat st;
  // fopen can open a directory for reading and fail only at the first read, hence the early test.
  // Other stat failures are left for fopen to report.
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw ToolError(kExitBadInput, "cannot read " + path + ": it is a directory");
  f_ = std::fopen(path.c_str(), "rb");
  if (!f_) throw ToolError(kExitBadInput, "cannot open " + path + ": " + std::strerror(errno));
  owned_ = true;
}

InputFile::~InputFile() {
  if (owned_) std::fclose(f_);
}

OutputFile::OutputFile(const std::string& path) {
  if (path == "-") {
    f_ = stdout;
    name_ = "stdout";
    toStdout_ = true;
    return;
  }
  name_ = path;
  size_t slash = path.find_last_of('/');
  std::string dir = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  std::string base = slash == std::string::npos ? path : path.substr(slash + 1);
  if (base.empty()) throw ToolError(kExitOutput, "cannot write " + path + ": no file name");
  struct stat st;
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    throw ToolError(kExitOutput, "cannot write " + path + ": it is a directory");
  // "out/a.mkv" gives "out/.a.mkv.tmp-XXXXXX". Staying in the target's directory keeps the later
  // rename within one file system.
  temp_ = dir + "." + base + ".tmp-XXXXXX";
  int fd = ::mkstemp(temp_.data());
  if (fd < 0) throw ToolError(kExitOutput, "cannot create " + path + ": " + std::strerror(errno));
  // mkstemp has by now replaced the X's in temp_, so the slot gets the real name.
  slot_ = RegisterTemp(temp_);
  // Give the file the usual permissions of a new file (mkstemp makes it 0600).
  mode_t mask = ::umask(0);
  ::umask(mask);
  ::fchmod(fd, 0666 & ~mask);
  f_ = ::fdopen(fd, "wb");
  if (!f_) {
    ::close(fd);
    ::unlink(temp_.c_str());
    ReleaseTemp(slot_);
    throw ToolError(kExitOutput, "cannot create " + path + ": " + std::strerror(errno));
  }
}

OutputFile::~OutputFile() {
  // A failed Commit also sets done_, having closed and removed the file itself.
  if (toStdout_ || done_) return;
  std::fclose(f_);
  ::unlink(temp_.c_str());
  ReleaseTemp(slot_);
}

void OutputFile::Write(const void* data, size_t bytes) {
  if (bytes && std::fwrite(data, 1, bytes, f_) != bytes)
    throw ToolError(kExitOutput, "cannot write " + name_ + ": " + std::strerror(errno));
}

void OutputFile::Commit() {
  if (toStdout_) {
    if (std::fflush(f_) != 0) throw ToolError(kExitOutput, "cannot write stdout: " + std::string(std::strerror(errno)));
    done_ = true;
    return;
  }
  // ferror also catches a write that failed earlier. errno is saved at once because fclose may
  // change it.
  bool bad = std::fflush(f_) != 0 || std::ferror(f_);
  int err = errno;
  if (std::fclose(f_) != 0 && !bad) bad = true, err = errno;
  // Both are set before anything below can throw, so the destructor does not close the file a
  // second time.
  f_ = nullptr;
  done_ = true;
  if (bad) {
    ::unlink(temp_.c_str());
    ReleaseTemp(slot_);
    throw ToolError(kExitOutput, "cannot write " + name_ + ": " + std::strerror(err));
  }
  if (std::rename(temp_.c_str(), name_.c_str()) != 0) {
    err = errno;
    ::unlink(temp_.c_str());
    ReleaseTemp(slot_);
    throw ToolError(kExitOutput, "cannot write " + name_ + ": " + std::strerror(err));
  }
  // The slot is held until the rename is done, so a signal before that still removes the temporary
  // file; after it, the old name no longer exists.
  ReleaseTemp(slot_);
}

bool StderrIsTerminal() { return ::isatty(2) == 1; }
bool StdoutIsTerminal() { return ::isatty(1) == 1; }

}  // namespace orvo::tool
