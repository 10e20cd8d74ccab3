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

#include <delayimp.h>
#include <psapi.h>

static ExportCursor exports;   // the one walk over names of the program; all zero at start
static OrdinalCursor ordinals; // the one walk over nameless exports; all zero at start

// Modules that a failed load left behind in the loader's lists (Wine's, at
// least), whether it faulted or not: asked for again, the loader hands such
// a module back as loaded, image mapping included, though its imports may
// never have been bound and its entry point never ran. An import cycle does
// it: of B needing A and a DLL found nowhere, with A needing B, a failed
// load of B leaves A listed, bound to B's code, and B itself found by name
// though no longer listed. So nothing of such a module is looked up or loaded
// to run, and the library module never frees it: its count may stand at
// nothing, and freeing it would unload it and, through its dependencies,
// whatever else the cycle left. Failed loads are few, and the tool makes
// one: one beyond LIB_HALF_LOADED_MAX is not remembered.
enum : uint32_t { LIB_HALF_LOADED_MAX = 64 };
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

static void lib_note_half_loaded(HMODULE module) {
    if (module && !lib_half_loaded(module) && half_loaded.count < LIB_HALF_LOADED_MAX)
        half_loaded.modules[half_loaded.count++] = module;
}

// How the last load to run failed, as an exception raised during it tells
// (lib_load_exception). Kept by a vectored handler, which sees every
// exception first, before the DLL's own handlers and the loader's, which
// takes an exception that leaves a DllMain for the load's failure. The
// names are copied, cut to their room: the DLL that holds them is unmapped
// when its load fails.
enum : uint32_t { LIB_LOAD_NAME_ROOM = 512 };
struct LoadWatch {
    DWORD thread;  // the loading thread; 0 while no load is watched
    bool busy;     // the handler is at work: an exception of its own is none of the load's
    uint32_t code; // the last exception of the load, warnings and errors alone
    char module[LIB_LOAD_NAME_ROOM];
    char function[LIB_LOAD_NAME_ROOM];
};
static LoadWatch load_watch; // all zero at start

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

// Bytes of memory readable from `address` on, up to `max`, found by asking
// the system rather than by touching them: the exception handler below must
// raise none of its own.
static size_t lib_readable_run(const void* address, size_t max) {
    size_t run = 0;
    MEMORY_BASIC_INFORMATION region;
    const DWORD readable = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY | PAGE_EXECUTE_READ |
                           PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    while (run < max &&
           VirtualQuery((const char*)address + run, &region, sizeof region) == sizeof region &&
           region.State == MEM_COMMIT && (region.Protect & readable) &&
           !(region.Protect & PAGE_GUARD)) {
        size_t left = (size_t)((const char*)region.BaseAddress + region.RegionSize -
                               ((const char*)address + run));
        run = left < max - run ? run + left : max;
    }
    return run;
}

// Copies a NUL-terminated name from memory the exception names, as far as it
// can be read and the room allows; always terminated.
static void lib_copy_name(char* to, const char* from) {
    size_t n = from ? lib_readable_run(from, LIB_LOAD_NAME_ROOM - 1) : 0;
    size_t i = 0;
    for (; i < n && from[i]; i++) to[i] = from[i];
    to[i] = 0;
}

// The delay-load helper raises its failures (library.h) with its
// DelayLoadInfo, which names the DLL and the function, as the exception's
// one parameter.
static_assert(LIB_DELAY_NO_MODULE == VcppException(ERROR_SEVERITY_ERROR, ERROR_MOD_NOT_FOUND) &&
                  LIB_DELAY_NO_FUNCTION ==
                      VcppException(ERROR_SEVERITY_ERROR, ERROR_PROC_NOT_FOUND),
              "the helper's codes");

static LONG NTAPI lib_load_watcher(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    // Exceptions of other threads, the handler's own and mere notes (debug
    // output, say, which the system raises and handles itself) are not the
    // load's.
    if (load_watch.busy || GetCurrentThreadId() != load_watch.thread ||
        !(record->ExceptionCode & 0x80000000u))
        return EXCEPTION_CONTINUE_SEARCH;
    load_watch.busy = true;
    DWORD last_error = GetLastError();
    load_watch.code = record->ExceptionCode;
    load_watch.module[0] = load_watch.function[0] = 0;
    const DelayLoadInfo* info = record->NumberParameters >= 1
                                    ? (const DelayLoadInfo*)record->ExceptionInformation[0]
                                    : nullptr;
    if ((load_watch.code == LIB_DELAY_NO_MODULE || load_watch.code == LIB_DELAY_NO_FUNCTION) &&
        info && lib_readable_run(info, sizeof *info) == sizeof *info && info->cb >= sizeof *info) {
        lib_copy_name(load_watch.module, info->szDll);
        if (load_watch.code == LIB_DELAY_NO_FUNCTION && info->dlp.fImportByName) {
            lib_copy_name(load_watch.function, info->dlp.szProcName);
        } else if (load_watch.code == LIB_DELAY_NO_FUNCTION) {
            // "#N": the ordinal, as the export table counts it, in decimal
            char digits[8];
            uint32_t n = 0, value = info->dlp.dwOrdinal & 0xFFFF;
            do digits[n++] = (char)('0' + value % 10);
            while ((value /= 10) != 0);
            load_watch.function[0] = '#';
            for (uint32_t i = 0; i < n; i++) load_watch.function[1 + i] = digits[n - 1 - i];
            load_watch.function[1 + n] = 0;
        }
    }
    SetLastError(last_error);
    load_watch.busy = false;
    return EXCEPTION_CONTINUE_SEARCH;
}

// The modules the loader lists, in its order, written at work_cursor
// (pointer-aligned) as far as the work area has room; gives their count and
// leaves the cursor behind them.
static uint32_t lib_listed_modules(HMODULE** list) {
    uintptr_t at =
        ((uintptr_t)work_cursor + sizeof(HMODULE) - 1) & ~(uintptr_t)(sizeof(HMODULE) - 1);
    size_t room = str_room();
    size_t skip = at - (uintptr_t)work_cursor;
    *list = (HMODULE*)at;
    if (room <= skip + sizeof(HMODULE)) return 0;
    DWORD bytes = (DWORD)((room - skip - 1) / sizeof(HMODULE) * sizeof(HMODULE));
    DWORD needed = 0;
    if (!K32EnumProcessModules(GetCurrentProcess(), *list, bytes, &needed)) return 0;
    uint32_t count = (needed < bytes ? needed : bytes) / sizeof(HMODULE);
    work_cursor = (char*)(*list + count);
    return count;
}

uint32_t lib_load_exception(void) {
    return load_watch.code;
}

char* lib_load_delay_module(void) {
    return str_push(load_watch.module);
}

char* lib_load_delay_function(void) {
    return str_push(load_watch.function);
}

// The reason a failed load leaves is kept only where it explains the load's
// error: the loader fails a load with the status of an exception that left
// a DllMain, which becomes the error as RtlNtStatusToDosError maps it
// (ERROR_MR_MID_NOT_FOUND, 317, for one it has no error for, a delay-load
// failure's). One the DLL raised and handled itself, before it failed in
// another way, says nothing of that failure.
static HMODULE lib_find_module(const char* file_name, const char* name, uint32_t length,
                               bool* missing);
static void lib_release_mapping(HMODULE mapping);

typedef ULONG(WINAPI* LibStatusToError)(LONG);
static LibStatusToError lib_status_to_error; // found once, before the first load

static bool lib_explains(uint32_t code, DWORD error) {
    return lib_status_to_error && lib_status_to_error((LONG)code) == error;
}

intptr_t lib_open(intptr_t number, const char* file_name) {
    load_watch.code = 0;
    load_watch.module[0] = load_watch.function[0] = 0;
    if (!file_name) return 0;
    // A DLL named by its full path has its dependencies looked for in its
    // own folder first, as a plug-in's are; a plain LoadLibraryA looks only
    // in the exe's folder, the system's folders and PATH. The flag means
    // nothing defined for any other name, which therefore loads as
    // LoadLibraryA would load it.
    DWORD flags = lib_full_path(file_name) ? LOAD_WITH_ALTERED_SEARCH_PATH : 0;
    // Found before the load: Wine's loader remembers the module it found by
    // name last, and after a failed load that is the file itself, freed but
    // still found by name (the image mapping included) until another name is
    // looked up. So nothing after a load looks a module up by name but the
    // file's own.
    if (!lib_status_to_error) {
        HMODULE ntdll = GetModuleHandleA("ntdll.dll");
        if (ntdll)
            lib_status_to_error =
                (LibStatusToError)(void*)GetProcAddress(ntdll, "RtlNtStatusToDosError");
    }
    // The loader's list before the load, to tell what a failed load left in it.
    char* start = work_cursor;
    HMODULE* before;
    uint32_t before_count = lib_listed_modules(&before);
    // Loaded before the old library under the number is freed: a failed load
    // leaves the old one in place, and reopening the same file only raises
    // its load count before the old handle lets go.
    load_watch.thread = GetCurrentThreadId();
    void* watcher = AddVectoredExceptionHandler(1, lib_load_watcher);
    HMODULE module =
        (HMODULE)lib_system_call((const void*)&LoadLibraryExA, (uintptr_t)file_name, 0, flags);
    DWORD error = module ? 0 : GetLastError();
    if (watcher) RemoveVectoredExceptionHandler(watcher);
    load_watch.thread = 0;
    if (!module) {
        // Left behind: the file itself, found by name though perhaps no
        // longer listed, and every module listed now that was not before.
        HMODULE left = nullptr;
        if (GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, file_name, &left))
            lib_note_half_loaded(left);
        HMODULE* after;
        uint32_t after_count = lib_listed_modules(&after);
        for (uint32_t i = 0; i < after_count; i++) {
            bool listed = false;
            for (uint32_t j = 0; j < before_count && !listed; j++) listed = before[j] == after[i];
            if (!listed) lib_note_half_loaded(after[i]);
        }
        if (!lib_explains(load_watch.code, error)) {
            load_watch.code = 0;
            load_watch.module[0] = load_watch.function[0] = 0;
        }
        // The exception's record is its raiser's word: a DLL it names as not
        // found is looked for as the load looks, and named only when it is
        // found nowhere.
        bool missing = true;
        if (load_watch.code == LIB_DELAY_NO_MODULE) {
            HMODULE found = lib_find_module(file_name, load_watch.module,
                                            (uint32_t)strlen(load_watch.module), &missing);
            if (found) lib_release_mapping(found);
        }
        if (!missing) load_watch.module[0] = 0;
    }
    work_cursor = start;
    *work_cursor = 0;
    if (!module) {
        SetLastError(error);
        return 0;
    }
    // A module a failed load left behind comes back as loaded: it is not
    // freed (see HalfLoaded), and the load fails.
    if (lib_half_loaded(module)) {
        SetLastError(ERROR_NOACCESS);
        return 0;
    }
    return lib_keep(number, (HANDLE)module);
}

intptr_t lib_open_image(intptr_t number, const char* file_name) {
    if (!file_name) return 0;
    HMODULE module = (HMODULE)lib_system_call((const void*)&LoadLibraryExA, (uintptr_t)file_name, 0,
                                              LOAD_LIBRARY_AS_IMAGE_RESOURCE);
    if (!module) return 0;
    // The mapping hands back a module the loader lists, or once listed, as
    // the module itself, without the mapping's bits. One a failed load left
    // behind is neither held nor freed (see HalfLoaded): the file is laid
    // out from its bytes instead, as nothing of it may run anyway.
    if (!((uintptr_t)module & LIB_MAPPING_BITS) && lib_half_loaded(module))
        return lib_open_layout(number, file_name);
    return lib_keep(number, (HANDLE)module);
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

// The address when it lies in committed executable memory, else null. An
// exported variable's address lies in data. A forwarded export's lies in the
// module it forwards to, where the system found it.
static void* lib_code_address(void* address) {
    MEMORY_BASIC_INFORMATION region;
    if (!address || VirtualQuery(address, &region, sizeof region) != sizeof region) return nullptr;
    const DWORD execute =
        PAGE_EXECUTE | PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE | PAGE_EXECUTE_WRITECOPY;
    return region.State == MEM_COMMIT && (region.Protect & execute) ? address : nullptr;
}

void* lib_function(intptr_t number, const char* name) {
    return lib_code_address(lib_symbol(number, name));
}

void* lib_ordinal_function(intptr_t number, uint32_t ordinal) {
    // The table is asked first: the system's lookup reads the slot of any
    // ordinal below NumberOfFunctions, however far that claim runs past the
    // image, and an ordinal of 0 would be a lookup by a null name. Then the
    // ordinal goes to the system as a name pointer of value below 65,536,
    // which refuses a mapping or a laid-out block as it does a name.
    uintptr_t base = lib_base(number);
    if (!base || !export_has_ordinal(base, lib_image_size(base), lib_readable, ordinal))
        return nullptr;
    return lib_code_address(lib_symbol_direct(number, (const char*)(uintptr_t)ordinal));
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

static_assert((uint32_t)LIB_CALL_MAX_ARGS == (uint32_t)LIB_THUNK_MAX_ARGS,
              "a call takes as many arguments as the thunk's frame holds");

int32_t lib_call_address_wide(const void* address, const uintptr_t* args, uint32_t count) {
    if (!address) return 0;
    // The thunk's frame must stay small: the stack grows a page at a time.
    if (count > LIB_CALL_MAX_ARGS || (count && !args)) return 0;
    return lib_call_guarded(address, args, count);
}

uint32_t lib_call_exception(void) {
    return lib_guarded_exception();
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

// A path too long to be mapped (ERROR_FILENAME_EXCED_RANGE, 206: Wine's
// LoadLibraryExA takes no path of MAX_PATH characters or more) is no place
// the loader finds a module either.
static bool lib_not_found(DWORD error) {
    return error == ERROR_MOD_NOT_FOUND || error == ERROR_FILE_NOT_FOUND ||
           error == ERROR_PATH_NOT_FOUND || error == ERROR_FILENAME_EXCED_RANGE;
}

// Gives back a mapping the import search made. One that came back without
// the mapping's bits is a module the loader lists (a system DLL the process
// has loaded, or what a failed load left behind, the library under the
// tool's number perhaps among it): its reference is kept, as freeing it may
// unload it and its dependencies with it.
static void lib_release_mapping(HMODULE mapping) {
    if ((uintptr_t)mapping & LIB_MAPPING_BITS) FreeLibrary(mapping);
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
                lib_release_mapping(found);
            }
        }
    }
    // The name lies in its importer's image: copied before the images go.
    char* result = str_push_bounded(missing, missing_length);
    for (uint32_t m = 1; m < module_count; m++) lib_release_mapping(modules[m].mapping);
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

int32_t lib_ordinals_begin(intptr_t number) {
    uintptr_t base = lib_base(number);
    if (!base) return 0; // a walk under way goes on where it stood
    export_ordinals_begin(&ordinals, base, lib_image_size(base), lib_readable);
    return -1;
}

int32_t lib_ordinals_next(void) {
    return export_ordinals_next(&ordinals, lib_readable);
}

uint32_t lib_ordinal(void) {
    return ordinals.current_ordinal;
}

void* lib_ordinal_address(void) {
    return (void*)export_ordinal_address(&ordinals, lib_readable);
}

ExportCursor* lib_export_cursor(void) {
    return &exports;
}

OrdinalCursor* lib_ordinal_cursor(void) {
    return &ordinals;
}
