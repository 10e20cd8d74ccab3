// Start-up benchmark of the three roads to the tool's prompt, each against
// its floor, measured in one run in interleaved rounds:
//
//   command line  the tool started with the DLL's path, from CreateProcess to
//                 the prompt on screen; against the floor program started so
//   hand-over     the tool given a DLL of the other kind, which it hands to
//                 its twin, to the twin's prompt; against the twin started
//                 directly with that DLL
//   dialog        the tool's file dialog answered, from the OK to the prompt;
//                 against the floor showing the same dialog
//
// on two console geometries (Wine's default for a new console, 80 x 150,
// and 120 x 9001 as Windows 10 and 11 give), set for the run as the prefix's
// defaults for new consoles, and for a DLL with one export and one with
// 20,000. Before those, the floor's process start with each import set the
// tool could have (the floor programs built with one more import each), to
// its prompt and, ending at once, to its end.
// Prints the median of each and the ratios; judges nothing.
//
//     bench_start.exe [ROUNDS [TOOL]]   11 rounds unless given; another build
//                                       of the tool (Windows path), its twin
//                                       beside it, to hold against this one
#include "bench/dialogue/bench_console.h"
#include "tests/support/dialogs.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/wine_path.h"

#include <windows.h>

#include <psapi.h>
#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const DWORD TIMEOUT_MS = 120000;

// One measured process (and the twin it started), ended with the object.
struct Run {
    PROCESS_INFORMATION info = {};
    DWORD shown = 0; // the process whose console shows the prompt
    HANDLE twin = nullptr;
    ~Run() {
        for (HANDLE process : {twin, info.hProcess}) {
            if (!process) continue;
            TerminateProcess(process, 0);
            WaitForSingleObject(process, 10000);
            CloseHandle(process);
        }
        if (info.hThread) CloseHandle(info.hThread);
        // The console host of the ended process goes away in the background;
        // a moment keeps it out of the next measurement.
        Sleep(50);
    }
    bool running() {
        return info.hProcess && WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT;
    }
};

bool start(Run* run, const std::string& command) {
    std::string line = command;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // No standard handles, as a shell's double-click starts the tool: with
    // ours (a file, under wine-run) it would list into them, not a console.
    startup.dwFlags = STARTF_USESTDHANDLES;
    if (!CreateProcessA(nullptr, &line[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &run->info))
        return false;
    run->shown = run->info.dwProcessId;
    return true;
}

// Waits for the twin that the run's process starts; polled, since nothing
// tells a third process about it.
bool find_twin(Run* run) {
    double end = bench_now_ms() + TIMEOUT_MS;
    while (bench_now_ms() < end && run->running()) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
        if (snapshot != INVALID_HANDLE_VALUE) {
            PROCESSENTRY32 entry = {};
            entry.dwSize = sizeof entry;
            for (BOOL more = Process32First(snapshot, &entry); more;
                 more = Process32Next(snapshot, &entry))
                // Its console host is a child too: only a twin counts.
                if (entry.th32ParentProcessID == run->info.dwProcessId &&
                    _strnicmp(entry.szExeFile, "dllpeek", 7) == 0) {
                    run->shown = entry.th32ProcessID;
                    run->twin = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, run->shown);
                }
            CloseHandle(snapshot);
            if (run->twin) return true;
        }
        Sleep(2);
    }
    return false;
}

// Attaches to the console of the run's shown process as soon as it has one
// and polls the cursor's row until it holds the prompt; gives the time then,
// or -1. Two round trips to the console host a poll, every 2 ms.
double wait_prompt(Run* run) {
    double end = bench_now_ms() + TIMEOUT_MS;
    bool attached = false;
    while (!(attached = AttachConsole(run->shown)) && bench_now_ms() < end && run->running())
        Sleep(1);
    if (!attached) return -1;
    HANDLE output = bench_open_output();
    double seen = -1;
    while (seen < 0 && bench_now_ms() < end) {
        if (bench_prompt_shown(output)) seen = bench_now_ms();
        if (seen < 0) Sleep(2);
    }
    CloseHandle(output);
    FreeConsole();
    return seen;
}

std::string quoted(const std::string& text) {
    return "\"" + text + "\"";
}

// The committed bytes (the page-file usage) of the run's process, in MiB;
// -1 when they could not be read.
double committed_mib(const Run& run) {
    PROCESS_MEMORY_COUNTERS counters = {};
    counters.cb = sizeof counters;
    if (!K32GetProcessMemoryInfo(run.info.hProcess, &counters, sizeof counters)) return -1;
    return (double)counters.PagefileUsage / (1024.0 * 1024.0);
}

// From the start of `command` to the prompt: its own, or that of the twin
// it starts. With `committed`, the process's committed MiB at the prompt.
double time_start(const std::string& command, bool twin, double* committed = nullptr) {
    Run run;
    double t0 = bench_now_ms();
    if (!start(&run, command)) return -1;
    if (twin && !find_twin(&run)) return -1;
    double seen = wait_prompt(&run);
    if (committed) *committed = seen < 0 ? -1 : committed_mib(run);
    return seen < 0 ? -1 : seen - t0;
}

// From the OK in the dialog that `command` shows, the DLL's path typed into
// it, to the prompt.
double time_dialog(const std::string& command, const std::string& dll) {
    Run run;
    if (!start(&run, command)) return -1;
    HWND dialog = nullptr;
    double end = bench_now_ms() + TIMEOUT_MS;
    while (!(dialog = window_of(run.info.dwProcessId, DIALOG_CLASS, "Choose a DLL")) &&
           bench_now_ms() < end && run.running())
        Sleep(10);
    if (!dialog) return -1;
    // The dialog's start-up may still fill the box with its default name.
    bool typed = false;
    for (int i = 0; i < 500 && !(typed = dialog_type_file_name(dialog, dll)); i++) Sleep(20);
    if (!typed) return -1;
    double t0 = bench_now_ms();
    dialog_press(dialog, IDOK);
    double seen = wait_prompt(&run);
    return seen < 0 ? -1 : seen - t0;
}

// From the start of `exe` with the DLL's path to the prompt.
double time_command_line(const std::string& exe, const std::string& dll, bool twin) {
    return time_start(quoted(exe) + " " + quoted(dll), twin);
}

// From the start of `command` to its end.
double time_process(const std::string& command) {
    Run run;
    double t0 = bench_now_ms();
    if (!start(&run, command)) return -1;
    if (WaitForSingleObject(run.info.hProcess, TIMEOUT_MS) != WAIT_OBJECT_0) return -1;
    return bench_now_ms() - t0;
}

double median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

const BenchGeometry geometries[] = {{80, 150, 80, 25}, {120, 9001, 120, 30}};

// A contender and its floor, measured alternately, each round in the other
// order, so that a drift of the machine falls on both.
struct Pair {
    std::vector<double> contender, floor;
    template <typename A, typename B> void measure(int round, A contender_run, B floor_run) {
        if (round % 2) {
            floor.push_back(floor_run());
            contender.push_back(contender_run());
        } else {
            contender.push_back(contender_run());
            floor.push_back(floor_run());
        }
    }
    double ratio() const {
        double c = median(contender), f = median(floor);
        return c > 0 && f > 0 ? c / f : 0.0;
    }
    int failed() const {
        int n = 0;
        for (double v : contender) n += v < 0;
        for (double v : floor) n += v < 0;
        return n;
    }
};

std::string folder_of(const std::string& path) {
    return path.substr(0, path.find_last_of('\\') + 1);
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0); // each figure as soon as it is measured
    int rounds = argc > 1 ? atoi(argv[1]) : 11;
    if (rounds < 1) rounds = 1;
    // The measured programs must get consoles of their own.
    FreeConsole();

    const std::string tool = argc > 2 ? std::string(argv[2]) : tool_path();
#if defined(__x86_64__)
    const std::string twin = folder_of(tool) + "dllpeek.exe";
    const char* kind = "64-bit";
#else
    const std::string twin = folder_of(tool) + "dllpeek64.exe";
    const char* kind = "32-bit";
#endif
    const std::string floor_exe = windows_path(FLOOR_EXE);
    // The dialog's floor carries the tool's manifest: its dialog is the
    // tool's, in the same version of the common controls.
    const std::string floor_dialog_exe = windows_path(FLOOR_DIALOG_EXE);
    struct Dll {
        const char* name;
        std::string own, other;
    };
    const Dll dlls[] = {
        {"1 export", fixture_path("bench_exports_1.dll"),
         windows_path(OTHER_KIND_FIXTURE_DIR "/bench_exports_1.dll")},
        {"20000 exports", fixture_path("bench_exports_20000.dll"),
         windows_path(OTHER_KIND_FIXTURE_DIR "/bench_exports_20000.dll")},
    };
    struct ImportSet {
        const char* name;
        std::string exe;
    };
    const ImportSet import_sets[] = {
        {"kernel32", floor_exe},
        {"+ msvcrt", windows_path(FLOOR_MSVCRT_EXE)},
        {"+ user32", windows_path(FLOOR_USER32_EXE)},
        {"+ comctl32", windows_path(FLOOR_COMCTL32_EXE)},
        {"+ comdlg32", windows_path(FLOOR_COMDLG32_EXE)},
        {"all five", windows_path(FLOOR_ALL_EXE)},
        {"+ manifest", windows_path(FLOOR_DIALOG_EXE)}, // kernel32 and the tool's manifest
    };
    const size_t IMPORT_SETS = sizeof import_sets / sizeof import_sets[0];

    BenchConsoleDefaults defaults; // put back at the end
    int status = 0;

    printf("%s: %s, twin %s, %d rounds, medians in ms\n", kind, tool.c_str(), twin.c_str(), rounds);

    // What each import costs at process start: the floor from the command
    // line to its prompt (1-export DLL, default console), and its start to
    // its end when it ends at once.
    bench_set_geometry(geometries[0]);
    std::vector<std::vector<double>> import_ms(IMPORT_SETS), bare_ms(IMPORT_SETS);
    for (int round = 0; round < rounds; round++)
        for (size_t k = 0; k < IMPORT_SETS; k++) {
            size_t i = round % 2 ? IMPORT_SETS - 1 - k : k;
            import_ms[i].push_back(time_command_line(import_sets[i].exe, dlls[0].own, false));
            bare_ms[i].push_back(time_process(quoted(import_sets[i].exe) + " -exit"));
        }
    double base = median(import_ms[0]), bare_base = median(bare_ms[0]);
    printf("\nthe floor by its imports: command line to prompt (80x150, 1 export); start to end\n");
    for (size_t i = 0; i < IMPORT_SETS; i++) {
        double m = median(import_ms[i]), b = median(bare_ms[i]);
        printf("  %-12s %7.1f ms  %+7.1f ms  x%.2f | %7.1f ms  %+7.1f ms\n", import_sets[i].name, m,
               m - base, base > 0 ? m / base : 0.0, b, b - bare_base);
        if (m <= 0 || b <= 0) status = 1;
    }

    // The three roads, every cell in every round.
    const size_t CELLS = 2 * 2;
    std::vector<Pair> command_line(CELLS), hand_over(CELLS), dialog(CELLS);
    // 20,000 names against the floor that writes the listing's rows into a
    // buffer as tall as the tool's in one call; the committed memory of both
    // at the prompt.
    std::vector<Pair> session_command(2), session_dialog(2);
    std::vector<std::vector<double>> tool_mib(2), floor_mib(2);
    const std::string rows = " -rows 20000 ";
    // The floor's own hand-over: a kernel32 program that starts the twin.
    std::vector<std::vector<double>> floor_hand_over(CELLS);
    for (int round = 0; round < rounds; round++) {
        for (size_t g = 0; g < 2; g++) {
            bench_set_geometry(geometries[g]);
            for (size_t d = 0; d < 2; d++) {
                size_t cell = g * 2 + d;
                const Dll& dll = dlls[d];
                command_line[cell].measure(
                    round, [&] { return time_command_line(tool, dll.own, false); },
                    [&] { return time_command_line(floor_exe, dll.own, false); });
                hand_over[cell].measure(
                    round, [&] { return time_command_line(tool, dll.other, true); },
                    [&] { return time_command_line(twin, dll.other, false); });
                floor_hand_over[cell].push_back(time_start(
                    quoted(floor_exe) + " -start " + quoted(twin) + " " + quoted(dll.other), true));
                dialog[cell].measure(
                    round, [&] { return time_dialog(quoted(tool), dll.own); },
                    [&] { return time_dialog(quoted(floor_dialog_exe) + " -dialog", dll.own); });
            }
            const std::string& many = dlls[1].own;
            double tool_m = -1, floor_m = -1;
            session_command[g].measure(
                round,
                [&] { return time_start(quoted(tool) + " " + quoted(many), false, &tool_m); },
                [&] {
                    return time_start(quoted(floor_exe) + rows + quoted(many), false, &floor_m);
                });
            tool_mib[g].push_back(tool_m);
            floor_mib[g].push_back(floor_m);
            session_dialog[g].measure(
                round, [&] { return time_dialog(quoted(tool), many); },
                [&] { return time_dialog(quoted(floor_dialog_exe) + rows + "-dialog", many); });
        }
        printf("round %d of %d done\n", round + 1, rounds);
    }

    printf("\n%s tool; medians in ms, ratio = tool / its floor; the floor's own hand-over "
           "(a kernel32 program starting the twin) over the twin direct in brackets\n",
           kind);
    printf("%-9s %-13s | %-24s | %-38s | %-24s\n", "console", "DLL", "command line: tool floor",
           "hand-over: tool twin", "dialog OK: tool floor");
    for (size_t g = 0; g < 2; g++)
        for (size_t d = 0; d < 2; d++) {
            size_t cell = g * 2 + d;
            char geometry[32];
            snprintf(geometry, sizeof geometry, "%dx%d", geometries[g].width, geometries[g].height);
            printf("%-9s %-13s", geometry, dlls[d].name);
            const Pair* pairs[] = {&command_line[cell], &hand_over[cell], &dialog[cell]};
            for (const Pair* p : pairs) {
                printf(" | %6.1f %6.1f x%.2f", median(p->contender), median(p->floor), p->ratio());
                if (p == &hand_over[cell]) {
                    double f = median(floor_hand_over[cell]), t = median(p->floor);
                    printf(" (%6.1f x%.2f)", f, f > 0 && t > 0 ? f / t : 0.0);
                }
                if (p->failed()) printf(" (%d failed)", p->failed());
                if (p->ratio() == 0.0) status = 1;
            }
            printf("\n");
        }

    printf("\n%s tool, 20000 exports, against the floor that writes the 20,001 rows in one call "
           "into a buffer as tall as the tool's; medians in ms, ratio = tool / floor; committed "
           "MiB at the prompt, tool and floor\n",
           kind);
    printf("%-9s | %-24s | %-24s | %s\n", "console", "command line: tool floor",
           "dialog OK: tool floor", "committed MiB: tool floor (tool - floor)");
    for (size_t g = 0; g < 2; g++) {
        char geometry[32];
        snprintf(geometry, sizeof geometry, "%dx%d", geometries[g].width, geometries[g].height);
        printf("%-9s", geometry);
        for (const Pair* p : {&session_command[g], &session_dialog[g]}) {
            printf(" | %6.1f %6.1f x%.2f", median(p->contender), median(p->floor), p->ratio());
            if (p->failed()) printf(" (%d failed)", p->failed());
            if (p->ratio() == 0.0) status = 1;
        }
        double t = median(tool_mib[g]), f = median(floor_mib[g]);
        // The buffer as the tool makes it for 20,000 names: its cells at
        // 4 bytes each are the most its copy may take.
        double width = geometries[g].width, height = 2 * 20001 + 16;
        if (height > 32766) height = 32766;
        if (height > (double)(1 << 22) / width) height = (double)((1 << 22) / (int)width);
        printf(" | %6.1f %6.1f (%+.1f; cells x 4: %.1f)\n", t, f, t - f,
               width * height * 4 / (1024.0 * 1024.0));
    }

    return status;
}
