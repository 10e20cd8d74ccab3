// runtime.cpp: start-up and release of the runtime. Uses the main heap of
// heap.h and the public headers of the strings and objects modules.
#include "runtime/runtime.h"

#include "runtime/heap.h"
#include "runtime/objects/objects.h"
#include "runtime/strings/strings.h"

bool runtime_start(HINSTANCE instance) {
    str_work_area(nullptr, 0);
    bool heap = heap_create(instance);
    object_heap_create();
    // Without a main heap the tables get no slots; they are set up all the
    // same, so that none keeps the slots of an earlier start-up.
    file_table_init();
    lib_table_init();
    if (!heap) return false;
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
    heap_destroy();
    str_work_area(nullptr, 0);
}
