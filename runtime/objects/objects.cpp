// objects.cpp: object heap, node lists, numbered tables and their closing.
// Uses the main heap of heap.h for the slot arrays; no other module.
#include "runtime/objects/objects.h"

#include "runtime/heap.h"

#include <stdint.h>

HANDLE current_file;

struct ObjectsState {
    HANDLE object_heap;
    ObjectTable libraries;
    ObjectTable files;
};

static ObjectsState objects;

enum : SIZE_T { OBJECT_HEAP_INITIAL_SIZE = 1024 };

void object_heap_create(void) {
    objects.object_heap = HeapCreate(0, OBJECT_HEAP_INITIAL_SIZE, 0);
}

void object_heap_destroy(void) {
    if (objects.object_heap) HeapDestroy(objects.object_heap);
    objects.object_heap = nullptr;
    // The lists lived in the heap; their heads must not outlive it.
    objects.libraries.head = nullptr;
    objects.files.head = nullptr;
}

bool object_heap_ready(void) {
    return objects.object_heap != nullptr;
}

static ObjectNode* node_of(void* payload) {
    return (ObjectNode*)payload - 1;
}

void* node_alloc(ObjectNode** head, size_t size) {
    if (size < sizeof(ObjectNode) || !objects.object_heap) return nullptr;
    ObjectNode* node = (ObjectNode*)HeapAlloc(objects.object_heap, HEAP_ZERO_MEMORY, size);
    if (!node) return nullptr;
    if (*head) {
        (*head)->prev = node;
        node->next = *head;
    }
    *head = node;
    return node + 1;
}

void node_free(ObjectNode** head, void* payload) {
    ObjectNode* node = node_of(payload);
    if (node == *head) {
        *head = node->next;
    } else {
        node->prev->next = node->next;
        if (node->next) node->next->prev = node->prev;
    }
    HeapFree(objects.object_heap, 0, node);
}

ObjectTable* table_libraries(void) {
    return &objects.libraries;
}
ObjectTable* table_files(void) {
    return &objects.files;
}

static void table_init(ObjectTable* table, intptr_t grow_bound, intptr_t grow_slots) {
    table->bound = TABLE_INITIAL_BOUND;
    // Every start-up sets the slots anew: a table must never keep the slots
    // of an earlier main heap.
    table->slots = main_heap ? (HANDLE*)HeapAlloc(main_heap, HEAP_ZERO_MEMORY,
                                                  (TABLE_INITIAL_BOUND + 1) * sizeof(HANDLE))
                             : nullptr;
    table->head = nullptr;
    table->grow_bound = grow_bound;
    table->grow_slots = grow_slots;
}

void lib_table_init(void) {
    table_init(&objects.libraries, LIB_TABLE_GROW_BOUND, LIB_TABLE_GROW_SLOTS);
}

void file_table_init(void) {
    table_init(&objects.files, FILE_TABLE_GROW_BOUND, FILE_TABLE_GROW_SLOTS);
    current_file = nullptr;
}

bool tables_ready(void) {
    return objects.libraries.slots && objects.files.slots;
}

static bool table_is_number(const ObjectTable* table, intptr_t number) {
    return number >= 0 && number <= table->bound;
}

HANDLE* table_find(ObjectTable* table, intptr_t number) {
    HANDLE* word;
    if (table_is_number(table, number))
        word = &table->slots[number];
    else if (number == NUMBER_ANY)
        return nullptr;
    else
        word = (HANDLE*)number;
    return *word ? word : nullptr;
}

// Grows the slot array so that `number` and its margin fit; the new slots
// come zero-filled and the old ones keep their handles.
static bool table_grow(ObjectTable* table, intptr_t number) {
    // Compare the room, never add first: a number near the top of the range
    // would wrap the slot count.
    const size_t max_slots = SIZE_MAX / sizeof(HANDLE);
    if ((size_t)number > max_slots - (size_t)table->grow_slots) return false;
    size_t slots = (size_t)number + (size_t)table->grow_slots;
    HANDLE* grown =
        (HANDLE*)HeapReAlloc(main_heap, HEAP_ZERO_MEMORY, table->slots, slots * sizeof(HANDLE));
    if (!grown) return false;
    table->slots = grown;
    table->bound = number + table->grow_bound;
    return true;
}

HANDLE* table_slot_for_new(ObjectTable* table, intptr_t number) {
    if (number == NUMBER_ANY) return (HANDLE*)node_alloc(&table->head, OBJECT_NODE_SIZE);
    if (number < 0) return nullptr;
    if (number >= table->bound && !table_grow(table, number)) return nullptr;
    return &table->slots[number];
}

void table_release(ObjectTable* table, intptr_t number) {
    if (table_is_number(table, number))
        table->slots[number] = nullptr;
    else
        node_free(&table->head, (void*)number);
}

void lib_release_handle(HANDLE handle) {
    uintptr_t word = (uintptr_t)handle;
    if (word & LIB_LAYOUT_BIT)
        VirtualFree((void*)(word & ~LIB_LAYOUT_BIT), 0, MEM_RELEASE);
    else
        FreeLibrary((HMODULE)handle);
}

void lib_close(intptr_t number) {
    HANDLE* word = table_find(&objects.libraries, number);
    if (!word) return;
    lib_release_handle(*word);
    table_release(&objects.libraries, number);
}

void file_close(intptr_t number) {
    if (number == NUMBER_ANY) return;
    HANDLE* word = table_find(&objects.files, number);
    if (!word) return;
    HANDLE handle = *word;
    CloseHandle(handle);
    // A closed handle must never be read through again, and the system may
    // hand the same value to the next file it opens.
    if (current_file == handle) current_file = nullptr;
    table_release(&objects.files, number);
}

void lib_close_all(void) {
    ObjectTable* table = &objects.libraries;
    for (ObjectNode* node = table->head; node;) {
        ObjectNode* next = node->next; // closing frees the node
        lib_close((intptr_t)(node + 1));
        node = next;
    }
    if (!table->slots) return; // a start-up that stopped before the table
    for (intptr_t n = table->bound - 1; n >= 0; n--) lib_close(n);
}

void file_close_all(void) {
    ObjectTable* table = &objects.files;
    for (ObjectNode* node = table->head; node;) {
        ObjectNode* next = node->next;
        file_close((intptr_t)(node + 1));
        node = next;
    }
    if (!table->slots) return;
    for (intptr_t n = 0; n < table->bound; n++) file_close(n);
}
