// Test support: a time limit inside the test process, so that a test that
// hangs (an input read that waits for ever, a called function that never
// returns) fails with a message naming it, well before CTest's limit.
//
// One watch thread serves every guard of the process. It is made when the
// program starts (test_main), before any test runs: every thread's start
// takes the loader's lock, and a test that left that lock held (Wine's
// loader keeps it after a fault inside a load or GetProcAddress) would keep
// a watch thread made later from ever running. A guard set afterwards only
// writes its time limit into the watch's table.
#pragma once

#include <windows.h>

// Starts the watch thread and returns once it runs; nothing when it runs
// already. false when no thread could be made.
bool hang_watch_start(void);
// Ends the watch thread, every guard gone with it, before the process ends
// itself: a 32-bit program that ends while such a thread waits now and then
// dies of SIGSEGV in Wine's exit. When the thread cannot end within a few
// seconds (its end, too, takes the loader's lock, which a test left held),
// the process would not end either: it ends here, saying so, with code 99.
void hang_watch_stop(void);

// Ends the whole test process with exit code 99 when the guard still stands
// after `ms`, saying so on stderr. A thread stuck in a console call or in a
// called function cannot be stopped safely on its own, so the process goes.
// Guards may nest, up to HANG_GUARDS_MAX at once.
class HangGuard {
  public:
    explicit HangGuard(DWORD ms, const char* what = "a test");
    ~HangGuard();
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

  private:
    int slot_;
};

enum : DWORD {
    // The limit of every test of a test program: test_main stands a guard of
    // this length over each test, beside whatever tighter guard a test sets
    // itself. The environment variable HANG_LIMIT_VARIABLE, where set, gives
    // another (the probe of the guard itself takes a short one).
    TEST_HANG_LIMIT_MS = 120000,
    HANG_GUARDS_MAX = 8,
};
#define HANG_LIMIT_VARIABLE "DLLPEEK_TEST_HANG_LIMIT_MS"
