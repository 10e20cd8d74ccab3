// Start-up benchmark: the time from the OK in the tool's file dialog to its
// prompt for a DLL with many exports, against a baseline program that writes
// as many names into a new console with the console calls per line that the
// tool made before its output was written behind (fill, write, cursor, and a
// whole-buffer scroll per line at the window's bottom). Both run on two
// console geometries, set as the prefix's defaults for new consoles.
#include "bench/dialogue/bench_console.h"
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

double time_tool(const std::string& dll) {
    ToolDriver tool;
    if (!tool.start()) return -1;
    HWND dialog = tool.wait_window(DIALOG_CLASS, "Choose a DLL");
    if (!dialog) return -1;
    // The dialog's start-up may still fill the box with its default name.
    bool typed = false;
    for (int i = 0; i < 500 && !(typed = dialog_type_file_name(dialog, dll)); i++) Sleep(20);
    if (!typed) return -1;
    double start = bench_now_ms();
    dialog_press(dialog, IDOK);
    if (!tool.attach_console()) return -1;
    HANDLE output = bench_open_output();
    bool ok = bench_wait_prompt(output, 300000);
    double elapsed = bench_now_ms() - start;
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
    double start = bench_now_ms();
    SetEvent(go);
    double elapsed = -1;
    for (int i = 0; i < 2000 && !AttachConsole(info.dwProcessId); i++) Sleep(1);
    HANDLE output = bench_open_output();
    if (bench_wait_prompt(output, 300000)) elapsed = bench_now_ms() - start;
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

const BenchGeometry geometries[] = {{80, 300, 80, 25}, {120, 9001, 120, 30}};

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0); // each figure as soon as it is measured
    int runs = argc > 1 ? atoi(argv[1]) : 3;
    std::string dll = fixture_path("bench_exports_20000.dll");
    std::string baseline = windows_path(BASELINE_EXE);
    BenchConsoleDefaults defaults; // put back at the end

    int status = 0;
    for (const BenchGeometry& g : geometries) {
        bench_set_geometry(g);
        std::vector<double> tool_ms, base_ms;
        for (int i = 0; i < runs; i++) {
            tool_ms.push_back(time_tool(dll));
            base_ms.push_back(time_baseline(baseline, 20000));
            printf("%dx%d/%dx%d run %d: tool %.1f ms, baseline %.1f ms\n", g.width, g.height,
                   g.window_width, g.window_height, i + 1, tool_ms.back(), base_ms.back());
            fflush(stdout);
        }
        double t = median(tool_ms), b = median(base_ms);
        printf("%dx%d/%dx%d, 20000 exports, median of %d runs: tool %.1f ms to the prompt, "
               "baseline (the per-line call pattern) %.1f ms, baseline/tool %.1f\n",
               g.width, g.height, g.window_width, g.window_height, runs, t, b, t > 0 ? b / t : 0.0);
        fflush(stdout);
        if (t <= 0 || b <= 0) status = 1;
    }
    return status;
}
