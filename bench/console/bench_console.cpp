// bench_console: lines per second printed with con_print_line, through the
// write-behind layer and through the direct path (every operation a console
// call, as without a copy of the buffer), against the same lines written
// through the console's own text stream (WriteConsoleA, one call per line),
// on two console geometries. On the direct path every line printed on the
// window's bottom row scrolls the whole buffer, so the buffer's height counts.
//
// usage: bench_console [lines]   (20000 when not given)
//
// Each run gets a fresh console sized before con_open takes its snapshot,
// which is why this program uses the console build of the module. The console
// needs a display (under Wine an X server, such as Xvfb). The figures go to
// standard output through the C library, which keeps the handle the program
// was started with: send it to a file or a pipe.
#include "runtime/console/console_testing.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <string>
#include <vector>

namespace {

struct Geometry {
    SHORT width, height, window_width, window_height;
};
// The defaults of the tool's test consoles, and those of a console that
// Windows 10 and 11 create.
const Geometry geometries[] = {{80, 300, 80, 25}, {120, 9001, 120, 30}};

bool make_console(const Geometry& g) {
    FreeConsole();
    if (!AllocConsole()) return false;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    SMALL_RECT window = {0, 0, (SHORT)(g.window_width - 1), (SHORT)(g.window_height - 1)};
    return SetConsoleScreenBufferSize(out, COORD{g.width, g.height}) &&
           SetConsoleWindowInfo(out, TRUE, &window);
}

double seconds_since(const LARGE_INTEGER& start) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return (double)(now.QuadPart - start.QuadPart) / (double)frequency.QuadPart;
}

struct ModuleRun {
    double seconds;      // the lines and the last flush; -1 when no console
    double open_seconds; // con_open, which reads the buffer into the copy
    bool in_place;       // the last line ended up on the row above the cursor
    bool batched;        // the module had its copy
};

ModuleRun time_module(const Geometry& g, const std::vector<std::string>& lines, bool direct) {
    ModuleRun run = {-1, 0, false, false};
    if (!make_console(g)) return run;
    con_test_direct_only(direct);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    if (!con_open()) return run;
    run.open_seconds = seconds_since(start);
    run.batched = con_writes_behind() != 0;
    QueryPerformanceCounter(&start);
    for (const std::string& line : lines) con_print_line(line.c_str());
    con_flush();
    run.seconds = seconds_since(start);

    const std::string& last = lines.back();
    COORD cursor = con_state()->screen.dwCursorPosition;
    std::string cells(last.size(), '\0');
    DWORD got = 0;
    ReadConsoleOutputCharacterA(con_state()->output_handle, &cells[0], (DWORD)cells.size(),
                                COORD{0, (SHORT)(cursor.Y - 1)}, &got);
    run.in_place = got == cells.size() && cells == last;
    con_close();
    con_test_direct_only(0);
    return run;
}

// Seconds for the same lines through WriteConsoleA, one call per line.
double time_stream(const Geometry& g, const std::vector<std::string>& lines) {
    if (!make_console(g)) return -1;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    for (const std::string& line : lines) {
        std::string text = line + "\r\n";
        DWORD written = 0;
        WriteConsoleA(out, text.data(), (DWORD)text.size(), &written, nullptr);
    }
    return seconds_since(start);
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0); // each figure as soon as it is measured
    int count = argc > 1 ? atoi(argv[1]) : 20000;
    if (count < 1) count = 1;
    std::vector<std::string> lines;
    char line[64];
    for (int i = 0; i < count; i++) {
        wsprintfA(line, "export_name_%05d  ordinal %5d  rva 0x%08X", i, i + 1, 0x1000 + 16 * i);
        lines.push_back(line);
    }

    printf("console benchmark: %d lines of %u bytes, lines per second\n", count,
           (unsigned)lines[0].size());
    printf("%-10s %-8s %12s %12s %14s %10s %10s %9s\n", "buffer", "window", "direct", "batched",
           "WriteConsoleA", "b/direct", "b/stream", "open ms");
    int status = 0;
    for (const Geometry& g : geometries) {
        ModuleRun direct = time_module(g, lines, true);
        ModuleRun batched = time_module(g, lines, false);
        double stream = time_stream(g, lines);
        FreeConsole();
        char buffer[16], window[16];
        wsprintfA(buffer, "%dx%d", g.width, g.height);
        wsprintfA(window, "%dx%d", g.window_width, g.window_height);
        if (direct.seconds <= 0 || batched.seconds <= 0 || stream <= 0) {
            printf("%-10s %-8s no console of that geometry\n", buffer, window);
            status = 1;
            continue;
        }
        double d = count / direct.seconds, b = count / batched.seconds, s = count / stream;
        printf("%-10s %-8s %12.0f %12.0f %14.0f %10.1f %10.1f %9.1f%s%s\n", buffer, window, d, b, s,
               b / d, b / s, 1000 * batched.open_seconds,
               direct.in_place && batched.in_place ? "" : "  (last line not where it belongs)",
               batched.batched ? "" : "  (no copy: direct path)");
        if (!direct.in_place || !batched.in_place || !batched.batched) status = 1;
        fflush(stdout);
    }
    return status;
}
