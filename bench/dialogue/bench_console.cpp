/*
 * Sizes new consoles through the user's registry defaults and watches a console's screen for the
 * tool's prompt. A BenchConsoleDefaults must be constructed before bench_set_geometry runs, since
 * it saves the values that its destructor writes back. The handle from bench_open_output is what
 * bench_wait_prompt polls, timed by bench_now_ms.
 */
#include "bench/dialogue/bench_console.h"

#include <string.h>

namespace {

const char PROMPT_ROW[] = "Enter the function to call:";

// New consoles take their size from these values of HKCU\Console, read when
// a console is made.
const char* const CONSOLE_VALUES[] = {"ScreenBufferSize", "WindowSize"};

bool read_console_value(const char* name, DWORD* value) {
    DWORD size = sizeof *value;
    // A value of another type than DWORD fails here and counts as not present.
    return RegGetValueA(HKEY_CURRENT_USER, "Console", name, RRF_RT_REG_DWORD, nullptr, value,
                        &size) == ERROR_SUCCESS;
}

void write_console_value(const char* name, DWORD value) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, "Console", 0, nullptr, 0, KEY_SET_VALUE, nullptr, &key,
                        nullptr) != ERROR_SUCCESS)
        return;
    RegSetValueExA(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof value);
    RegCloseKey(key);
}

} // namespace

double bench_now_ms(void) {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return 1000.0 * (double)t.QuadPart / (double)f.QuadPart;
}

HANDLE bench_open_output(void) {
    // CONOUT$ reaches the attached console's active buffer even when standard output is
    // redirected; the caller closes the handle.
    return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

bool bench_prompt_shown(HANDLE output) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output, &info)) return false;
    char row[sizeof PROMPT_ROW];
    DWORD read = 0;
    ReadConsoleOutputCharacterA(output, row, sizeof PROMPT_ROW - 1, {0, info.dwCursorPosition.Y},
                                &read);
    // The row has no NUL, so the length is checked first and bytes are compared.
    return read == sizeof PROMPT_ROW - 1 && memcmp(row, PROMPT_ROW, read) == 0;
}

bool bench_wait_prompt(HANDLE output, DWORD timeout_ms) {
    double end = bench_now_ms() + timeout_ms;
    while (bench_now_ms() < end) {
        if (bench_prompt_shown(output)) return true;
        // The pause limits polling load, but a prompt may be noticed about 5 ms late or more.
        Sleep(5);
    }
    return false;
}

void bench_set_geometry(const BenchGeometry& g) {
    // Height goes in the high word: 80 by 300 becomes 0x012C0050.
    write_console_value(CONSOLE_VALUES[0], (DWORD)(g.height << 16 | g.width));
    write_console_value(CONSOLE_VALUES[1], (DWORD)(g.window_height << 16 | g.window_width));
}

BenchConsoleDefaults::BenchConsoleDefaults() {
    for (int v = 0; v < 2; v++) had[v] = read_console_value(CONSOLE_VALUES[v], &saved[v]);
}

BenchConsoleDefaults::~BenchConsoleDefaults() {
    for (int v = 0; v < 2; v++)
        if (had[v]) write_console_value(CONSOLE_VALUES[v], saved[v]);
}
