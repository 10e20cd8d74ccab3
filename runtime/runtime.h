// runtime.h: the process frame under every module: the main heap, the
// start-up of the runtime and its orderly release at the end.
//
// Order of start-up: main heap, object heap, file table, library table,
// work area; nothing here calls outside kernel32, so a run that shows no
// window never loads user32 (the requester module loads its DLLs and
// initialises the common controls before its first window). Order of the
// end: libraries, files, object heap, main heap; the process then ends.
// Every module may be used only between runtime_start and
// runtime_release_all.
#pragma once

#include <windows.h>

#include <stddef.h>

// Private growable heap: the work area, every StringVar block, the slot
// arrays of the object tables and the file requester's short-lived copies.
extern HANDLE main_heap;
// The module instance handed to program_main; kept for the life of the process.
extern HINSTANCE program_instance;

enum : size_t {
    MAIN_HEAP_INITIAL_SIZE = 4000,
    WORK_AREA_SIZE = 64000,
};

// Brings the runtime up: clears the frame's variables, then creates the main
// heap, the object heap, the file and library tables and allocates the
// zero-filled work area with the cursor at its start.
// False when a heap, a slot array or the work area could not be had: then no
// module may be used, and the caller goes straight to the release.
bool runtime_start(HINSTANCE instance);

// Frees every library (dynamic ones newest first, then numbers from the top
// down), closes every file (dynamic ones newest first, then numbers from 0
// up) and destroys the object heap. The main heap still exists afterwards.
// Safe after a start-up that failed part-way.
void runtime_release_all(void);

// Destroys the main heap, releasing the work area and every string block.
// Nothing but the end of the process (or a new runtime_start) may follow.
void runtime_destroy_main_heap(void);
