// The tool's listing, timed from inside: the DLL given on the command line
// loaded, the tool's own listing (app/listing.cpp) run over it, and the
// console brought up to date; then the time on a row of its own, "listing N
// ms", and the tool's prompt below it, which waits for Enter. bench_tab
// starts it as it starts the tool and reads the row above the prompt: the
// baseline of the second Tab.
#include "app/listing.h"
#include "runtime/console/console.h"
#include "runtime/library/library.h"
#include "runtime/runtime.h"

#include <windows.h>

#include <stdio.h>

int main(int argc, char** argv) {
    if (argc < 2 || !runtime_start(GetModuleHandleA(nullptr))) return 2;
    con_open();
    if (!con_is_open() || !lib_open(1, argv[1])) return 3;
    LARGE_INTEGER start, end, frequency;
    QueryPerformanceCounter(&start);
    listing_print(1);
    con_flush();
    QueryPerformanceCounter(&end);
    QueryPerformanceFrequency(&frequency);
    char line[64];
    snprintf(line, sizeof line, "listing %.3f ms",
             1000.0 * (double)(end.QuadPart - start.QuadPart) / (double)frequency.QuadPart);
    con_print_line(line);
    con_print("Enter the function to call: ");
    con_read_line();
    con_close();
    return 0;
}
