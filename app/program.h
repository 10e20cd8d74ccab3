// program.h: the entry point of the tool and its main procedure.
#pragma once

#include <windows.h>

extern "C" void program_entry(void);
// Starts the runtime, runs the dialogue, releases everything and ends the
// process with exit code 0. Never returns.
int program_main(HINSTANCE instance, HINSTANCE previous, const char* command_line, int show);
