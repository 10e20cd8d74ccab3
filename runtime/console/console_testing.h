// console_testing.h: hooks into the console module for its tests and
// benchmarks; the tool itself never includes this header.
#pragma once

#include "runtime/console/console.h"

// The module's one record, for reading its cursor, geometry, colour and
// handles. Nothing may write through it.
const ConsoleState* con_state(void);
// 1 while output goes into the write-behind copy, 0 on the direct path.
int32_t con_writes_behind(void);
// Nonzero: the next con_open keeps to the direct path, as without a copy.
void con_test_direct_only(uint32_t on);
// How con_open gets a console of its own (the tool's build does; a
// CONSOLE_BUILD takes the one it has): AllocConsole, tried again after a
// console host that died while it started, and after letting go of a
// console the process already holds. True when the process now has a
// console of its own.
bool con_allocate(void);
