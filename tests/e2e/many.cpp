// Thousands of export names, all for one function (see many.def).
#include <windows.h>

extern "C" int shared_result(void) {
    return 77;
}

extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD, void*) {
    return TRUE;
}
