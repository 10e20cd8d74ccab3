// The floor of the start-up benchmark: the least a program can do between
// its start and the tool's prompt. It lets go of any console it was started
// with, opens one of its own, loads the DLL, writes the empty line the
// listing opens with and the prompt, then waits to be ended.
//
//     floor.exe "PATH"   started, as the tool is, with the DLL's path
//     floor.exe -dialog  the DLL chosen in the open dialog the tool shows,
//                        with comctl32 and comdlg32 loaded for it
//     floor.exe -exit    ends at once: a process start and nothing else
//     floor.exe -start "EXE" "PATH"
//                        starts EXE with the path and waits for it: the
//                        least a hand-over to the twin can cost
//     floor.exe -rows N "PATH" (or -rows N -dialog)
//                        as above, but before the prompt the buffer is made
//                        as tall as the tool makes it for N names, and the
//                        N + 1 rows of a listing are written into it in one
//                        call: the least a listing that stays in the buffer
//                        can cost
//
// Built like the tool, without a C runtime start-up and importing kernel32
// alone; the FLOOR_IMPORT_* definitions add one import of each DLL they
// name, so that the cost of an import at process start can be measured.
#include <windows.h>

#if defined(FLOOR_IMPORT_USER32) || defined(FLOOR_IMPORT_ALL)
#define FLOOR_USER32 1
#endif
#if defined(FLOOR_IMPORT_COMCTL32) || defined(FLOOR_IMPORT_ALL)
#define FLOOR_COMCTL32 1
#endif
#if defined(FLOOR_IMPORT_COMDLG32) || defined(FLOOR_IMPORT_ALL)
#define FLOOR_COMDLG32 1
#endif
#if defined(FLOOR_IMPORT_MSVCRT) || defined(FLOOR_IMPORT_ALL)
#include <string.h>
#define FLOOR_MSVCRT 1
#endif

#include <commctrl.h>
#include <commdlg.h>

#include <stddef.h>

struct FloorState {
    char path[MAX_PATH * 4];
    char rows[16];
    OPENFILENAMEA dialog;
    void* volatile imported; // an imported function's address lands here, never called
};

static FloorState floor_state;

// The next argument of the command line at `at`, quoted or not, copied into
// `out` (cut to its room); gives what follows it.
static const char* floor_argument(const char* at, char* out, size_t room) {
    while (*at == ' ' || *at == '\t') at++;
    bool quoted = *at == '"';
    if (quoted) at++;
    size_t n = 0;
    while (*at && (quoted ? *at != '"' : *at != ' ' && *at != '\t')) {
        if (n + 1 < room) out[n++] = *at;
        at++;
    }
    out[n] = 0;
    return *at ? at + 1 : at;
}

static void floor_write(HANDLE out, const char* text) {
    DWORD n = 0, done = 0;
    while (text[n]) n++;
    WriteConsoleA(out, text, n, &done, nullptr);
}

// The open dialog as the tool shows it, the common controls initialised
// first; the chosen path goes to floor_state.path. Both DLLs are loaded
// here, not imported: the command-line floor must not pay for them.
static void floor_choose(void) {
    floor_state.path[0] = 0;
    FARPROC init = GetProcAddress(LoadLibraryA("comctl32.dll"), "InitCommonControls");
    FARPROC open = GetProcAddress(LoadLibraryA("comdlg32.dll"), "GetOpenFileNameA");
    if (!init || !open) ExitProcess(4);
    reinterpret_cast<decltype(&InitCommonControls)>(reinterpret_cast<void (*)(void)>(init))();
    OPENFILENAMEA* record = &floor_state.dialog;
    record->lStructSize = offsetof(OPENFILENAMEA, pvReserved);
    record->lpstrFilter = "DLL Files\0*.dll\0";
    record->lpstrFile = floor_state.path;
    record->nMaxFile = sizeof floor_state.path;
    record->lpstrTitle = "Choose a DLL";
    record->Flags = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY;
    if (!reinterpret_cast<decltype(&GetOpenFileNameA)>(reinterpret_cast<void (*)(void)>(open))(
            record))
        ExitProcess(5);
}

// Starts the command line that follows "-start" in `arguments` and ends
// with its exit code.
static void floor_start(const char* arguments) {
    char skipped[16];
    const char* rest = floor_argument(arguments, skipped, sizeof skipped);
    size_t n = 0;
    while (rest[n] && n + 1 < sizeof floor_state.path) {
        floor_state.path[n] = rest[n];
        n++;
    }
    floor_state.path[n] = 0;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // No standard handles, as a shell's double-click starts the tool: with
    // ours (a file, under wine-run) it would list into them, not a console.
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION twin;
    if (!CreateProcessA(nullptr, floor_state.path, nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &twin))
        ExitProcess(6);
    WaitForSingleObject(twin.hProcess, INFINITE);
    DWORD code = 0;
    GetExitCodeProcess(twin.hProcess, &code);
    ExitProcess(code);
}

// The listing's N + 1 rows, an empty one and "export_<i>" on each other,
// written in one call into a buffer made as tall as the tool makes its own
// (twice the rows and 16, within 4,194,304 cells and 32,766 rows), the
// cursor put on the row below them, where the window follows it.
static void floor_listing(HANDLE out, const char* count) {
    DWORD names = 0;
    for (; *count >= '0' && *count <= '9'; count++) names = names * 10 + (DWORD)(*count - '0');
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(out, &info)) ExitProcess(7);
    DWORD width = (DWORD)info.dwSize.X, rows = 2 * (names + 1) + 16;
    if (rows > 32766) rows = 32766;
    if (rows > (1u << 22) / width) rows = (1u << 22) / width;
    if (rows > (DWORD)info.dwSize.Y)
        SetConsoleScreenBufferSize(out, COORD{(SHORT)width, (SHORT)rows});
    else
        rows = (DWORD)info.dwSize.Y;
    DWORD lines = names + 1 < rows ? names + 1 : rows;
    CHAR_INFO* cells = (CHAR_INFO*)VirtualAlloc(nullptr, (SIZE_T)width * lines * sizeof(CHAR_INFO),
                                                MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!cells) ExitProcess(8);
    for (DWORD y = 0; y < lines; y++) {
        CHAR_INFO* row = cells + (SIZE_T)y * width;
        char text[24] = "export_";
        DWORD n = 7;
        char digits[12];
        DWORD d = 0;
        for (DWORD v = y; v; v /= 10) digits[d++] = (char)('0' + v % 10);
        while (d) text[n++] = digits[--d];
        if (y == 0) n = 0;
        for (DWORD x = 0; x < width; x++) {
            row[x].Char.UnicodeChar = (WCHAR)(x < n ? text[x] : ' ');
            row[x].Attributes = info.wAttributes;
        }
    }
    SMALL_RECT region = {0, 0, (SHORT)(width - 1), (SHORT)(lines - 1)};
    WriteConsoleOutputW(out, cells, COORD{(SHORT)width, (SHORT)lines}, COORD{0, 0}, &region);
    SetConsoleCursorPosition(out, COORD{0, (SHORT)(lines < rows ? lines : rows - 1)});
}

extern "C" __attribute__((force_align_arg_pointer)) void floor_entry(void) {
#ifdef FLOOR_USER32
    floor_state.imported = (void*)&MessageBoxA;
#endif
#ifdef FLOOR_COMCTL32
    floor_state.imported = (void*)&InitCommonControls;
#endif
#ifdef FLOOR_COMDLG32
    floor_state.imported = (void*)&GetOpenFileNameA;
#endif
#ifdef FLOOR_MSVCRT
    floor_state.imported = (void*)&strlen;
#endif
    char skipped[MAX_PATH * 4];
    const char* at = floor_argument(GetCommandLineA(), skipped, sizeof skipped); // the exe
    const char* after_path = floor_argument(at, floor_state.path, sizeof floor_state.path);
    if (lstrcmpA(floor_state.path, "-rows") == 0) {
        at = floor_argument(after_path, floor_state.rows, sizeof floor_state.rows);
        floor_argument(at, floor_state.path, sizeof floor_state.path);
    }
    if (lstrcmpA(floor_state.path, "-exit") == 0) ExitProcess(0);
    if (lstrcmpA(floor_state.path, "-dialog") == 0) floor_choose();
    if (lstrcmpA(floor_state.path, "-start") == 0) floor_start(at);
    FreeConsole();
    if (!AllocConsole()) ExitProcess(2);
    LoadLibraryExA(floor_state.path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH);
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    if (floor_state.rows[0]) {
        floor_listing(out, floor_state.rows);
        floor_write(out, "Enter the function to call: ");
        Sleep(INFINITE);
    }
    floor_write(out, "\r\nEnter the function to call: ");
    Sleep(INFINITE);
}
