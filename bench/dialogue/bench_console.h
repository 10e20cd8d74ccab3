// What the dialogue benchmarks share: a clock, a look at the console the
// measured program writes to, and the prefix's default geometry for new
// consoles.
#pragma once

#include <windows.h>

// Now, in milliseconds, from the performance counter.
double bench_now_ms(void);

// The console this process is attached to, opened for reading its cells;
// INVALID_HANDLE_VALUE if there is none.
HANDLE bench_open_output(void);

// Whether the row of `output`'s cursor starts with the tool's prompt: one
// look, two round trips to the console host.
bool bench_prompt_shown(HANDLE output);
// Looks for the prompt every 5 ms (only the cursor's row: each look is two
// round trips to the console host that the measured program waits on too)
// until it is shown or `timeout_ms` have passed; whether it was shown.
bool bench_wait_prompt(HANDLE output, DWORD timeout_ms);

// A console's size and its window's, in cells.
struct BenchGeometry {
    int width, height, window_width, window_height;
};

// Makes `g` the size of every console made from now on (the values of
// HKCU\Console that Wine reads when it makes one).
void bench_set_geometry(const BenchGeometry& g);

// The prefix's defaults for new consoles, kept when the object is made and
// put back when it goes.
class BenchConsoleDefaults {
  public:
    BenchConsoleDefaults();
    ~BenchConsoleDefaults();
    BenchConsoleDefaults(const BenchConsoleDefaults&) = delete;
    BenchConsoleDefaults& operator=(const BenchConsoleDefaults&) = delete;

  private:
    DWORD saved[2] = {};
    bool had[2] = {};
};
