// Test support: a time limit inside the test process, so that a test that
// hangs (an input read that waits for ever, a called function that never
// returns) fails with a message naming it, well before CTest's limit.
#pragma once

#include <windows.h>

// Ends the whole test process with exit code 99 when the guard still stands
// after `ms`, saying so on stderr. A thread stuck in a console call or in a
// called function cannot be stopped safely on its own, so the process goes.
class HangGuard {
  public:
    explicit HangGuard(DWORD ms, const char* what = "a test");
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

  private:
    static DWORD WINAPI watch(void* data);
    DWORD ms_;
    const char* what_;
    HANDLE done_;
    HANDLE thread_;
};

// The limit of every test of a test program: test_main stands a guard of
// this length over each test, beside whatever tighter guard a test sets
// itself.
enum : DWORD { TEST_HANG_LIMIT_MS = 120000 };
