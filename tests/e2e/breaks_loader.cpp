// A DLL whose entry code breaks the system's loader itself: it overwrites
// the start of ntdll's exception dispatcher with an invalid instruction and
// then faults, so that every exception raises the next. Wine recurses until
// the stack overflows and ends the process with exit code 0; nothing of the
// program that loads it runs again.
#include <windows.h>

extern "C" __declspec(dllexport) int breaks_loader(void) {
    return 1;
}

extern "C" BOOL __stdcall DllEntry(HINSTANCE, DWORD reason, void*) {
    if (reason != DLL_PROCESS_ATTACH) return TRUE;
    HMODULE ntdll = GetModuleHandleA("ntdll.dll");
    unsigned char* dispatcher =
        ntdll ? (unsigned char*)GetProcAddress(ntdll, "KiUserExceptionDispatcher") : nullptr;
    DWORD old;
    if (dispatcher && VirtualProtect(dispatcher, 2, PAGE_EXECUTE_READWRITE, &old)) {
        dispatcher[0] = 0x0F; // ud2
        dispatcher[1] = 0x0B;
    }
    *(volatile int*)nullptr = 1;
    return TRUE;
}
