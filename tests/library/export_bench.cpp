// export_bench: names per second for the export walk over a DLL with
// BENCH_NAMES named exports, each step followed by the copy of its name into
// the work area, as the tool lists them. Built with the tests, not run by them.
// Usage: export_bench [DLL] [rounds]
#include "runtime/library/library.h"
#include "runtime/runtime.h"
#include "runtime/strings/strings.h"
#include "tests/support/wine_path.h"

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

static double seconds_now(void) {
    LARGE_INTEGER now, frequency;
    QueryPerformanceCounter(&now);
    QueryPerformanceFrequency(&frequency);
    return (double)now.QuadPart / (double)frequency.QuadPart;
}

// One whole walk; gives the names seen and the bytes copied.
static uint32_t walk_once(size_t* bytes) {
    uint32_t names = 0;
    char* start = work_cursor;
    lib_exports_begin(1);
    while (lib_exports_next()) {
        lib_export_name();
        *bytes += (size_t)(work_cursor - start);
        work_cursor = start;
        names++;
    }
    return names;
}

int main(int argc, char** argv) {
    // The build tree's path is a Unix one; Wine shows "/" as "Z:\".
    std::string dll_path = windows_path(argc > 1 ? argv[1] : BENCH_DLL);
    const char* dll = dll_path.c_str();
    int rounds = argc > 2 ? atoi(argv[2]) : 50;
    if (rounds < 1) rounds = 1;
    if (!runtime_start(GetModuleHandleA(nullptr))) return 3;
    if (!lib_open(1, dll)) {
        fprintf(stderr, "export_bench: cannot load %s\n", dll);
        return 2;
    }
    size_t bytes = 0;
    uint32_t per_walk = walk_once(&bytes); // warm-up: pages in, caches filled
    double best = 1e30, total = 0;
    for (int round = 0; round < rounds; round++) {
        double start = seconds_now();
        uint32_t names = walk_once(&bytes);
        double elapsed = seconds_now() - start;
        if (names != per_walk) {
            fprintf(stderr, "export_bench: %u names, then %u\n", per_walk, names);
            return 1;
        }
        if (elapsed < best) best = elapsed;
        total += elapsed;
    }
    printf("%s\n", dll);
    printf("%u names (NumberOfNames %u), %d rounds, average name %.1f bytes\n", per_walk,
           lib_export_count(1), rounds, (double)bytes / ((double)per_walk * (rounds + 1)));
    double mean = total / rounds;
    printf("best walk %.3f ms: %.0f names per second (%.1f ns per name)\n", best * 1e3,
           per_walk / best, best * 1e9 / per_walk);
    printf("mean walk %.3f ms: %.0f names per second (%.1f ns per name)\n", mean * 1e3,
           per_walk / mean, mean * 1e9 / per_walk);
    runtime_release_all();
    runtime_destroy_main_heap();
    return 0;
}
