// heap.h: the main heap and the module instance, the floor under every
// module. It includes no module's header; every module that allocates takes
// its blocks here (strings, objects, requester), and runtime.cpp, which
// stands above all the modules, creates and destroys the heap around them.
//
// The layering, from the floor up: heap.h; strings.h and objects.h, which
// use the heap alone; the console, file, library and requester modules,
// which use those; runtime.h, which starts and releases them all; app/. No
// header or source includes one of a layer above its own.
#pragma once

#include <windows.h>

#include <stddef.h>

// Private growable heap: the work area, every StringVar block, the slot
// arrays of the object tables and the file requester's short-lived copies.
// Null while there is none.
extern HANDLE main_heap;
// The module instance handed to program_main; kept for the life of the process.
extern HINSTANCE program_instance;

enum : size_t { MAIN_HEAP_INITIAL_SIZE = 4000 };

// Keeps `instance` and creates the main heap. False, with main_heap null,
// when the system gives no heap. Inline, as heap_destroy: each has one
// caller, runtime.cpp, and a call of its own would cost the tool bytes.
inline bool heap_create(HINSTANCE instance) {
    program_instance = instance;
    main_heap = HeapCreate(0, MAIN_HEAP_INITIAL_SIZE, 0);
    return main_heap != nullptr;
}
// Destroys the main heap, and every block on it with it; main_heap is null
// afterwards. Does nothing when there is no heap.
inline void heap_destroy(void) {
    if (main_heap) HeapDestroy(main_heap);
    main_heap = nullptr;
}
