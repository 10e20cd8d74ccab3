// objects.h: the object heap with its node lists, the numbered tables behind
// libraries and files, and closing libraries and files by number or all at once.
//
// An object number is address-wide. Against a table, 0 up to the table's bound
// is a table number naming a slot; NUMBER_ANY asks an opening operation for a
// dynamically numbered object; any other value is the handle of a dynamic
// object, which is the address of its node's payload.
#pragma once

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

enum : intptr_t { NUMBER_ANY = -1 };

// A zero-filled block on the object heap; the payload follows the two links.
struct ObjectNode {
    ObjectNode* next; // null at the end of the list
    ObjectNode* prev; // valid for every node but the head
};

// A payload of one platform handle: a library or file node.
enum : size_t { OBJECT_NODE_SIZE = sizeof(ObjectNode) + sizeof(HANDLE) };

struct ObjectTable {
    intptr_t bound;      // the highest table number
    HANDLE* slots;       // main-heap block, one slot per number 0..bound at least
    ObjectNode* head;    // newest dynamic object first
    intptr_t grow_bound; // growth for a number n: bound := n + grow_bound,
    intptr_t grow_slots; // slot array := n + grow_slots slots
};

enum : intptr_t {
    TABLE_INITIAL_BOUND = 10,
    LIB_TABLE_GROW_BOUND = 30,
    LIB_TABLE_GROW_SLOTS = 32,
    FILE_TABLE_GROW_BOUND = 10,
    FILE_TABLE_GROW_SLOTS = 11,
};

// The file on which the reading operations of the file module act; 0 for
// none. file_close clears it when it closes the file it holds.
extern HANDLE current_file;

// Creates the object heap (HeapCreate(0, 1024, 0)); destroys it with every node in it.
void object_heap_create(void);
void object_heap_destroy(void);
bool object_heap_ready(void);

// Allocates a zero-filled node of `size` bytes (links and payload) and pushes it
// at the list's head. Returns the payload's address, or null without memory.
void* node_alloc(ObjectNode** head, size_t size);
// Unlinks the node whose payload is at `payload` and frees it.
void node_free(ObjectNode** head, void* payload);

// The two tables of the program.
ObjectTable* table_libraries(void);
ObjectTable* table_files(void);
// Set a table up with bound 10 and empty slots; file_table_init also sets
// current_file to none. Without a main heap, or when it has no room, the
// table is left without slots.
void lib_table_init(void);
void file_table_init(void);
// True when both tables have their slot arrays.
bool tables_ready(void);

// The word holding the object's platform handle, or null when no object is
// open under the number (an empty slot, or NUMBER_ANY).
HANDLE* table_find(ObjectTable* table, intptr_t number);
// The word in which a new object's handle is to be stored: for NUMBER_ANY the
// payload of a new node (its address is the new object's handle), otherwise
// the slot of the number, the table grown first if needed. The slot's old
// content is left to the caller. Null when no node or no larger slot array can
// be had, and for numbers below NUMBER_ANY; the caller must then give up.
// An address given out stays valid until the table next grows.
HANDLE* table_slot_for_new(ObjectTable* table, intptr_t number);
// Empties a table number's slot, or unlinks and frees a dynamic object's node.
// The platform handle is not released here.
void table_release(ObjectTable* table, intptr_t number);

// What a library's word holds: the module handle the system gave (for a
// mapping with its low bits set, as the system gives it), or, for a file
// that the library module laid out itself, the address of the block with
// this bit set. Such blocks and the system's images all begin on the 64 KiB
// allocation grain, so the bit is free in every handle the system gives.
enum : uintptr_t { LIB_LAYOUT_BIT = 4 };

// Free the library under a number / every library: dynamic ones newest
// first, then table numbers from bound - 1 down to 0. A laid-out block is
// released, anything else goes to FreeLibrary.
void lib_close(intptr_t number);
void lib_close_all(void);
// Releases a library's handle as lib_close does, for one held under no number.
void lib_release_handle(HANDLE handle);
// Close the file under a number / every file: dynamic ones newest first,
// then table numbers from 0 up to bound - 1.
void file_close(intptr_t number);
void file_close_all(void);
// Both close-alls pass over the numbers of a table without slots, so that
// they may follow a start-up that stopped half-way.
