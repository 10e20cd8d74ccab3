// bench_console: lines per second printed with con_print_line, against the
// same lines written through the console's own text stream (WriteConsoleA),
// on two console geometries. Every line printed on the window's bottom row
// makes con_print_line scroll the whole buffer, so the buffer's height counts;
// the text stream only moves the window until the buffer is full.
//
// usage: bench_console [lines]   (10000 when not given)
//
// Each run gets a fresh console sized before con_open takes its snapshot,
// which is why this program uses the console build of the module. The console
// needs a display (under Wine an X server, such as Xvfb). The figures go to
// standard output through the C library, which keeps the handle the program
// was started with: send it to a file or a pipe.
#include "runtime/console/console.h"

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

// Seconds for every line through con_print_line; `in_place` tells whether the
// last line ended up on the row above the cursor, as it should.
double time_module(const Geometry& g, const std::vector<std::string>& lines, bool* in_place) {
    if (!make_console(g) || !con_open()) return -1;
    LARGE_INTEGER start;
    QueryPerformanceCounter(&start);
    for (const std::string& line : lines) con_print_line(line.c_str());
    double seconds = seconds_since(start);

    const std::string& last = lines.back();
    COORD cursor = con_state()->screen.dwCursorPosition;
    std::string cells(last.size(), '\0');
    DWORD got = 0;
    ReadConsoleOutputCharacterA(con_state()->output_handle, &cells[0], (DWORD)cells.size(),
                                COORD{0, (SHORT)(cursor.Y - 1)}, &got);
    *in_place = got == cells.size() && cells == last;
    con_close();
    return seconds;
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
    int count = argc > 1 ? atoi(argv[1]) : 10000;
    if (count < 1) count = 1;
    std::vector<std::string> lines;
    char line[64];
    for (int i = 0; i < count; i++) {
        wsprintfA(line, "export_name_%05d  ordinal %5d  rva 0x%08X", i, i + 1, 0x1000 + 16 * i);
        lines.push_back(line);
    }

    printf("console benchmark: %d lines of %u bytes\n", count, (unsigned)lines[0].size());
    printf("%-10s %-8s %18s %18s %8s\n", "buffer", "window", "con_print_line", "WriteConsoleA",
           "ratio");
    int status = 0;
    for (const Geometry& g : geometries) {
        bool in_place = false;
        double module = time_module(g, lines, &in_place);
        double stream = time_stream(g, lines);
        FreeConsole();
        char buffer[16], window[16];
        wsprintfA(buffer, "%dx%d", g.width, g.height);
        wsprintfA(window, "%dx%d", g.window_width, g.window_height);
        if (module <= 0 || stream <= 0) {
            printf("%-10s %-8s no console of that geometry\n", buffer, window);
            status = 1;
            continue;
        }
        double module_rate = count / module, stream_rate = count / stream;
        printf("%-10s %-8s %12.0f lines/s %12.0f lines/s %8.3f%s\n", buffer, window, module_rate,
               stream_rate, module_rate / stream_rate,
               in_place ? "" : "  (last line not where it belongs)");
        if (!in_place) status = 1;
        fflush(stdout);
    }
    return status;
}
