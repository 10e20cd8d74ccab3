// Functions under names too long for the prompt's row of an 80-column
// console (the names come from the .def file the build writes): each
// returns the length of its name.
#include <windows.h>

extern "C" int length_52(void) {
    return 52;
}
extern "C" int length_53(void) {
    return 53;
}
extern "C" int length_120(void) {
    return 120;
}
extern "C" int length_250(void) {
    return 250;
}

extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD, void*) {
    return TRUE;
}
