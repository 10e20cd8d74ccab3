// Start-up benchmark: the time from the OK in the tool's file dialog to its
// prompt for a DLL with many exports, against a baseline program that writes
// as many names into a new console with the same calls per line.
#include "tests/e2e/tool_driver.h"
#include "tests/support/dialogs.h"
#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const char PROMPT_ROW[] = "Enter the function to call:";

double now_ms() {
    LARGE_INTEGER t, f;
    QueryPerformanceCounter(&t);
    QueryPerformanceFrequency(&f);
    return 1000.0 * (double)t.QuadPart / (double)f.QuadPart;
}

// Polls only the cursor's row: reading the whole buffer costs more than the
// tool takes per line.
bool wait_prompt(HANDLE output, DWORD timeout_ms) {
    double end = now_ms() + timeout_ms;
    char row[128];
    while (now_ms() < end) {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(output, &info)) {
            DWORD read = 0;
            ReadConsoleOutputCharacterA(output, row, sizeof PROMPT_ROW - 1,
                                        {0, info.dwCursorPosition.Y}, &read);
            if (read == sizeof PROMPT_ROW - 1 && memcmp(row, PROMPT_ROW, read) == 0) return true;
        }
        Sleep(1);
    }
    return false;
}

HANDLE open_output() {
    return CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                       nullptr, OPEN_EXISTING, 0, nullptr);
}

double time_tool(const std::string& dll) {
    ToolDriver tool;
    if (!tool.start()) return -1;
    HWND dialog = tool.wait_window(DIALOG_CLASS, "Choose a DLL");
    if (!dialog) return -1;
    // The dialog's start-up may still fill the box with its default name.
    bool typed = false;
    for (int i = 0; i < 500 && !(typed = dialog_type_file_name(dialog, dll)); i++) Sleep(20);
    if (!typed) return -1;
    double start = now_ms();
    dialog_press(dialog, IDOK);
    if (!tool.attach_console()) return -1;
    HANDLE output = open_output();
    bool ok = wait_prompt(output, 120000);
    double elapsed = now_ms() - start;
    CloseHandle(output);
    return ok ? elapsed : -1;
}

double time_baseline(const std::string& exe, int count) {
    std::string event_name = "dllpeek-bench-go-" + std::to_string(GetCurrentProcessId());
    HANDLE go = CreateEventA(nullptr, TRUE, FALSE, event_name.c_str());
    std::string command = "\"" + exe + "\" " + event_name + " " + std::to_string(count);
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info))
        return -1;
    Sleep(300); // let it reach its wait
    double start = now_ms();
    SetEvent(go);
    double elapsed = -1;
    for (int i = 0; i < 2000 && !AttachConsole(info.dwProcessId); i++) Sleep(1);
    HANDLE output = open_output();
    if (wait_prompt(output, 120000)) elapsed = now_ms() - start;
    CloseHandle(output);
    FreeConsole();
    TerminateProcess(info.hProcess, 0);
    WaitForSingleObject(info.hProcess, 10000);
    CloseHandle(info.hProcess);
    CloseHandle(info.hThread);
    CloseHandle(go);
    return elapsed;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() ? -1 : v[v.size() / 2];
}

} // namespace

int main(int argc, char** argv) {
    int runs = argc > 1 ? atoi(argv[1]) : 3;
    std::string dll = fixture_path("bench_exports_20000.dll");
    std::string baseline = windows_path(BASELINE_EXE);
    std::vector<double> tool_ms, base_ms;
    for (int i = 0; i < runs; i++) {
        tool_ms.push_back(time_tool(dll));
        base_ms.push_back(time_baseline(baseline, 20000));
        printf("run %d: tool %.1f ms, baseline %.1f ms\n", i + 1, tool_ms.back(), base_ms.back());
        fflush(stdout);
    }
    double t = median(tool_ms), b = median(base_ms);
    printf("20000 exports, median of %d runs: tool %.1f ms to the prompt, baseline %.1f ms, "
           "ratio %.2f\n",
           runs, t, b, b > 0 ? t / b : 0.0);
    return t > 0 && b > 0 ? 0 : 1;
}
