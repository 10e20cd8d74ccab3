// Exports A, B and C, in that order of the name table.
#include <windows.h>

extern "C" __declspec(dllexport) int A(void) {
    return -1;
}
extern "C" __declspec(dllexport) int B(void) {
    return 2;
}
extern "C" __declspec(dllexport) int C(void) {
    return 3;
}

extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD, void*) {
    return TRUE;
}
