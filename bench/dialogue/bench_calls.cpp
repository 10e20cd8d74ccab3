// The tool's console calls in a session at 120 x 9001: a driver for a trace
// of them (scripts/bench.sh calls runs it under Wine's relay trace of the
// calls the tool makes, with time stamps, and scripts/console_calls.py reads
// the trace). Each round is a fresh session on 20,000 names: the tool
// started with the DLL's path, to its prompt; "expor" and a Tab, which
// completes it to "export_"; a second Tab, which lists every name, and a
// key behind it, to that key on the new prompt's row. Rounds alternate
// between the tool and a build of it whose console buffer holds one listing
// (names + 16 rows) instead of two, so that the trace shows what the
// buffer's height costs the console host. It prints each session's process
// id (as the trace writes it) and its times; the trace's reader pairs them.
// Judges nothing.
//
//     bench_calls.exe [ROUNDS]   2 rounds unless given
#include "bench/dialogue/bench_console.h"
#include "tests/e2e/tool_driver.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/wine_path.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

namespace {

const std::string PROMPT = "Enter the function to call: ";
const DWORD WAIT_MS = 120000;

bool cursor_row_reads(HANDLE output, const std::string& text) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output, &info)) return false;
    std::string row(text.size() + 1, '\0');
    DWORD read = 0;
    ReadConsoleOutputCharacterA(output, &row[0], (DWORD)row.size(), {0, info.dwCursorPosition.Y},
                                &read);
    return read == row.size() && row.compare(0, text.size(), text) == 0 && row.back() == ' ';
}

// Types `keys` and waits until the cursor's row reads the prompt and
// `shown`: the time in ms, -1 on a time-out.
double timed(ToolDriver& tool, HANDLE output, const std::string& keys, const std::string& shown) {
    double start = bench_now_ms(), end = start + WAIT_MS;
    tool.type(keys);
    while (bench_now_ms() < end)
        if (cursor_row_reads(output, PROMPT + shown)) return bench_now_ms() - start;
    return -1;
}

// One session of `exe`, labelled `label` in what it prints.
bool session(const char* label, const std::string& exe) {
    ToolDriver tool;
    tool.set_exe(exe);
    double start = bench_now_ms();
    if (!tool.start(" \"" + fixture_path("bench_exports_20000.dll") + "\"") ||
        !tool.attach_console())
        return false;
    HANDLE output = bench_open_output();
    bool ok = bench_wait_prompt(output, WAIT_MS);
    double prompt = bench_now_ms() - start;
    double first = ok ? timed(tool, output, "expor\t", "export_") : -1;
    double second = first >= 0 ? timed(tool, output, "\tq", "export_q") : -1;
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(output, &info);
    printf("session %-10s pid %04lx  buffer %dx%d  prompt %8.2f ms  first tab %8.2f ms  second "
           "tab %8.2f ms\n",
           label, tool.tool_id(), info.dwSize.X, info.dwSize.Y, prompt, first, second);
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
    return ok && second >= 0;
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    int rounds = argc > 1 ? atoi(argv[1]) : 2;
    if (rounds < 1) rounds = 1;
    BenchConsoleDefaults defaults; // put back at the end
    bench_set_geometry(BenchGeometry{120, 9001, 120, 30});
    std::string once = windows_path(ROOM_ONCE_EXE);
    printf("tool %s against %s, 20,000 names, 120x9001, %d rounds\n", tool_path().c_str(),
           once.c_str(), rounds);
    bool ok = true;
    for (int i = 0; i < rounds; i++) {
        ok &= session("2xnames", tool_path());
        ok &= session("1xnames", once);
    }
    return ok ? 0 : 1;
}
