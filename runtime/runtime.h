// runtime.h: the start-up of the runtime and its orderly release at the
// end. It stands above every module it starts: only the program and the
// tests' and benchmarks' frames include it, no module does (the main heap
// the modules allocate on is heap.h's).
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

// The work area's size: runtime_start takes it from the main heap.
enum : size_t {
    WORK_AREA_SIZE = 64000,
};

// Brings the runtime up: forgets any earlier work area, then creates the
// main heap (heap_create, which keeps `instance`), the object heap, the file
// and library tables and allocates the zero-filled work area with the
// cursor at its start.
// False when a heap, a slot array or the work area could not be had: then no
// module may be used, and the caller goes straight to the release.
bool runtime_start(HINSTANCE instance);

// Frees every library (dynamic ones newest first, then numbers from the top
// down), closes every file (dynamic ones newest first, then numbers from 0
// up) and destroys the object heap. The main heap still exists afterwards.
// Safe after a start-up that failed part-way.
void runtime_release_all(void);

// Destroys the main heap (heap_destroy), releasing the work area and every
// string block, and leaves the strings module without a work area. Nothing
// but the end of the process (or a new runtime_start) may follow.
void runtime_destroy_main_heap(void);
