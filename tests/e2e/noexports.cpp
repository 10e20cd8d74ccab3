// A DLL without any export directory: linked as a DLL without -shared.
#include <windows.h>

extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD, void*) {
    return TRUE;
}
