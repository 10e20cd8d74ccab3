// A DLL that fails to load and leaves behind what a statically linked C
// runtime leaves when its start-up fails: a fiber-local-storage callback,
// registered with a value set, that nothing frees. The loader unmaps the
// DLL; the callback stays registered and runs at the end of the process,
// on code that is no longer there.
#include <windows.h>

#include <stdint.h>

static void WINAPI left_behind_callback(void*) {}

extern "C" __declspec(dllexport) int32_t left_behind(void) {
    return 1;
}

extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD reason, void*) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    DWORD slot = FlsAlloc(left_behind_callback);
    if (slot != FLS_OUT_OF_INDEXES) FlsSetValue(slot, (void*)1);
    return FALSE;
}
