// Functions that start a thread which faults, an exception that no frame
// of that thread handles: one waits for the thread, the other returns at
// once and the thread faults a little later, while the tool waits for Enter.
// Built with FAULT_AT_LOAD 1, the DLL starts such a thread as it loads, and
// it faults while the tool waits at its prompt.
#include <windows.h>

#include <stdint.h>

static int32_t* volatile null_pointer;

static DWORD WINAPI fault_now(void*) {
    return (DWORD)*null_pointer;
}
// Long enough for the tool to reach its wait for Enter after the call, or,
// at load, for a test to reach the prompt and type there first, also on a
// busy machine.
#if FAULT_AT_LOAD
static const DWORD FAULT_DELAY_MS = 3000;
#else
static const DWORD FAULT_DELAY_MS = 2000;
#endif

static DWORD WINAPI fault_later(void*) {
    Sleep(FAULT_DELAY_MS);
    return (DWORD)*null_pointer;
}

extern "C" __declspec(dllexport) int32_t thread_faults(void) {
    HANDLE thread = CreateThread(nullptr, 0, fault_now, nullptr, 0, nullptr);
    if (!thread) return 0;
    WaitForSingleObject(thread, INFINITE);
    return 1;
}

extern "C" __declspec(dllexport) int32_t thread_faults_later(void) {
    HANDLE thread = CreateThread(nullptr, 0, fault_later, nullptr, 0, nullptr);
    if (!thread) return 0;
    CloseHandle(thread);
    return 7;
}

extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD reason, void*) {
#if FAULT_AT_LOAD
    // The thread runs once the loader lets go of its lock, after the load.
    if (reason == DLL_PROCESS_ATTACH) {
        HANDLE thread = CreateThread(nullptr, 0, fault_later, nullptr, 0, nullptr);
        if (thread) CloseHandle(thread);
    }
#else
    (void)reason;
#endif
    return TRUE;
}
