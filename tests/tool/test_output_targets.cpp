// SPDX-License-Identifier: BSD-2-Clause
// Where the output goes: regular files are replaced whole (mode kept, links
// followed, hard links kept, long names served), everything else is written
// directly and stays what it was, a write error exits 1 and leaves an old
// file as it was, and a signal leaves no temporary file behind.
#include <gtest/gtest.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tool_fixture.h"

namespace {

using namespace orvo_tool_test;

// Uses lstat so that a link is seen as a link and not as the file it points to. The result of the
// call is not checked: the struct starts zeroed, so a missing name has mode 0 and fails every S_IS
// test made on it.
struct stat Lstat(const fs::path& p) {
  struct stat st {};
  ::lstat(p.c_str(), &st);
  return st;
}

class OutputTargets : public ToolTest {
 protected:
  // The expected bytes come from a decode to standard output, so the targets that are files are
  // compared with what the tool gives without a file of its own to replace.
  void SetUp() override {
    ToolTest::SetUp();
    WriteFile(P("in.y4m"), MakeY4m(64, 48, " F25:1 C420jpeg", 6));
    Ok("orvo encode -q in.y4m s.orvo");
    Ok("orvo decode -q s.orvo - > want.y4m");
    want_ = ReadFile(P("want.y4m"));
  }
  // No temporary output anywhere in the test folder.
  bool NoTemporaryFiles() {
    // The walk also enters a file system mounted below the folder, but only while it is mounted.
    for (const auto& e : fs::recursive_directory_iterator(dir_))
      if (e.path().filename().string().find(".tmp-") != std::string::npos) return false;
    return true;
  }
  std::string want_;
};

// Reads a UNIX socket's one connection to its end.
class SocketReader {
 public:
  // The socket is bound and listening before the constructor returns, so the tool can connect even
  // if the thread has not reached accept yet. No thread starts when that fails.
  explicit SocketReader(const fs::path& path) {
    fd_ = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    // One byte is held back and the struct is zeroed, so the path stays terminated.
    std::strncpy(a.sun_path, path.c_str(), sizeof a.sun_path - 1);
    ok_ = ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 1) == 0;
    // Started in the constructor's body, when every member exists, including got_, which is
    // declared after thread_ and filled by the thread.
    if (ok_) thread_ = std::thread([this] {
        int c = ::accept(fd_, nullptr, nullptr);
        char buffer[4096];
        for (ssize_t n; c >= 0 && (n = ::read(c, buffer, sizeof buffer)) > 0;) got_.append(buffer, size_t(n));
        if (c >= 0) ::close(c);
      });
  }
  // Joins only if Take has not done so, and before the close, so the listening descriptor stays
  // open while the thread may use it.
  ~SocketReader() {
    if (thread_.joinable()) thread_.join();
    ::close(fd_);
  }
  bool ok() const { return ok_; }
  // Waits for the sender to close the connection, since got_ belongs to the thread until then.
  // Call it once and only after ok() gave true: joining a thread that is not joinable throws.
  std::string Take() {
    thread_.join();
    return got_;
  }

 private:
  int fd_ = -1;
  bool ok_ = false;
  std::thread thread_;
  std::string got_;
};

struct Target {
  const char* name;
  std::function<bool()> make;  // false: cannot be made here (skipped)
  std::string run;             // shell line
  // The expected exit code of the whole shell line, so of its last command where several follow
  // each other.
  int code;
  std::function<void(const Outcome&)> check;
};

TEST_F(OutputTargets, EachKindOfTargetGetsTheOutputAndStaysWhatItWas) {
  // Making device nodes and mounting need root; without it those targets are skipped.
  const bool root = ::geteuid() == 0;
  // Linux allows 255 bytes in a name. The pattern .NAME.tmp- that the signal test looks for adds
  // at least 6, which makes 256 here, so a temporary name cannot simply be built from the whole
  // name.
  const std::string longName(250, 'n');
  const std::string old = "old contents\n";
  auto isChar = [](const fs::path& p) { return S_ISCHR(Lstat(p).st_mode); };
  // Lives outside the table because the socket target's make fills it and its check reads it.
  std::unique_ptr<SocketReader> socket;
  const std::vector<Target> targets = {
      {"a new file", [] { return true; }, "orvo decode -q s.orvo out", 0,
       [&](const Outcome&) {
         EXPECT_TRUE(ReadFile(P("out")) == want_);
         // The mask can only be read by setting it, so it is put back at once. With a mask of 022
         // the new file must have mode 0644.
         mode_t mask = ::umask(0);
         ::umask(mask);
         EXPECT_EQ(Lstat(P("out")).st_mode & 0777, 0666 & ~mask);
       }},
      {"a file of mode 600",
       [&] {
         WriteFile(P("out"), old);
         return ::chmod(P("out").c_str(), 0600) == 0;
       },
       "orvo decode -q s.orvo out", 0,
       [&](const Outcome&) {
         EXPECT_TRUE(ReadFile(P("out")) == want_);
         EXPECT_EQ(Lstat(P("out")).st_mode & 07777, 0600u);
       }},
      {"a symbolic link",
       [&] {
         WriteFile(P("real"), old);
         return ::symlink("real", P("out").c_str()) == 0;
       },
       "orvo decode -q s.orvo out", 0,
       [&](const Outcome&) {
         EXPECT_TRUE(S_ISLNK(Lstat(P("out")).st_mode));
         EXPECT_TRUE(ReadFile(P("real")) == want_);
       }},
      {"a link to a file not made yet", [&] { return ::symlink("later", P("out").c_str()) == 0; },
       "orvo decode -q s.orvo out", 0,
       [&](const Outcome&) {
         EXPECT_TRUE(S_ISLNK(Lstat(P("out")).st_mode));
         EXPECT_TRUE(ReadFile(P("later")) == want_);
       }},
      {"a file with a second hard link",
       [&] {
         WriteFile(P("out"), old);
         return ::link(P("out").c_str(), P("second").c_str()) == 0;
       },
       "orvo decode -q s.orvo out", 0,
       [&](const Outcome&) {
         // The same inode under both names shows that the output went into the shared file; a new
         // file renamed over one name would part them.
         EXPECT_EQ(Lstat(P("out")).st_ino, Lstat(P("second")).st_ino);
         EXPECT_TRUE(ReadFile(P("second")) == want_);
       }},
      {"a name of 250 characters", [] { return true; }, "orvo decode -q s.orvo " + longName, 0,
       [&](const Outcome&) { EXPECT_TRUE(ReadFile(P(longName)) == want_); }},
      {"a FIFO", [&] { return ::mkfifo(P("out").c_str(), 0600) == 0; },
       "cat out > got & orvo decode -q s.orvo out; wait", 0,
       [&](const Outcome&) {
         // The reader runs in the background because opening a FIFO for writing waits for a
         // reader, and the shell's wait lets cat finish before its copy is compared.
         EXPECT_TRUE(S_ISFIFO(Lstat(P("out")).st_mode));
         EXPECT_TRUE(ReadFile(P("got")) == want_);
       }},
      {"a link to standard output", [&] { return ::symlink("/proc/self/fd/1", P("out").c_str()) == 0; },
       "orvo decode -q s.orvo out | cat > got", 0,
       [&](const Outcome&) {
         EXPECT_TRUE(S_ISLNK(Lstat(P("out")).st_mode));
         EXPECT_TRUE(ReadFile(P("got")) == want_);
       }},
      {"/dev/fd/1", [] { return true; }, "orvo decode -q s.orvo /dev/fd/1 > got", 0,
       [&](const Outcome&) { EXPECT_TRUE(ReadFile(P("got")) == want_); }},
      {"a socket",
       [&] {
         socket = std::make_unique<SocketReader>(P("out"));
         return socket->ok();
       },
       "orvo decode -q s.orvo out", 0,
       [&](const Outcome&) {
         EXPECT_TRUE(socket->Take() == want_);
         EXPECT_TRUE(S_ISSOCK(Lstat(P("out")).st_mode));
       }},
      {"a null device", [&] { return root && ::mknod(P("out").c_str(), S_IFCHR | 0666, makedev(1, 3)) == 0; },
       "orvo decode -q s.orvo out", 0, [&](const Outcome&) { EXPECT_TRUE(isChar(P("out"))); }},
      {"a full device", [&] { return root && ::mknod(P("out").c_str(), S_IFCHR | 0666, makedev(1, 7)) == 0; },
       "orvo decode -q s.orvo out", 1,
       [&](const Outcome& r) {
         EXPECT_TRUE(isChar(P("out")));
         EXPECT_NE(r.err.find("orvo: cannot write out: No space left on device"), std::string::npos) << r.err;
       }},
      {"a file in a full file system",
       [&] {
         fs::create_directory(P("full"));
         // The decoded video cannot fit: six 4:2:0 frames of 64 * 48 * 3 / 2 = 4608 bytes are
         // 27648, and the file system holds 16384.
         if (!root || ::mount("tmpfs", P("full").c_str(), "tmpfs", 0, "size=16k") != 0) return false;
         WriteFile(P("full/out"), old);
         return ::link(P("full/out").c_str(), P("full/second").c_str()) == 0 &&
                ::symlink("full/out", P("out").c_str()) == 0;
       },
       "orvo decode -q s.orvo full/second; orvo decode -q s.orvo out", 1,
       [&](const Outcome& r) {
         EXPECT_NE(r.err.find("No space left on device"), std::string::npos) << r.err;
         // One line from each of the two runs, through the hard link and through the symbolic
         // link.
         EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 2) << r.err;
         EXPECT_EQ(ReadFile(P("full/out")), old);
         // Must come before the unmount, which hides whatever was left in there; the unmount in
         // turn lets the loop remove the folder.
         EXPECT_TRUE(NoTemporaryFiles());
         ::umount(P("full").c_str());
       }},
      {"a file and a damaged stream",
       [&] {
         WriteFile(P("out"), old);
         std::string s = ReadFile(P("s.orvo"));
         s[200] ^= 1;
         WriteFile(P("bad.orvo"), s);
         return true;
       },
       "orvo decode -q bad.orvo out", 4, [&](const Outcome&) { EXPECT_EQ(ReadFile(P("out")), old); }},
  };
  for (const Target& t : targets) {
    SCOPED_TRACE(t.name);
    if (!t.make()) {
      // Printed by hand, as GTEST_SKIP would leave the test and drop the remaining targets.
      std::printf("[ SKIPPED  ] %s: cannot be made here\n", t.name);
      continue;
    }
    Outcome r = Sh(t.run);
    EXPECT_EQ(r.code, t.code) << r.err;
    t.check(r);
    EXPECT_TRUE(NoTemporaryFiles());
    socket.reset();
    // The targets share these names, so each must start without them. Names that do not exist are
    // no error, and a link is removed without touching its target.
    for (const char* f : {"out", "real", "later", "second", "got", "bad.orvo", "full"}) fs::remove_all(P(f));
    fs::remove(P(longName));
  }
}

// A signal that ends the run removes the temporary output.
TEST_F(OutputTargets, SignalsLeaveNoTemporaryFile) {
  ASSERT_EQ(::mkfifo(P("in.fifo").c_str(), 0600), 0);
  // Each of these ends a process by default, and the shell reports that as 128 plus the number,
  // such as 143 for TERM.
  const std::pair<const char*, int> signals[] = {
      {"USR1", SIGUSR1}, {"PIPE", SIGPIPE}, {"TERM", SIGTERM}, {"HUP", SIGHUP}, {"ALRM", SIGALRM}};
  for (const auto& [name, number] : signals) {
    SCOPED_TRACE(name);
    // The writer keeps the FIFO open, so the decode waits for more after the
    // last frame, its temporary output in place.
    Outcome r = Sh(std::string("(cat s.orvo; exec sleep 10) > in.fifo & w=$!; $ORVO decode -q in.fifo out.y4m & p=$!; ") +
                   "for i in $(seq 100); do ls -a | grep -q '^.out.y4m.tmp-' && break; sleep 0.05; done; "
                   "ls -a | grep -c '^.out.y4m.tmp-'; kill -" + name + " $p; wait $p; echo $?; kill $w");
    // The leading 1 is grep's count just before the signal; without it the test would also pass if
    // no temporary file had ever been made.
    EXPECT_EQ(r.out, "1\n" + std::to_string(128 + number) + "\n") << "the temporary file, then the exit status";
    EXPECT_TRUE(NoTemporaryFiles());
    EXPECT_FALSE(fs::exists(P("out.y4m")));
  }
}

}  // namespace
