// Exports under ordinals of their own (ordinals.def): names with explicit
// ordinals, and exports without a name between gaps, one taking arguments
// and one forwarded to kernel32. Each function returns its own ordinal, so
// a result tells which slot was called. Built a second time with
// REFUSE_TO_LOAD, whose DllMain refuses: listed, never loaded to run.
#include <windows.h>

#include <stdint.h>

extern "C" int32_t named_three(void) {
    return 3;
}
extern "C" int32_t named_five(void) {
    return 5;
}
extern "C" int32_t named_twelve(void) {
    return 12;
}
extern "C" int32_t nameless_seven(void) {
    return 7;
}
// Ten times the first plus the second: 42 for "4 2", 24 for "2 4".
extern "C" int32_t nameless_ten(intptr_t a, intptr_t b) {
    return (int32_t)(10 * a + b);
}
extern "C" int32_t nameless_fifteen(void) {
    return 15;
}

extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD reason, void*) {
#ifdef REFUSE_TO_LOAD
    return reason != DLL_PROCESS_ATTACH;
#else
    (void)reason;
    return TRUE;
#endif
}
