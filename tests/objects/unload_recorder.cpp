// A DLL that appends its tag to the environment variable DLLPEEK_UNLOAD_LOG
// when it is unloaded, so a test can see the order of FreeLibrary calls.
#include <windows.h>

extern "C" __declspec(dllexport) int __stdcall unload_tag(void) {
    return UNLOAD_TAG;
}

extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD reason, void*) {
    if (reason == DLL_PROCESS_DETACH) {
        char log[64];
        DWORD n = GetEnvironmentVariableA("DLLPEEK_UNLOAD_LOG", log, sizeof log);
        if (n >= sizeof log - 1) n = 0;
        log[n] = UNLOAD_TAG;
        log[n + 1] = 0;
        SetEnvironmentVariableA("DLLPEEK_UNLOAD_LOG", log);
    }
    return TRUE;
}
