// Names for the Tab at the prompt (the names come from the .def file the
// build writes): two with a common beginning, one alone under its
// beginning, parts of names in their middles, and names of 250 and 300
// characters, longer than the listing prints. Each function returns a
// number of its own. Built a second time with REFUSE_TO_LOAD, whose DllMain
// refuses: listed, never loaded to run.
#include <windows.h>

extern "C" int tab_common_alpha(void) {
    return 11;
}
extern "C" int tab_common_beta(void) {
    return 12;
}
extern "C" int tab_unique_function(void) {
    return 13;
}
extern "C" int one_shared_x(void) {
    return 14;
}
extern "C" int two_shared_y(void) {
    return 15;
}
extern "C" int middle_part_once(void) {
    return 16;
}
extern "C" int length_250(void) {
    return 250;
}
extern "C" int length_300(void) {
    return 300;
}

extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD reason, void*) {
#ifdef REFUSE_TO_LOAD
    return reason != DLL_PROCESS_ATTACH;
#else
    (void)reason;
    return TRUE;
#endif
}
