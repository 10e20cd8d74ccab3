// runtime.cpp: start-up and release of the runtime. Uses the public headers
// of the strings and objects modules.
#include "runtime/runtime.h"

#include "runtime/objects/objects.h"
#include "runtime/strings/strings.h"

HANDLE main_heap;
HINSTANCE program_instance;

bool runtime_start(HINSTANCE instance) {
    main_heap = nullptr;
    program_instance = instance;
    str_work_area(nullptr, 0);

    main_heap = HeapCreate(0, MAIN_HEAP_INITIAL_SIZE, 0);
    object_heap_create();
    // Without a main heap the tables get no slots; they are set up all the
    // same, so that none keeps the slots of an earlier start-up.
    file_table_init();
    lib_table_init();
    if (!main_heap) return false;
    str_work_area((char*)HeapAlloc(main_heap, HEAP_ZERO_MEMORY, WORK_AREA_SIZE), WORK_AREA_SIZE);
    return str_room() != 0 && tables_ready() && object_heap_ready();
}

// Safe after any start-up, a failed one included: the close-alls pass over
// tables without slots, and a missing object heap is not destroyed.
void runtime_release_all(void) {
    lib_close_all();
    file_close_all();
    object_heap_destroy();
}

void runtime_destroy_main_heap(void) {
    if (main_heap) HeapDestroy(main_heap);
    main_heap = nullptr;
    str_work_area(nullptr, 0);
}
