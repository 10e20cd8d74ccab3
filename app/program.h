// program.h: the entry point of the tool and its main procedure.
#pragma once

#include <windows.h>

extern "C" void program_entry(void);
// Starts the runtime, runs the dialogue on the path in `command_line` (the
// whole line, the program's name first) or, without one, on the file chosen
// in the dialog, releases everything and ends the process: with exit code 0,
// or with the twin's after a DLL of the other kind went to the twin. Never
// returns.
int program_main(HINSTANCE instance, HINSTANCE previous, const char* command_line, int show);
