// SPDX-License-Identifier: BSD-2-Clause
// Output targets: standard output, devices and other nodes written directly,
// regular files replaced through a temporary file (or overwritten in place
// when they have other hard links), links followed.
#include "output_file.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "tool_error.h"

namespace orvo::tool {
namespace {

// Temporary files to remove if a signal ends the run: fixed slots, so the
// handler needs neither allocation nor locks.
constexpr int kSlots = 4;
constexpr size_t kPathBytes = 4096;
char g_tempPaths[kSlots][kPathBytes];
std::atomic<bool> g_tempUsed[kSlots];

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
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  ::sigaction(sig, &dfl, nullptr);
  // Delivered with the default action once the handler returns (the signal
  // is blocked until then); a fault happens again and ends the process.
  ::raise(sig);
}

// Signals are held while a temporary file is created and registered, so no
// signal can leave it behind unregistered.
class SignalHold {
 public:
  SignalHold() {
    sigset_t all;
    sigfillset(&all);
    ::pthread_sigmask(SIG_BLOCK, &all, &old_);
  }
  ~SignalHold() { ::pthread_sigmask(SIG_SETMASK, &old_, nullptr); }

 private:
  sigset_t old_;
};

// The descriptor a path names: /dev/stdout, /dev/stderr, /dev/fd/N and
// /proc/self/fd/N; -1 for any other path.
int DescriptorOf(const std::string& path) {
  if (path == "/dev/stdout") return 1;
  if (path == "/dev/stderr") return 2;
  for (const char* prefix : {"/dev/fd/", "/proc/self/fd/"}) {
    const size_t n = std::strlen(prefix);
    if (path.compare(0, n, prefix) != 0 || path.size() == n || path.size() > n + 9) continue;
    if (!std::all_of(path.begin() + std::ptrdiff_t(n), path.end(), [](char c) { return c >= '0' && c <= '9'; }))
      continue;
    return std::atoi(path.c_str() + n);
  }
  return -1;
}

// The directory part of a path, with its slash ("" for a bare name).
std::string DirectoryOf(const std::string& path) {
  size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? "" : path.substr(0, slash + 1);
}

std::string Error(int err) { return std::strerror(err); }

int ConnectSocket(const std::string& path) {
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  if (path.size() >= sizeof address.sun_path) {
    errno = ENAMETOOLONG;
    return -1;
  }
  std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
  int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    int err = errno;
    ::close(fd);
    errno = err;
    return -1;
  }
  return fd;
}

// Copies bytes 0..size of descriptor `from` over descriptor `to`.
bool CopyContents(int from, int to, off_t size) {
  std::vector<char> buffer(size_t(1) << 20);
  for (off_t at = 0; at < size;) {
    ssize_t got = ::pread(from, buffer.data(), std::min<off_t>(off_t(buffer.size()), size - at), at);
    if (got <= 0) {
      if (got < 0 && errno == EINTR) continue;
      if (got == 0) errno = EIO;
      return false;
    }
    for (ssize_t put = 0; put < got;) {
      ssize_t n = ::pwrite(to, buffer.data() + put, size_t(got - put), at + put);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      put += n;
    }
    at += got;
  }
  return true;
}

}  // namespace

void InstallSignalCleanup() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT, SIGILL,  SIGTRAP,   SIGABRT, SIGBUS,  SIGFPE,
                              SIGUSR1, SIGSEGV, SIGUSR2, SIGPIPE, SIGALRM,   SIGTERM, SIGXCPU, SIGXFSZ,
                              SIGVTALRM, SIGPROF, SIGIO, SIGSYS};
#ifdef SIGSTKFLT
  signals.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
  signals.push_back(SIGPWR);
#endif
  for (int s = SIGRTMIN; s <= SIGRTMAX; ++s) signals.push_back(s);
  struct sigaction cleanup {};
  cleanup.sa_handler = CleanupAndDie;
  cleanup.sa_flags = SA_RESTART;
  sigfillset(&cleanup.sa_mask);
  for (int s : signals) {
    struct sigaction old {};
    // An ignored signal stays ignored (nohup), a handled one handled (the
    // sanitizers' fault handlers).
    if (::sigaction(s, nullptr, &old) != 0 || (old.sa_flags & SA_SIGINFO) || old.sa_handler != SIG_DFL) continue;
    ::sigaction(s, &cleanup, nullptr);
  }
}

OutputFile::OutputFile(const std::string& path) : name_(path) {
  Open(path);
  // An output that can go back to where it started can be written out of order.
  if (const off_t at = ::ftello(f_); at >= 0 && ::fseeko(f_, at, SEEK_SET) == 0) base_ = at;
}

void OutputFile::Open(const std::string& path) {
  if (path == "-") {
    f_ = stdout;
    return;
  }
  // Follow links to the file they name; stop at a descriptor's name.
  std::string p = path;
  struct stat st {};
  bool exists = true;
  int fd = -1;
  for (int hops = 0;; ++hops) {
    if (int d = DescriptorOf(p); d >= 0) {
      fd = ::fcntl(d, F_DUPFD_CLOEXEC, 3);
      if (fd < 0) Fail("cannot write", errno);
      break;
    }
    if (::lstat(p.c_str(), &st) != 0) {
      if (errno != ENOENT) Fail("cannot write", errno);
      exists = false;
      break;
    }
    if (!S_ISLNK(st.st_mode)) break;
    if (hops == 40) Fail("cannot write", ELOOP);
    std::vector<char> link(size_t(st.st_size > 0 ? st.st_size : 255) + 2);
    ssize_t n = ::readlink(p.c_str(), link.data(), link.size() - 1);
    if (n < 0) Fail("cannot write", errno);
    std::string to(link.data(), size_t(n));
    p = to[0] == '/' ? to : DirectoryOf(p) + to;
  }
  if (fd < 0 && exists && S_ISDIR(st.st_mode)) throw ToolError(kExitOutput, "cannot write " + path + ": it is a directory");
  if (fd < 0 && exists && !S_ISREG(st.st_mode)) {
    fd = S_ISSOCK(st.st_mode) ? ConnectSocket(p) : ::open(p.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) Fail("cannot write", errno);
  }
  if (fd >= 0) {
    mode_ = Mode::kDirect;
    f_ = ::fdopen(fd, "wb");
    if (!f_) {
      int err = errno;
      ::close(fd);
      Fail("cannot write", err);
    }
    return;
  }

  // A regular file, or none yet: a temporary file in the same directory.
  mode_ = exists && st.st_nlink > 1 ? Mode::kOverwrite : Mode::kReplace;
  target_ = p;
  const std::string dir = DirectoryOf(p), base = p.substr(dir.size());
  if (base.empty()) throw ToolError(kExitOutput, "cannot write " + path + ": no file name");
  long nameMax = ::pathconf(dir.empty() ? "." : dir.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = 255;
  const size_t added = std::strlen("..tmp-XXXXXX");
  const size_t keep = size_t(nameMax) > added ? std::min(base.size(), size_t(nameMax) - added) : 0;
  temp_ = dir + "." + base.substr(0, keep) + ".tmp-XXXXXX";
  {
    SignalHold hold;
    fd = ::mkostemp(temp_.data(), O_CLOEXEC);
    if (fd >= 0) slot_ = RegisterTemp(temp_);
  }
  if (fd < 0) Fail("cannot create", errno);
  if (exists) {
    // The replaced file's owner where the process may set it, and its
    // permission bits (the set-id bits only with its owner).
    bool owner = ::fchown(fd, st.st_uid, st.st_gid) == 0;
    if (!owner) owner = st.st_uid == ::geteuid() && ::fchown(fd, uid_t(-1), st.st_gid) == 0;
    ::fchmod(fd, st.st_mode & (owner ? 07777 : 0777));
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    ::fchmod(fd, 0666 & ~mask);
  }
  f_ = ::fdopen(fd, "wb");
  if (!f_) {
    int err = errno;
    ::close(fd);
    DropTemp();
    Fail("cannot create", err);
  }
}

OutputFile::~OutputFile() {
  if (done_ || mode_ == Mode::kStdout) return;
  if (f_) std::fclose(f_);
  DropTemp();
}

void OutputFile::Fail(const std::string& what, int err) {
  throw ToolError(kExitOutput, what + " " + name_ + ": " + Error(err));
}

void OutputFile::DropTemp() {
  if (temp_.empty()) return;
  ::unlink(temp_.c_str());
  ReleaseTemp(slot_);
  slot_ = -1;
  temp_.clear();
}

void OutputFile::Write(const void* data, size_t bytes) {
  if (bytes && std::fwrite(data, 1, bytes, f_) != bytes) Fail("cannot write", errno);
}

uint64_t OutputFile::Position() const {
  const off_t at = ::ftello(f_);
  return at >= base_ ? uint64_t(at - base_) : 0;
}

void OutputFile::Seek(uint64_t offset) {
  if (base_ < 0 || offset > uint64_t(INT64_MAX - base_)) Fail("cannot seek in", ESPIPE);
  if (::fseeko(f_, off_t(base_ + int64_t(offset)), SEEK_SET) != 0) Fail("cannot seek in", errno);
}

void OutputFile::Commit() {
  if (std::fflush(f_) != 0 || std::ferror(f_)) Fail("cannot write", errno ? errno : EIO);
  switch (mode_) {
    case Mode::kStdout:
      done_ = true;
      return;
    case Mode::kDirect: {
      done_ = true;
      int bad = std::fclose(f_);
      f_ = nullptr;
      if (bad != 0) Fail("cannot write", errno);
      return;
    }
    case Mode::kReplace: CommitReplace(); return;
    case Mode::kOverwrite: CommitOverwrite(); return;
  }
}

void OutputFile::CommitReplace() {
  // On disk before the rename, so a crash cannot leave an empty file in the
  // old one's place.
  int err = ::fsync(fileno(f_)) == 0 ? 0 : errno;
  if (std::fclose(f_) != 0 && err == 0) err = errno;
  f_ = nullptr;
  done_ = true;
  if (err != 0 && err != EINVAL && err != EROFS) {  // EINVAL, EROFS: a file that cannot be synced
    DropTemp();
    Fail("cannot write", err);
  }
  if (std::rename(temp_.c_str(), target_.c_str()) != 0) {
    err = errno;
    DropTemp();
    Fail("cannot write", err);
  }
  ReleaseTemp(slot_);
  slot_ = -1;
  temp_.clear();
  const std::string dir = DirectoryOf(target_);
  int d = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (d >= 0) {
    ::fsync(d);
    ::close(d);
  }
}

void OutputFile::CommitOverwrite() {
  const int from = fileno(f_);
  const off_t size = ::lseek(from, 0, SEEK_END);
  done_ = true;
  auto fail = [&](int err) {
    std::fclose(f_);
    f_ = nullptr;
    DropTemp();
    Fail("cannot write", err);
  };
  if (size < 0) fail(errno);
  int to = ::open(target_.c_str(), O_WRONLY | O_CLOEXEC);
  if (to < 0) fail(errno);
  // Room first: a full disk refuses the output before a byte of the old
  // file is touched.
  if (size > 0)
    if (int e = ::posix_fallocate(to, 0, size); e != 0 && e != EOPNOTSUPP && e != EINVAL) {
      ::close(to);
      fail(e);
    }
  bool ok = CopyContents(from, to, size) && ::ftruncate(to, size) == 0;
  int err = ok ? 0 : errno;
  if (ok && ::fsync(to) != 0 && errno != EINVAL) ok = false, err = errno;
  if (::close(to) != 0 && ok) ok = false, err = errno;
  if (!ok) fail(err);
  std::fclose(f_);
  f_ = nullptr;
  DropTemp();
}

}  // namespace orvo::tool
