// A test program whose second test waits behind the loader's lock, which its
// first test left held, as Wine's loader leaves it after a fault inside a
// load or GetProcAddress: from then on no thread starts. Only the hang guard
// can end it early: its CTest entry sets a short limit and is marked to
// fail, so it passes only when the guard ended the process. Every other road
// passes the program (the lock not to be had, the thread started after
// all, a wait that outlasted the guard), and so fails the entry.
#include "tests/support/hang_guard.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

typedef LONG(NTAPI* LockLoaderLock)(ULONG flags, ULONG* state, ULONG_PTR* cookie);

DWORD WINAPI thread_that_returns(void*) {
    return 0;
}

TEST(HeldLoaderLock, IsLeftHeld) {
    LockLoaderLock lock =
        (LockLoaderLock)(void*)GetProcAddress(GetModuleHandleA("ntdll.dll"), "LdrLockLoaderLock");
    ULONG_PTR cookie = 0;
    if (lock) lock(0, nullptr, &cookie);
    EXPECT_NE(lock, nullptr);
}

// Waits far longer than the guard's limit for a thread whose start waits
// for the lock.
TEST(HeldLoaderLock, ThreadStartWaitsForIt) {
    HANDLE thread = CreateThread(nullptr, 0, thread_that_returns, nullptr, 0, nullptr);
    if (thread) {
        WaitForSingleObject(thread, 60000);
        CloseHandle(thread);
    }
}

} // namespace
