// hang_guard.cpp: the watch thread of every HangGuard and its table of
// limits.
#include "tests/support/hang_guard.h"

#include <stdio.h>
#include <string.h>

namespace {

struct GuardSlot {
    bool used;
    ULONGLONG deadline; // GetTickCount64 at which the guard's time is up
    DWORD ms;
    const char* what;
};

// The watch: its thread and the table it reads, under a lock of its own
// (never the loader's: a test may hold that one for ever).
struct HangWatch {
    CRITICAL_SECTION lock;
    bool lock_made;
    HANDLE wake;    // auto-reset: a guard was set or taken down, or the watch ends
    HANDLE running; // manual-reset: the thread has started and runs its loop
    HANDLE thread;
    bool stopping;
    GuardSlot guards[HANG_GUARDS_MAX];
};
HangWatch watch;

// stderr through the system alone: the watch must not wait for a lock of
// the C runtime's that the hung thread may hold.
void hang_say(const char* text) {
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_ERROR_HANDLE), text, (DWORD)strlen(text), &written, nullptr);
}

DWORD WINAPI hang_watch_thread(void*) {
    SetEvent(watch.running);
    for (;;) {
        EnterCriticalSection(&watch.lock);
        if (watch.stopping) {
            LeaveCriticalSection(&watch.lock);
            return 0;
        }
        ULONGLONG now = GetTickCount64();
        DWORD wait = INFINITE;
        for (const GuardSlot& guard : watch.guards) {
            if (!guard.used) continue;
            if (now >= guard.deadline) {
                char text[512];
                snprintf(text, sizeof text, "%s still runs after %lu ms: ending the process\n",
                         guard.what, (unsigned long)guard.ms);
                hang_say(text);
                TerminateProcess(GetCurrentProcess(), 99);
            }
            ULONGLONG left = guard.deadline - now;
            if (left < wait) wait = (DWORD)left;
        }
        LeaveCriticalSection(&watch.lock);
        WaitForSingleObject(watch.wake, wait);
    }
}

} // namespace

bool hang_watch_start(void) {
    if (!watch.lock_made) {
        InitializeCriticalSection(&watch.lock);
        watch.lock_made = true;
    }
    if (watch.thread) return true;
    watch.stopping = false;
    if (!watch.wake) watch.wake = CreateEventA(nullptr, FALSE, FALSE, nullptr);
    if (!watch.running) watch.running = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ResetEvent(watch.running);
    watch.thread = CreateThread(nullptr, 0, hang_watch_thread, nullptr, 0, nullptr);
    if (!watch.thread) return false;
    // Running, it is past the start that takes the loader's lock. Made too
    // late, while that lock is held, it would never run.
    if (WaitForSingleObject(watch.running, 30000) != WAIT_OBJECT_0) {
        hang_say("the hang guard's thread does not start: the loader's lock is held; "
                 "ending the process\n");
        TerminateProcess(GetCurrentProcess(), 99);
    }
    return true;
}

void hang_watch_stop(void) {
    if (!watch.thread) return;
    EnterCriticalSection(&watch.lock);
    watch.stopping = true;
    for (GuardSlot& guard : watch.guards) guard.used = false;
    LeaveCriticalSection(&watch.lock);
    SetEvent(watch.wake);
    if (WaitForSingleObject(watch.thread, 10000) != WAIT_OBJECT_0) {
        hang_say("the hang guard's thread does not end: the loader's lock is held; "
                 "ending the process\n");
        TerminateProcess(GetCurrentProcess(), 99);
    }
    CloseHandle(watch.thread);
    watch.thread = nullptr;
}

HangGuard::HangGuard(DWORD ms, const char* what) : slot_(-1) {
    if (!hang_watch_start()) {
        hang_say("the hang guard's thread could not be made: ending the process\n");
        TerminateProcess(GetCurrentProcess(), 99);
    }
    EnterCriticalSection(&watch.lock);
    for (int i = 0; i < (int)HANG_GUARDS_MAX && slot_ < 0; i++)
        if (!watch.guards[i].used) slot_ = i;
    if (slot_ >= 0) watch.guards[slot_] = {true, GetTickCount64() + ms, ms, what};
    LeaveCriticalSection(&watch.lock);
    if (slot_ < 0) {
        // A test unguarded would hang to CTest's limit: none is.
        hang_say("more hang guards at once than the watch holds: ending the process\n");
        TerminateProcess(GetCurrentProcess(), 99);
    }
    SetEvent(watch.wake);
}

HangGuard::~HangGuard() {
    EnterCriticalSection(&watch.lock);
    watch.guards[slot_].used = false;
    LeaveCriticalSection(&watch.lock);
    SetEvent(watch.wake);
}
