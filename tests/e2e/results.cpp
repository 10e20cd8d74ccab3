// Functions whose results show how the tool prints a 32-bit value, one
// that removes three arguments from the stack that the tool never pushed,
// and one that writes to the tool's console before it returns.
#include <windows.h>

#include <stdint.h>

extern "C" __declspec(dllexport) int32_t minus_one(void) {
    return -1;
}
extern "C" __declspec(dllexport) uint32_t all_bits(void) {
    return 0xFFFFFFFFu;
}
extern "C" __declspec(dllexport) int32_t smallest(void) {
    return INT32_MIN;
}
extern "C" __declspec(dllexport) int32_t largest(void) {
    return INT32_MAX;
}
// Bits above the low 32 (in RAX on x86-64, in EDX on i686) are not shown.
extern "C" __declspec(dllexport) uint64_t above_32_bits(void) {
    return 0x100000005ull;
}
extern "C" __declspec(dllexport) int32_t __stdcall stdcall_three(int32_t, int32_t, int32_t) {
    return 12345;
}

// 20 characters through the console's text stream, at the console's cursor.
extern "C" __declspec(dllexport) int32_t writes_to_the_console(void) {
    DWORD written = 0;
    WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), "ABCDEFGHIJKLMNOPQRST", 20, &written, nullptr);
    return 5;
}

extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD, void*) {
    return TRUE;
}
