// Widening benchmark: the time from the tool's start (the DLL's path on its
// command line) to its prompt on screen, where the prompt's row is widened
// for a long name and where nothing needs to be widened.
//
//   fit      on DLLs whose names all fit an 80-column prompt row (20,000
//            generated names; the system's kernel32; 5,000 names, the
//            longest of 51 characters), this build's tool against another
//            build of it given as BASELINE (today's, say): on 80 x 300 and
//            120 x 9001
//   widened  this build's tool on 5,000 names, one of them 250 characters
//            long (the buffer widened to 279 columns), against the same DLL
//            with that name cut to 51 characters (nothing widened): on
//            80 x 150 (Wine's default for a new console) and 120 x 9001
//   cap      the same with the name 995 characters long (1,024 columns, the
//            former cap), 1,272 (1,301 columns) and 1,283 (the cap of 1,312),
//            against 51, with the tool's memory at its prompt: its committed
//            bytes and the peak of its working set
//
// Contender and baseline run in alternating rounds; each figure is the
// median of the rounds, printed with the ratio. Judges nothing.
//
//     bench_widen.exe [ROUNDS [BASELINE]]   5 rounds unless given; BASELINE
//                                           is another build's exe of this
//                                           kind (Windows path); without it
//                                           the fit part is left out
#include "bench/dialogue/bench_console.h"
#include "tests/e2e/tool_driver.h"
#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <psapi.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// The tool's memory at one moment, in MB.
struct Memory {
    double committed_mb = 0, peak_mb = 0;
};

// One start of `exe` (empty: this build's tool) with the DLL, to its prompt;
// -1 when it did not get there. The width of the buffer then, in `width`,
// and the tool's memory in `memory`.
double time_to_prompt(const std::string& exe, const std::string& dll, int* width,
                      Memory* memory = nullptr) {
    ToolDriver tool;
    if (!exe.empty()) tool.set_exe(exe);
    double start = bench_now_ms();
    if (!tool.start(" \"" + dll + "\"") || !tool.attach_console()) return -1;
    HANDLE output = bench_open_output();
    bool ok = bench_wait_prompt(output, 300000);
    double elapsed = bench_now_ms() - start;
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(output, &info);
    *width = info.dwSize.X;
    CloseHandle(output);
    if (memory) {
        HANDLE process =
            OpenProcess(PROCESS_QUERY_INFORMATION | PROCESS_VM_READ, FALSE, tool.process_id());
        PROCESS_MEMORY_COUNTERS counters = {};
        counters.cb = sizeof counters;
        // Wine leaves PrivateUsage of the larger record at 0; the commit
        // charge (PagefileUsage) it does give.
        if (process && K32GetProcessMemoryInfo(process, &counters, sizeof counters)) {
            memory->committed_mb = counters.PagefileUsage / 1048576.0;
            memory->peak_mb = counters.PeakWorkingSetSize / 1048576.0;
        }
        if (process) CloseHandle(process);
    }
    return ok ? elapsed : -1;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() || v.front() < 0 ? -1 : v[v.size() / 2];
}

// A contender and a baseline: an exe (empty for this build's tool) and a DLL each.
struct Side {
    std::string exe, dll;
};

// Rounds of both sides, alternating; prints one line with both medians and
// their ratio. False when a start failed.
bool compare(const char* what, const BenchGeometry& g, const Side& contender, const Side& baseline,
             int rounds) {
    std::vector<double> a, b;
    int width_a = 0, width_b = 0;
    for (int i = 0; i < rounds; i++) {
        a.push_back(time_to_prompt(contender.exe, contender.dll, &width_a));
        b.push_back(time_to_prompt(baseline.exe, baseline.dll, &width_b));
    }
    double ma = median(a), mb = median(b);
    printf("%-40s %3dx%-4d  contender %8.1f ms (%3d columns)  baseline %8.1f ms (%3d columns)  "
           "contender/baseline %.3f\n",
           what, g.width, g.height, ma, width_a, mb, width_b, ma > 0 && mb > 0 ? ma / mb : 0.0);
    fflush(stdout);
    return ma > 0 && mb > 0;
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    int rounds = argc > 1 ? atoi(argv[1]) : 5;
    if (rounds < 1) rounds = 1;
    std::string baseline = argc > 2 ? argv[2] : "";
    BenchConsoleDefaults defaults; // put back at the end
    printf("tool %s, %d rounds, medians\n", tool_path().c_str(), rounds);

    bool ok = true;
    if (!baseline.empty()) {
        printf("fit: no name needs a wider row; baseline %s\n", baseline.c_str());
        const char* const dlls[][2] = {
            {"20,000 names", "bench_exports_20000.dll"},
            {"kernel32", nullptr},
            {"5,000 names, the longest of 51", "bench_long_51.dll"},
        };
        for (const BenchGeometry& g :
             {BenchGeometry{80, 300, 80, 25}, BenchGeometry{120, 9001, 120, 30}}) {
            bench_set_geometry(g);
            for (const auto& d : dlls) {
                std::string dll = d[1] ? fixture_path(d[1]) : "C:\\windows\\system32\\kernel32.dll";
                ok &= compare(d[0], g, {"", dll}, {baseline, dll}, rounds);
            }
        }
    }
    printf("widened: this tool, 5,000 names, one of 250 characters (contender) or cut to 51\n");
    for (const BenchGeometry& g :
         {BenchGeometry{80, 150, 80, 25}, BenchGeometry{120, 9001, 120, 30}}) {
        bench_set_geometry(g);
        ok &= compare("widened against not widened", g, {"", fixture_path("bench_long_250.dll")},
                      {"", fixture_path("bench_long_51.dll")}, rounds);
    }
    printf("cap: this tool, 5,000 names, the longest 995, 1,272 or 1,283 characters (contender) or "
           "51\n");
    for (const BenchGeometry& g :
         {BenchGeometry{80, 150, 80, 25}, BenchGeometry{120, 9001, 120, 30}}) {
        bench_set_geometry(g);
        for (const char* dll :
             {"bench_long_995.dll", "bench_long_1272.dll", "bench_long_1283.dll"}) {
            std::vector<double> a, b;
            Memory ma, mb;
            int width_a = 0, width_b = 0;
            for (int i = 0; i < rounds; i++) {
                a.push_back(time_to_prompt("", fixture_path(dll), &width_a, &ma));
                b.push_back(time_to_prompt("", fixture_path("bench_long_51.dll"), &width_b, &mb));
            }
            double ta = median(a), tb = median(b);
            printf(
                "%-20s %3dx%-4d  contender %8.1f ms (%4d columns, committed %6.1f MB, peak %6.1f "
                "MB)  baseline %8.1f ms (%4d columns, committed %6.1f MB, peak %6.1f MB)  "
                "contender/baseline %.3f\n",
                dll, g.width, g.height, ta, width_a, ma.committed_mb, ma.peak_mb, tb, width_b,
                mb.committed_mb, mb.peak_mb, ta > 0 && tb > 0 ? ta / tb : 0.0);
            ok &= ta > 0 && tb > 0;
        }
    }
    return ok ? 0 : 1;
}
