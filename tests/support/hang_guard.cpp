// hang_guard.cpp: the watch thread of HangGuard.
#include "tests/support/hang_guard.h"

#include <stdio.h>

// Only the pointer `what` is kept, so the text must outlive the guard.
HangGuard::HangGuard(DWORD ms, const char* what) : ms_(ms), what_(what) {
    // The event must exist before the thread that waits on it starts.
    done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    thread_ = CreateThread(nullptr, 0, watch, this, 0, nullptr);
}

HangGuard::~HangGuard() {
    SetEvent(done_);
    // The watch thread reads this object's fields, so it must have ended before they and the
    // handles go.
    WaitForSingleObject(thread_, INFINITE);
    CloseHandle(thread_);
    CloseHandle(done_);
}

DWORD WINAPI HangGuard::watch(void* data) {
    HangGuard* guard = (HangGuard*)data;
    if (WaitForSingleObject(guard->done_, guard->ms_) == WAIT_TIMEOUT) {
        fprintf(stderr, "%s still runs after %lu ms: ending the process\n", guard->what_,
                (unsigned long)guard->ms_);
        fflush(stderr);
        TerminateProcess(GetCurrentProcess(), 99);
    }
    return 0;
}
