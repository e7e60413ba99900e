// SPDX-License-Identifier: BSD-2-Clause
// main() of the test programs on Windows, in place of GoogleTest's. Built
// with ORVO_CPU_FROM_ENVIRONMENT for the programs that link the codec, which
// then take their CPU level from ORVO_CPU as support/gtest_main.cpp does.
//
// On Windows GoogleTest starts, for each thread that reports results, a
// thread that waits for that thread's end. When the process ends while such a
// thread still waits, wine now and then kills the process with SIGSEGV as it
// ends, after every test passed (more often on a loaded machine). So the
// tests run in a thread of their own: once it has been joined, GoogleTest's
// waiting thread ends too, and main returns only when it is the process's
// last thread.
#include <gtest/gtest.h>
#include <windows.h>
#include <tlhelp32.h>

#include <thread>

#if defined(ORVO_CPU_FROM_ENVIRONMENT)
#include "support/cpu_level.h"
#endif

namespace {

// Returns true when the calling thread is the only one of the process left,
// after waiting up to `milliseconds` for each other thread to end.
bool OnlyThreadAfterWaiting(DWORD milliseconds) {
  HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
  if (snapshot == INVALID_HANDLE_VALUE) return true;
  const DWORD process = GetCurrentProcessId(), self = GetCurrentThreadId();
  bool alone = true;
  THREADENTRY32 entry;
  entry.dwSize = sizeof entry;
  for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
    if (entry.th32OwnerProcessID != process || entry.th32ThreadID == self) continue;
    HANDLE thread = OpenThread(SYNCHRONIZE, FALSE, entry.th32ThreadID);
    if (!thread) continue;  // ended since the snapshot
    alone = alone && WaitForSingleObject(thread, milliseconds) == WAIT_OBJECT_0;
    CloseHandle(thread);
  }
  CloseHandle(snapshot);
  return alone;
}

}  // namespace

int main(int argc, char** argv) {
#if defined(ORVO_CPU_FROM_ENVIRONMENT)
  if (!orvo_test::ApplyCpuLevelFromEnvironment()) return 2;
#endif
  int result = 1;
  std::thread tests([&] {
    testing::InitGoogleTest(&argc, argv);
    result = RUN_ALL_TESTS();
  });
  tests.join();
  // A thread a test left running would keep the process: give up after ~2 s.
  for (int round = 0; round < 20 && !OnlyThreadAfterWaiting(100); ++round) {
  }
  return result;
}
