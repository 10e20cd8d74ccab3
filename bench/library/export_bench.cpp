// export_bench: names per second for the export walk over a DLL with
// BENCH_NAMES named exports, each step followed by the copy of its name into
// the work area, as the tool lists them; then the walk over the exports
// without a name, per row beside the names' walk per name. Built with the
// tests, not run by them.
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

// One whole walk over the exports without a name, each row's "#N" written
// into the work area as the tool lists it; gives the rows seen.
static uint32_t walk_ordinals_once(size_t* bytes) {
    uint32_t rows = 0;
    char* start = work_cursor;
    lib_ordinals_begin(1);
    while (lib_ordinals_next()) {
        str_append("#");
        str_from_int((int32_t)lib_ordinal(), work_cursor);
        *bytes += (size_t)(work_cursor - start);
        work_cursor = start;
        rows++;
    }
    return rows;
}

// The best and the mean of `rounds` runs of `walk`, each giving `per_walk`.
static bool time_walks(uint32_t (*walk)(size_t*), uint32_t per_walk, int rounds, double* best,
                       double* mean) {
    size_t bytes = 0;
    double total = 0;
    *best = 1e30;
    for (int round = 0; round < rounds; round++) {
        double start = seconds_now();
        uint32_t seen = walk(&bytes);
        double elapsed = seconds_now() - start;
        if (seen != per_walk) return false;
        if (elapsed < *best) *best = elapsed;
        total += elapsed;
    }
    *mean = total / rounds;
    return true;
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
    // The walk over the exports without a name beside it: its begin reads
    // the name ordinal table once, so its cost per row is held against the
    // name walk's per name, in the same run.
    size_t row_bytes = 0;
    uint32_t rows = walk_ordinals_once(&row_bytes);
    double row_best, row_mean;
    if (rows == 0) {
        printf("no exports without a name\n");
    } else if (!time_walks(walk_ordinals_once, rows, rounds, &row_best, &row_mean)) {
        fprintf(stderr, "export_bench: the rows changed between walks\n");
        return 1;
    } else {
        double per_name = best * 1e9 / per_walk, per_row = row_best * 1e9 / rows;
        printf("%u exports without a name: best walk %.3f ms, %.1f ns per row (mean %.1f); "
               "names %.1f ns per name: ratio %.2f\n",
               rows, row_best * 1e3, per_row, row_mean * 1e9 / rows, per_name, per_row / per_name);
    }
    runtime_release_all();
    runtime_destroy_main_heap();
    return 0;
}
