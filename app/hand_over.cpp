// hand_over.cpp: the machine kind of a DLL and the start of the twin.
// Uses the file and strings modules, the image layout's reading of the
// machine and kernel32; nothing that needs another system DLL.
#include "app/hand_over.h"

#include "runtime/file/file.h"
#include "runtime/library/image_layout.h"
#include "runtime/objects/objects.h"
#include "runtime/strings/strings.h"

// The twin's exe, beside this one.
#if defined(__x86_64__)
static const char TWIN_EXE[] = "dllpeek.exe";
#else
static const char TWIN_EXE[] = "dllpeek64.exe";
#endif

// Bytes of the file read for its machine: the PE header of any DLL lies far
// below, however long the DOS stub in front of it.
enum : uint32_t { HAND_OVER_HEAD_SIZE = 0x10000 };

uint32_t hand_over_machine(const char* path) {
    intptr_t file = file_open_read(NUMBER_ANY, path);
    if (!file) return 0;
    // The work area holds the bytes while they are read; nothing else is
    // written there meanwhile.
    size_t room = str_room();
    uint32_t want = room < HAND_OVER_HEAD_SIZE ? (uint32_t)room : HAND_OVER_HEAD_SIZE;
    uint32_t got = file_read_block(work_cursor, want);
    file_close(file);
    return layout_machine((const uint8_t*)work_cursor, got);
}

bool hand_over_to_twin(const char* path, bool handles, DWORD* exit_code) {
    // The command line "<folder>\<twin>" "<path>", in the work area.
    char* start = work_cursor;
    str_append("\"");
    char* exe = work_cursor;
    DWORD room = (DWORD)str_room();
    DWORD n = GetModuleFileNameA(nullptr, exe, room);
    // A name that fills the buffer was cut (and may lack its NUL).
    if (n == 0 || n >= room) {
        work_cursor = start;
        return false;
    }
    while (n > 0 && exe[n - 1] != '\\') n--;
    work_cursor = exe + n;
    str_append(TWIN_EXE);
    str_append("\" \"");
    str_append(path);
    str_append("\"");
    // On the area's last byte the line may have been cut: no start then.
    bool fits = str_room() > 1;

    // What the starter asked of the console and window (its colours, size
    // and show state, from a shortcut say) goes on to the twin; handles
    // only when asked for, and then the three standard ones alone, made
    // inheritable for it (the tool holds no other handle marked so).
    // Without, the twin gets none: Wine would hand it ours all the same,
    // and a twin whose output is a file lists there, not in a console.
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    startup.lpReserved = nullptr;
    startup.lpDesktop = nullptr;
    startup.lpTitle = nullptr;
    startup.dwFlags &= STARTF_USESHOWWINDOW | STARTF_USESIZE | STARTF_USEPOSITION |
                       STARTF_USECOUNTCHARS | STARTF_USEFILLATTRIBUTE;
    startup.cbReserved2 = 0;
    startup.lpReserved2 = nullptr;
    startup.dwFlags |= STARTF_USESTDHANDLES;
    HANDLE* standard = &startup.hStdInput; // input, output and error, in a row
    for (DWORD i = 0; i < 3; i++) {
        standard[i] = handles ? GetStdHandle(STD_INPUT_HANDLE - i) : nullptr;
        SetHandleInformation(standard[i], HANDLE_FLAG_INHERIT, HANDLE_FLAG_INHERIT);
    }
    PROCESS_INFORMATION twin;
    bool started = fits && CreateProcessA(nullptr, start, nullptr, nullptr, handles ? TRUE : FALSE,
                                          0, nullptr, nullptr, &startup, &twin);
    work_cursor = start;
    if (!started) return false;
    // A wait that fails is made again, twice; the twin's code is taken only
    // once it has ended: one still running reads as STILL_ACTIVE (259), no
    // code of the twin's.
    DWORD waited = WAIT_FAILED;
    for (uint32_t tries = 0; tries < 3 && waited == WAIT_FAILED; tries++)
        waited = WaitForSingleObject(twin.hProcess, INFINITE);
    if (waited != WAIT_OBJECT_0 || !GetExitCodeProcess(twin.hProcess, exit_code)) *exit_code = 0;
    CloseHandle(twin.hThread);
    CloseHandle(twin.hProcess);
    return true;
}
