// library.cpp: libraries under numbers, calls, and the export walk over
// loaded modules. Uses the library table of objects.h, the work area of
// strings.h and the pure walk of export_reader.h.
#include "runtime/library/library.h"

#include "runtime/library/call_thunk.h"
#include "runtime/library/export_reader.h"
#include "runtime/library/image_layout.h"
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
// What sets an image apart from a module loaded to run: the system's bits
// and the one of a block laid out here (objects.h).
enum : uintptr_t { LIB_NOT_LOADED_BITS = LIB_MAPPING_BITS | LIB_LAYOUT_BIT };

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

// Puts the handle (a module or a laid-out block) under the number, freeing
// the library there; gives what lib_open gives, or 0 with the handle
// released when no node or no room for the number can be had.
static intptr_t lib_keep(intptr_t number, HANDLE handle) {
    ObjectTable* table = table_libraries();
    if (number >= 0 && number <= table->bound) lib_close(number); // not for NUMBER_ANY
    HANDLE* slot = table_slot_for_new(table, number);
    if (!slot) {
        lib_release_handle(handle); // no node or no room for the number: nothing is held
        return 0;
    }
    *slot = handle;
    return number == NUMBER_ANY ? (intptr_t)slot : (intptr_t)handle;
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
    return lib_keep(number, (HANDLE)module);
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

// The file's first LAYOUT_MAX_IMAGE bytes laid out into a new block, made
// read-only; null when the file cannot be read or is no image. The file is
// read through a view of it: only the pages the layout copies are read.
static void* lib_lay_out(const char* file_name) {
    HANDLE file = CreateFileA(file_name, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return nullptr;
    void* block = nullptr;
    LARGE_INTEGER size;
    // An empty file can have no view (and is no image).
    HANDLE mapping = nullptr;
    if (GetFileSizeEx(file, &size) && size.QuadPart > 0)
        mapping = CreateFileMappingA(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    if (mapping) {
        size_t read =
            size.QuadPart < LAYOUT_MAX_IMAGE ? (size_t)size.QuadPart : (size_t)LAYOUT_MAX_IMAGE;
        const uint8_t* view = (const uint8_t*)MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, read);
        uint32_t need = view ? layout_image_size(view, read) : 0;
        if (need) block = VirtualAlloc(nullptr, need, MEM_RESERVE | MEM_COMMIT, PAGE_READWRITE);
        if (block && !layout_image(view, read, (uint8_t*)block, need)) {
            VirtualFree(block, 0, MEM_RELEASE);
            block = nullptr;
        }
        DWORD old;
        if (block) VirtualProtect(block, need, PAGE_READONLY, &old);
        if (view) UnmapViewOfFile(view);
        CloseHandle(mapping);
    }
    CloseHandle(file);
    return block;
}

intptr_t lib_open_layout(intptr_t number, const char* file_name) {
    if (!file_name) return 0;
    void* block = lib_lay_out(file_name);
    if (!block) return 0;
    return lib_keep(number, (HANDLE)((uintptr_t)block | LIB_LAYOUT_BIT));
}

char* lib_error_text(uint32_t error, const char* insert) {
    char* start = work_cursor;
    size_t room = str_room();
    if (room == 0) return start;
    if (room > LIB_ERROR_TEXT_ROOM) room = LIB_ERROR_TEXT_ROOM;
    DWORD_PTR argument = (DWORD_PTR)insert;
    DWORD flags = FORMAT_MESSAGE_FROM_SYSTEM |
                  (insert ? FORMAT_MESSAGE_ARGUMENT_ARRAY : FORMAT_MESSAGE_IGNORE_INSERTS);
    DWORD n = FormatMessageA(flags, nullptr, error, 0, start, (DWORD)room,
                             insert ? (va_list*)&argument : nullptr);
    // A text that filled the room may have been cut anywhere: none then.
    if (n >= room) n = 0;
    work_cursor = start + n;
    *work_cursor = 0;
    return start;
}

HMODULE lib_handle(intptr_t number) {
    HANDLE* slot = table_find(table_libraries(), number);
    return slot ? (HMODULE)*slot : nullptr;
}

// Where the image under the number starts, loaded or mapped; 0 for none.
static uintptr_t lib_base(intptr_t number) {
    return (uintptr_t)lib_handle(number) & ~LIB_NOT_LOADED_BITS;
}

void* lib_symbol(intptr_t number, const char* name) {
    if (!name) return nullptr;
    return lib_symbol_direct(number, name);
}

void* lib_symbol_direct(intptr_t number, const char* name) {
    HMODULE module = lib_handle(number);
    // Nothing of a mapping or a layout has run, so nothing of it is looked
    // up for a call.
    if (!module || ((uintptr_t)module & LIB_NOT_LOADED_BITS) || lib_half_loaded(module))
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
#if defined(__x86_64__)
    if (!address || count > LIB_CALL_MAX_ARGS || (count && !args)) return 0;
    // Each argument zero-extended to its 64-bit slot; half a page of stack.
    uintptr_t wide[LIB_CALL_MAX_ARGS];
    for (uint32_t i = 0; i < count; i++) wide[i] = args[i];
    return lib_call_address_wide(address, wide, count);
#else
    // An address is 32 bits wide here: the arguments are already the thunk's.
    return lib_call_address_wide(address, args, count);
#endif
}

int32_t lib_call_address_wide(const void* address, const uintptr_t* args, uint32_t count) {
    if (!address) return 0;
    // The thunk's frame must stay small: the stack grows a page at a time.
    if (count > LIB_CALL_MAX_ARGS || (count && !args)) return 0;
    return lib_call_guarded(address, args, count);
}

// One module of the import tree: where its image lies, how deep in the
// tree, and the mapping to give back (null for the library itself).
struct TreeModule {
    uintptr_t base;
    uint32_t image_size;
    uint32_t depth;
    HMODULE mapping;
};
// A module name met in the tree, inside the image of its importer.
struct TreeName {
    const char* text;
    uint32_t length;
};

// Module names compare without regard to ASCII case, as the loader's do.
static bool lib_same_name(const TreeName& name, const char* text, uint32_t length) {
    if (name.length != length) return false;
    for (uint32_t i = 0; i < length; i++) {
        char a = name.text[i], b = text[i];
        if (a >= 'A' && a <= 'Z') a = (char)(a + 0x20);
        if (b >= 'A' && b <= 'Z') b = (char)(b + 0x20);
        if (a != b) return false;
    }
    return true;
}

static bool lib_not_found(DWORD error) {
    return error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
           error == ERROR_PATH_NOT_FOUND;
}

// Maps a module of the import tree as an image, guarded as the library's own
// loads are: a damaged file met in the tree is no reason to end the tool.
// Gives the mapping, or null with *error set.
static HMODULE lib_map_module(const char* path, DWORD* error) {
    HMODULE module = (HMODULE)lib_system_call((const void*)&LoadLibraryExA, (uintptr_t)path, 0,
                                              LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) *error = lib_system_exception() ? ERROR_NOACCESS : GetLastError();
    return module;
}

// lib_map_module for the path from `start` to work_cursor with `name` behind
// it, built in the work area and given back; a path cut at the area's end is
// looked for nowhere (null, *error as it was).
static HMODULE lib_map_named(char* start, const char* name, uint32_t length, DWORD* error) {
    str_write(name, length);
    HMODULE module = str_room() > 1 ? lib_map_module(start, error) : nullptr;
    work_cursor = start;
    return module;
}

// Looks for the module `name` where a load of `file_name` looks for it and
// maps it as an image; gives the mapping, or null with *missing telling
// whether it was found nowhere (else it was found but cannot be mapped, a
// damaged file or another machine's, say, and its own imports are not seen).
static HMODULE lib_find_module(const char* file_name, const char* name, uint32_t length,
                               bool* missing) {
    *missing = false;
    char* start = work_cursor;
    HMODULE module = nullptr;
    DWORD error = ERROR_MOD_NOT_FOUND;
    // The DLL's own folder first, as lib_open has the loader look there.
    if (lib_full_path(file_name)) {
        size_t folder = 0;
        for (size_t i = 0; file_name[i]; i++)
            if (lib_separator(file_name[i])) folder = i + 1;
        str_write(file_name, folder);
        module = lib_map_named(start, name, length, &error);
    }
    // Then the system's search order, which also finds a module the
    // process has loaded already: that comes back as the module itself.
    if (!module && lib_not_found(error)) module = lib_map_named(start, name, length, &error);
    if (module) return module;
    // The loader resolves the names of API sets by its own table, not as
    // files: one it has no file for is not missing.
    bool api_set = length > 4 && (lib_same_name(TreeName{name, 4}, "api-", 4) ||
                                  lib_same_name(TreeName{name, 4}, "ext-", 4));
    *missing = lib_not_found(error) && !api_set;
    return nullptr;
}

char* lib_missing_import(intptr_t number, const char* file_name) {
    uintptr_t base = lib_base(number);
    const char* missing = nullptr;
    uint32_t missing_length = 0;
    TreeModule modules[LIB_TREE_NAMES + 1];
    TreeName names[LIB_TREE_NAMES];
    uint32_t module_count = 0, name_count = 0;
    if (base && file_name) modules[module_count++] = {base, lib_image_size(base), 0, nullptr};
    // Breadth-first: the library's own imports, then theirs, level by level.
    for (uint32_t m = 0; m < module_count && !missing && name_count < LIB_TREE_NAMES; m++) {
        const TreeModule& module = modules[m];
        for (uint32_t index = 0;
             index < LIB_TREE_ENTRIES && !missing && name_count < LIB_TREE_NAMES; index++) {
            uint32_t length;
            const char* name =
                export_import_name(module.base, module.image_size, lib_readable, index, &length);
            if (!name) break;
            bool seen = false;
            for (uint32_t n = 0; n < name_count && !seen; n++)
                seen = lib_same_name(names[n], name, length);
            if (seen) continue;
            names[name_count++] = {name, length};
            bool absent;
            HMODULE found = lib_find_module(file_name, name, length, &absent);
            if (absent) {
                missing = name;
                missing_length = length;
            } else if (found && module.depth + 1 < LIB_TREE_DEPTH) {
                // Its names are compared until the end: it stays mapped.
                uintptr_t at = (uintptr_t)found & ~LIB_MAPPING_BITS;
                modules[module_count++] = {at, lib_image_size(at), module.depth + 1, found};
            } else if (found) {
                FreeLibrary(found);
            }
        }
    }
    // The name lies in its importer's image: copied before the images go.
    char* result = str_push_bounded(missing, missing_length);
    for (uint32_t m = 1; m < module_count; m++) FreeLibrary(modules[m].mapping);
    return result;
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
