// hand_over.h: the machine kind a DLL is built for, and the hand-over of a
// DLL of the other kind to the twin, the same tool built for that kind.
//
// It runs before any console or window of the tool exists, so it keeps to
// kernel32 (through the file and strings modules): the other system DLLs the
// tool imports need not be loaded for a run that ends in the twin.
#pragma once

#include "runtime/library/pe_format.h"

#include <windows.h>

#include <stdint.h>

// The machine this tool runs, and the twin's.
#if defined(__x86_64__)
enum : uint32_t {
    HAND_OVER_OWN_MACHINE = PE_MACHINE_AMD64,
    HAND_OVER_TWIN_MACHINE = PE_MACHINE_I386
};
#else
enum : uint32_t {
    HAND_OVER_OWN_MACHINE = PE_MACHINE_I386,
    HAND_OVER_TWIN_MACHINE = PE_MACHINE_AMD64
};
#endif

// The Machine field of the file's PE header, read from the file's first
// bytes (as many as the work area has room for, up to 64 KiB); 0 when the
// file cannot be read or is no PE image there. The work area is left as it was.
uint32_t hand_over_machine(const char* path);
// Starts the twin beside this exe on `path` and waits for it to end. True,
// with the twin's exit code, when the twin ran; false when it could not be
// started (it is not there, say). With `handles` the twin gets this
// process's standard input, output and error (a listing to a file or a
// pipe goes on there); without, none. The work area is left as it was.
bool hand_over_to_twin(const char* path, bool handles, DWORD* exit_code);
