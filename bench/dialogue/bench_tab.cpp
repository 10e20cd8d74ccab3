// Tab benchmark: what a Tab at the prompt costs the tool on a DLL of 20,000
// names, against the tool's own work in the same run.
//
//   echo        an ordinary key: from the key record written to its cell on
//               the screen (the baseline of the two below)
//   tab, begin  a Tab that completes the one name beginning with the typed
//               text, from the key to the whole name on the screen
//               (bench_tab_20000.dll: export_1 .. export_19999 and one name
//               of its own)
//   tab, part   a Tab that replaces a part of a name by the one name holding
//               it ("_19999" becomes export_19999, bench_exports_20000.dll)
//   second tab  a second Tab that prints all 20,000 names and the prompt
//               again (after a first that completed "expor" to "export_"),
//               with a key typed behind it, to that key on the new prompt's
//               row; against the listing's own time, as
//               bench_listing.exe measures it from inside: the walk, a line
//               printed for each name and the console brought up to date
//
// Each on 80 x 150 (Wine's default for a new console) and 120 x 9001; the
// figures are medians of the rounds. The waits look at the cursor's row
// again without a pause, so that the look adds as little to a key's time as
// it can.
// Judges nothing.
//
//     bench_tab.exe [ROUNDS]   15 rounds unless given
#include "bench/dialogue/bench_console.h"
#include "tests/e2e/tool_driver.h"
#include "tests/support/runtime_fixture.h"
#include "tests/support/wine_path.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

const std::string PROMPT = "Enter the function to call: ";
const std::string ONE_NAME = "tab_completes_this_one_name"; // in bench_tab_20000.dll
const DWORD WAIT_MS = 120000;

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.empty() || v.front() < 0 ? -1 : v[v.size() / 2];
}

// Whether the row of the console's cursor reads `text` and then a blank.
bool cursor_row_reads(HANDLE output, const std::string& text) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!GetConsoleScreenBufferInfo(output, &info)) return false;
    std::string row(text.size() + 1, '\0');
    DWORD read = 0;
    ReadConsoleOutputCharacterA(output, &row[0], (DWORD)row.size(), {0, info.dwCursorPosition.Y},
                                &read);
    return read == row.size() && row.compare(0, text.size(), text) == 0 && row.back() == ' ';
}

// Waits until the cursor's row reads `text`, looking again at once. The
// time waited in ms, -1 on a time-out.
double wait_row(HANDLE output, const std::string& text, double start) {
    double end = start + WAIT_MS;
    while (bench_now_ms() < end)
        if (cursor_row_reads(output, text)) return bench_now_ms() - start;
    return -1;
}

// Types `keys` and times them until the cursor's row reads the prompt and `shown`.
double timed(ToolDriver& tool, HANDLE output, const std::string& keys, const std::string& shown) {
    double start = bench_now_ms();
    tool.type(keys);
    return wait_row(output, PROMPT + shown, start);
}

// The tool started on a fixture, to its prompt; false when it did not get there.
bool start_tool(ToolDriver& tool, HANDLE* output, const char* dll) {
    if (!tool.start(" \"" + fixture_path(dll) + "\"") || !tool.attach_console()) return false;
    *output = bench_open_output();
    return bench_wait_prompt(*output, WAIT_MS);
}

// Ends the session: the driver ends the tool as it goes.
void end_tool(HANDLE output) {
    if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
}

// The listing's own time on 20,000 names, as bench_listing.exe prints it on
// the row above its prompt; -1 when it did not get there.
double listing_time(void) {
    ToolDriver tool;
    tool.set_exe(windows_path(LISTING_EXE));
    HANDLE output = INVALID_HANDLE_VALUE;
    double ms = -1;
    if (start_tool(tool, &output, "bench_exports_20000.dll")) {
        CONSOLE_SCREEN_BUFFER_INFO info;
        char row[64] = {};
        DWORD read = 0;
        if (GetConsoleScreenBufferInfo(output, &info) && info.dwCursorPosition.Y > 0)
            ReadConsoleOutputCharacterA(output, row, sizeof row - 1,
                                        {0, (SHORT)(info.dwCursorPosition.Y - 1)}, &read);
        if (sscanf(row, "listing %lf ms", &ms) != 1) ms = -1;
    }
    end_tool(output);
    return ms;
}

struct Figures {
    std::vector<double> echo, tab_begin, tab_part, second_tab, listing;
    // The first second Tab of a fresh session and the one after it.
    std::vector<double> first_second_tab, next_second_tab;
};

// One session on bench_tab_20000.dll: rounds of an ordinary key and of a Tab
// that completes one name, alternating, each put back with Backspace.
bool keys_and_tab(Figures* f, int rounds) {
    ToolDriver tool;
    HANDLE output = INVALID_HANDLE_VALUE;
    if (!start_tool(tool, &output, "bench_tab_20000.dll")) return false;
    bool ok = timed(tool, output, "tab", "tab") >= 0;
    const std::string erase(ONE_NAME.size() - 3, '\b');
    for (int i = 0; ok && i < rounds; i++) {
        f->echo.push_back(timed(tool, output, "e", "tabe"));
        ok &= timed(tool, output, "\b", "tab") >= 0;
        f->tab_begin.push_back(timed(tool, output, "\t", ONE_NAME));
        ok &= timed(tool, output, erase, "tab") >= 0;
    }
    end_tool(output);
    return ok;
}

// One session on bench_exports_20000.dll: rounds of a Tab on a part of a
// name, then rounds of a first Tab that completes "expor" to "export_", the
// beginning every name shares, and of the second Tab behind it, which
// prints every name.
bool part_and_second_tab(Figures* f, int rounds) {
    ToolDriver tool;
    HANDLE output = INVALID_HANDLE_VALUE;
    if (!start_tool(tool, &output, "bench_exports_20000.dll")) return false;
    bool ok = timed(tool, output, "_19999", "_19999") >= 0;
    for (int i = 0; ok && i < rounds; i++) {
        f->tab_part.push_back(timed(tool, output, "\t", "export_19999"));
        ok &= timed(tool, output, std::string(12, '\b') + "_19999", "_19999") >= 0;
    }
    ok &= timed(tool, output, std::string(6, '\b') + "expor", "expor") >= 0;
    for (int i = 0; ok && i < rounds; i++) {
        ok &= timed(tool, output, "\t", "export_") >= 0;
        f->second_tab.push_back(timed(tool, output, "\tq", "export_q"));
        ok &= timed(tool, output, "\b\b\b", "expor") >= 0;
    }
    end_tool(output);
    return ok;
}

// Sessions of their own, one a round, on bench_exports_20000.dll: the
// session's first second Tab, then the next one, each timed as above.
bool fresh_second_tabs(Figures* f, int rounds) {
    bool ok = true;
    for (int i = 0; ok && i < rounds; i++) {
        ToolDriver tool;
        HANDLE output = INVALID_HANDLE_VALUE;
        if (!start_tool(tool, &output, "bench_exports_20000.dll")) return false;
        ok &= timed(tool, output, "expor\t", "export_") >= 0;
        f->first_second_tab.push_back(timed(tool, output, "\tq", "export_q"));
        ok &= timed(tool, output, "\b\b\b", "expor") >= 0;
        ok &= timed(tool, output, "\t", "export_") >= 0;
        f->next_second_tab.push_back(timed(tool, output, "\tq", "export_q"));
        end_tool(output);
    }
    return ok;
}

void print_figures(const BenchGeometry& g, const Figures& f) {
    double echo = median(f.echo), begin = median(f.tab_begin), part = median(f.tab_part);
    double second = median(f.second_tab), listing = median(f.listing);
    auto ratio = [](double a, double b) { return a > 0 && b > 0 ? a / b : 0.0; };
    printf("%3dx%-4d  echo %7.2f ms | tab, begin %7.2f ms  tab/echo %5.2f | tab, part %7.2f ms  "
           "tab/echo %5.2f\n",
           g.width, g.height, echo, begin, ratio(begin, echo), part, ratio(part, echo));
    printf("          second tab %8.2f ms | listing %8.2f ms  second tab/listing %5.3f\n", second,
           listing, ratio(second, listing));
    double first = median(f.first_second_tab), next = median(f.next_second_tab);
    printf("          fresh session: first second tab %8.2f ms | the next %8.2f ms  first/next "
           "%5.3f\n",
           first, next, ratio(first, next));
    fflush(stdout);
}

} // namespace

int main(int argc, char** argv) {
    setvbuf(stdout, nullptr, _IONBF, 0);
    int rounds = argc > 1 ? atoi(argv[1]) : 15;
    if (rounds < 1) rounds = 1;
    BenchConsoleDefaults defaults; // put back at the end
    printf("tool %s, 20,000 names, %d rounds, medians\n", tool_path().c_str(), rounds);
    bool ok = true;
    for (const BenchGeometry& g :
         {BenchGeometry{80, 150, 80, 25}, BenchGeometry{120, 9001, 120, 30}}) {
        bench_set_geometry(g);
        Figures f;
        ok &= keys_and_tab(&f, rounds);
        ok &= part_and_second_tab(&f, rounds);
        ok &= fresh_second_tabs(&f, rounds);
        for (int i = 0; i < rounds; i++) f.listing.push_back(listing_time());
        print_figures(g, f);
    }
    return ok ? 0 : 1;
}
