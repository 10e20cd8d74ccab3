// library.cpp: libraries under numbers, calls, and the export walk over
// loaded modules. Uses the library table of objects.h, the work area of
// strings.h and the pure walk of export_reader.h.
#include "runtime/library/library.h"

#include "runtime/library/call_thunk.h"
#include "runtime/library/export_reader.h"
#include "runtime/objects/objects.h"
#include "runtime/strings/strings.h"

static ExportCursor exports; // the one walk of the program; all zero at start

// The read probe of the walk.
static bool lib_readable(uintptr_t address, uint32_t size) {
    return !IsBadReadPtr((const void*)address, size);
}

// The walk's bound: the image as the loader mapped it. The headers of a
// loaded module are the loader's own, checked when it mapped them.
static uint32_t lib_image_size(HMODULE module) {
    const BYTE* base = (const BYTE*)module;
    const IMAGE_DOS_HEADER* dos = (const IMAGE_DOS_HEADER*)base;
    const IMAGE_NT_HEADERS32* nt = (const IMAGE_NT_HEADERS32*)(base + dos->e_lfanew);
    return nt->OptionalHeader.SizeOfImage;
}

intptr_t lib_open(intptr_t number, const char* file_name) {
    if (!file_name) return 0;
    // Loaded before the old library under the number is freed: a failed load
    // leaves the old one in place, and reopening the same file only raises
    // its load count before the old handle lets go.
    HMODULE module = LoadLibraryA(file_name);
    if (!module) return 0;
    ObjectTable* table = table_libraries();
    if (number >= 0 && number <= table->bound) lib_close(number); // not for NUMBER_ANY
    HANDLE* slot = table_slot_for_new(table, number);
    if (!slot) {
        FreeLibrary(module); // no node or no room for the number: nothing is held
        return 0;
    }
    *slot = (HANDLE)module;
    return number == NUMBER_ANY ? (intptr_t)slot : (intptr_t)module;
}

HMODULE lib_handle(intptr_t number) {
    HANDLE* slot = table_find(table_libraries(), number);
    return slot ? (HMODULE)*slot : nullptr;
}

void* lib_symbol(intptr_t number, const char* name) {
    if (!name) return nullptr;
    return lib_symbol_direct(number, name);
}

void* lib_symbol_direct(intptr_t number, const char* name) {
    HMODULE module = lib_handle(number);
    if (!module) return nullptr;
    return (void*)GetProcAddress(module, name);
}

int32_t lib_call(intptr_t number, const char* name, const uint32_t* args, uint32_t count) {
    void* address = lib_symbol(number, name);
    if (!address) return 0;
    return lib_call_address(address, args, count);
}

int32_t lib_call_address(const void* address, const uint32_t* args, uint32_t count) {
    if (!address) return 0;
    // The thunk's frame must stay small: the stack grows a page at a time.
    if (count > LIB_CALL_MAX_ARGS || (count && !args)) return 0;
    return lib_call_thunk(address, args, count);
}

uint32_t lib_export_count(intptr_t number) {
    HMODULE module = lib_handle(number);
    if (!module) return 0;
    return export_name_count((uintptr_t)module, lib_image_size(module));
}

int32_t lib_exports_begin(intptr_t number) {
    HMODULE module = lib_handle(number);
    if (!module) return 0; // a walk under way goes on where it stood
    export_begin(&exports, (uintptr_t)module, lib_image_size(module));
    return -1;
}

int32_t lib_exports_next(void) {
    return export_next(&exports, lib_readable);
}

char* lib_export_name(void) {
    uint32_t length;
    const char* name = export_name(&exports, lib_readable, &length);
    // Cut to the room left in the work area, still NUL-terminated.
    return str_push_bounded(name, length);
}

void* lib_export_address(void) {
    return (void*)export_address(&exports, lib_readable);
}

ExportCursor* lib_export_cursor(void) {
    return &exports;
}
