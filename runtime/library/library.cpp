// library.cpp: libraries under numbers, calls, and the export walk over
// loaded modules. Uses the library table of objects.h, the work area of
// strings.h and the pure walk of export_reader.h.
#include "runtime/library/library.h"

#include "runtime/library/call_thunk.h"
#include "runtime/library/export_reader.h"
#include "runtime/library/library_testing.h"
#include "runtime/objects/objects.h"
#include "runtime/strings/strings.h"

static ExportCursor exports; // the one walk of the program; all zero at start

// Modules that a load which faulted left in the loader's lists (Wine's, at
// least): asked for again, the loader hands such a module back as loaded,
// image mapping included, though its imports were never bound and its entry
// point never ran. So nothing of it is looked up or loaded to run again.
// Loads that fault are rare, and the tool makes one: a ninth such module
// is not remembered.
enum : uint32_t { LIB_HALF_LOADED_MAX = 8 };
struct HalfLoaded {
    HMODULE modules[LIB_HALF_LOADED_MAX];
    uint32_t count;
};
static HalfLoaded half_loaded; // all zero at start

static bool lib_half_loaded(HMODULE module) {
    for (uint32_t i = 0; i < half_loaded.count; i++)
        if (half_loaded.modules[i] == module) return true;
    return false;
}

// Bits the system sets in the handle of a file it mapped without loading it
// (as an image or as data). The mapping starts at the handle with them
// cleared; FreeLibrary takes the handle as it was given.
enum : uintptr_t { LIB_MAPPING_BITS = 3 };

// The read probe of the walk.
static bool lib_readable(uintptr_t address, uint32_t size) {
    return !IsBadReadPtr((const void*)address, size);
}

// The walk's bound: the image's SizeOfImage, cut to the bytes the system
// mapped for it. The module's own code may have rewritten or locked its
// headers since the loader checked them, so even they are read through the
// probe, inside the mapping. The mapping is the run of committed regions
// that share the module's allocation: the system's record, which the
// module's code cannot rewrite as it can its headers.
static uint32_t lib_image_size(uintptr_t base) {
    const uintptr_t limit = 0x80000000u; // no image is larger; keeps the size in 32 bits
    uintptr_t end = base;
    MEMORY_BASIC_INFORMATION region;
    while (end - base < limit &&
           VirtualQuery((const void*)end, &region, sizeof region) == sizeof region &&
           region.AllocationBase == (void*)base && region.State == MEM_COMMIT)
        end = (uintptr_t)region.BaseAddress + region.RegionSize;
    uintptr_t mapped = end - base < limit ? end - base : limit;
    return export_image_size(base, (uint32_t)mapped, lib_readable);
}

static bool lib_separator(char c) {
    return c == '\\' || c == '/';
}

// A path from a drive's root (C:\x, C:/x) or a network path (\\host\x).
// Each byte is read only when the one before it is no NUL.
static bool lib_full_path(const char* name) {
    if (lib_separator(name[0])) return lib_separator(name[1]);
    bool letter = (name[0] | 0x20) >= 'a' && (name[0] | 0x20) <= 'z';
    return letter && name[1] == ':' && lib_separator(name[2]);
}

// Loads the file with the given flags and puts it under the number.
static intptr_t lib_load(intptr_t number, const char* file_name, DWORD flags) {
    if (!file_name) return 0;
    // Loaded before the old library under the number is freed: a failed load
    // leaves the old one in place, and reopening the same file only raises
    // its load count before the old handle lets go.
    HMODULE module =
        (HMODULE)lib_system_call((const void*)&LoadLibraryExA, (uintptr_t)file_name, 0, flags);
    if (lib_system_exception()) {
        HMODULE left = nullptr;
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, file_name, &left) &&
            !lib_half_loaded(left) && half_loaded.count < LIB_HALF_LOADED_MAX)
            half_loaded.modules[half_loaded.count++] = left;
        SetLastError(ERROR_NOACCESS);
        return 0;
    }
    if (!module) return 0;
    if (lib_half_loaded(module) && !(flags & LOAD_LIBRARY_AS_IMAGE_RESOURCE)) {
        FreeLibrary(module);
        SetLastError(ERROR_NOACCESS);
        return 0;
    }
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

intptr_t lib_open(intptr_t number, const char* file_name) {
    // A DLL named by its full path has its dependencies looked for in its
    // own folder first, as a plug-in's are; a plain LoadLibraryA looks only
    // in the exe's folder, the system's folders and PATH. The flag means
    // nothing defined for any other name, which therefore loads as
    // LoadLibraryA would load it.
    DWORD flags = file_name && lib_full_path(file_name) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    return lib_load(number, file_name, flags);
}

intptr_t lib_open_image(intptr_t number, const char* file_name) {
    return lib_load(number, file_name, LOAD_LIBRARY_AS_IMAGE_RESOURCE);
}

HMODULE lib_handle(intptr_t number) {
    HANDLE* slot = table_find(table_libraries(), number);
    return slot ? (HMODULE)*slot : nullptr;
}

// Where the image under the number starts, loaded or mapped; 0 for none.
static uintptr_t lib_base(intptr_t number) {
    return (uintptr_t)lib_handle(number) & ~LIB_MAPPING_BITS;
}

void* lib_symbol(intptr_t number, const char* name) {
    if (!name) return nullptr;
    return lib_symbol_direct(number, name);
}

void* lib_symbol_direct(intptr_t number, const char* name) {
    HMODULE module = lib_handle(number);
    // Nothing of a mapping has run, so nothing of it is looked up for a call.
    if (!module || ((uintptr_t)module & LIB_MAPPING_BITS) || lib_half_loaded(module))
        return nullptr;
    return (void*)lib_system_call((const void*)&GetProcAddress, (uintptr_t)module, (uintptr_t)name,
                                  0);
}

void* lib_function(intptr_t number, const char* name) {
    void* address = lib_symbol(number, name);
    // An exported variable's address lies in data. A forwarded export's
    // lies in the module it forwards to, where the system found it.
    MEMORY_BASIC_INFORMATION region;
    if (!address || VirtualQuery(address, &region, sizeof region) != sizeof region) return nullptr;
    const DWORD execute =
        PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return region.State == MEM_COMMIT && (region.Protect & execute) ? address : nullptr;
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
    return lib_call_guarded(address, args, count);
}

uint32_t lib_export_count(intptr_t number) {
    uintptr_t base = lib_base(number);
    if (!base) return 0;
    return export_name_count(base, lib_image_size(base), lib_readable);
}

int32_t lib_exports_begin(intptr_t number) {
    uintptr_t base = lib_base(number);
    if (!base) return 0; // a walk under way goes on where it stood
    export_begin(&exports, base, lib_image_size(base), lib_readable);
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
