// A DLL that leaves a mark when a process loads it: it creates the file that
// the environment variable DLLPEEK_LOAD_MARK names, so that a test can see
// whether the tool went as far as loading it.
#include <windows.h>

extern "C" __declspec(dllexport) int marked(void) {
    return 1;
}

extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD reason, void*) {
    if (reason == DLL_PROCESS_ATTACH) {
        char path[MAX_PATH];
        DWORD n = GetEnvironmentVariableA("DLLPEEK_LOAD_MARK", path, sizeof path);
        if (n > 0 && n < sizeof path) {
            HANDLE file = CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                                      FILE_ATTRIBUTE_NORMAL, nullptr);
            if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
        }
    }
    return TRUE;
}
