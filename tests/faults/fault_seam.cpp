// fault_seam.cpp: the failure seam of the tool's test build (fault_seam.h).
//
// Why the import table: the tool calls the system through its import slots
// alone (a function it takes the address of, LoadLibraryExA for the guarded
// load say, is read from its slot too), and the window DLLs' functions
// through GetProcAddress. Pointing the slots at wrappers at start-up reaches
// every call without a line of the tool changed, and leaves the shipped
// exes, which are linked without this file, as they are: same bytes, same
// imports.
//
// The seam's own calls never pass through a wrapper: it reads what it needs
// before the slots are pointed elsewhere, and otherwise calls the system
// through the original addresses it keeps, or through functions the tool
// does not import (whose slots stay).
#include "tests/faults/fault_seam.h"

#include "app/program.h"

#include <commdlg.h>
#include <psapi.h>

#include <stddef.h>

extern "C" uint8_t __ImageBase[]; // the image's first byte, as the linker places it

namespace {

// How a call fails: what it gives back and the last error it leaves.
struct FaultFailure {
    uintptr_t value;
    DWORD error;
};
const uintptr_t INVALID = (uintptr_t)INVALID_HANDLE_VALUE;
const FaultFailure FAULT_FAILURES[FAULT_CALL_COUNT] = {
    {0, ERROR_NOT_ENOUGH_MEMORY},                    // AddVectoredExceptionHandler
    {FALSE, ERROR_GEN_FAILURE},                      // AllocConsole
    {INVALID, ERROR_ACCESS_DENIED},                  // CreateFileA
    {0, ERROR_NOT_ENOUGH_MEMORY},                    // CreateFileMappingA
    {FALSE, ERROR_NOT_ENOUGH_MEMORY},                // CreateProcessA
    {FALSE, ERROR_INVALID_HANDLE},                   // FillConsoleOutputAttribute
    {FALSE, ERROR_INVALID_HANDLE},                   // FillConsoleOutputCharacterA
    {0, ERROR_MR_MID_NOT_FOUND},                     // FormatMessageA
    {FALSE, ERROR_INVALID_PARAMETER},                // GetCPInfo
    {0, ERROR_INVALID_HANDLE},                       // GetConsoleOutputCP
    {FALSE, ERROR_INVALID_HANDLE},                   // GetConsoleScreenBufferInfo
    {FALSE, ERROR_INVALID_HANDLE},                   // GetExitCodeProcess
    {INVALID_FILE_SIZE, ERROR_INVALID_HANDLE},       // GetFileSize
    {FALSE, ERROR_INVALID_HANDLE},                   // GetFileSizeEx
    {0, ERROR_FILENAME_EXCED_RANGE},                 // GetFullPathNameA
    {0, ERROR_INVALID_HANDLE},                       // GetLargestConsoleWindowSize (0 x 0)
    {0, ERROR_INSUFFICIENT_BUFFER},                  // GetModuleFileNameA
    {0, ERROR_MOD_NOT_FOUND},                        // GetModuleHandleA
    {FALSE, ERROR_MOD_NOT_FOUND},                    // GetModuleHandleExA
    {FALSE, ERROR_INVALID_HANDLE},                   // GetNumberOfConsoleInputEvents
    {0, ERROR_PROC_NOT_FOUND},                       // GetProcAddress
    {INVALID, ERROR_INVALID_HANDLE},                 // GetStdHandle
    {FALSE, ERROR_ACCESS_DENIED},                    // GetThreadContext
    {0, ERROR_NOT_ENOUGH_MEMORY},                    // HeapAlloc
    {0, ERROR_NOT_ENOUGH_MEMORY},                    // HeapCreate
    {0, ERROR_NOT_ENOUGH_MEMORY},                    // HeapReAlloc
    {FALSE, ERROR_PARTIAL_COPY},                     // K32EnumProcessModules
    {0, ERROR_MOD_NOT_FOUND},                        // LoadLibraryA
    {0, ERROR_NOT_ENOUGH_MEMORY},                    // LoadLibraryExA
    {0, ERROR_NOT_ENOUGH_MEMORY},                    // MapViewOfFile
    {0, ERROR_INSUFFICIENT_BUFFER},                  // MultiByteToWideChar
    {0, ERROR_ACCESS_DENIED},                        // OpenThread
    {FALSE, ERROR_INVALID_HANDLE},                   // ReadConsoleInputA
    {FALSE, ERROR_INVALID_HANDLE},                   // ReadConsoleOutputW
    {FALSE, ERROR_READ_FAULT},                       // ReadFile
    {FALSE, ERROR_INVALID_PARAMETER},                // ScrollConsoleScreenBufferA
    {FALSE, ERROR_INVALID_PARAMETER},                // ScrollConsoleScreenBufferW
    {FALSE, ERROR_INVALID_HANDLE},                   // SetConsoleCursorInfo
    {FALSE, ERROR_INVALID_PARAMETER},                // SetConsoleCursorPosition
    {FALSE, ERROR_NOT_ENOUGH_MEMORY},                // SetConsoleScreenBufferSize
    {FALSE, ERROR_INVALID_HANDLE},                   // SetConsoleTitleW
    {FALSE, ERROR_INVALID_PARAMETER},                // SetConsoleWindowInfo
    {INVALID_SET_FILE_POINTER, ERROR_NEGATIVE_SEEK}, // SetFilePointer
    {(DWORD)-1, ERROR_ACCESS_DENIED},                // SuspendThread
    {0, ERROR_NOT_ENOUGH_MEMORY},                    // VirtualAlloc
    {FALSE, ERROR_INVALID_ADDRESS},                  // VirtualProtect
    {0, ERROR_INVALID_PARAMETER},                    // VirtualQuery
    {WAIT_FAILED, ERROR_INVALID_HANDLE},             // WaitForSingleObject
    {FALSE, ERROR_INVALID_HANDLE},                   // WriteConsoleInputA
    {FALSE, ERROR_INVALID_HANDLE},                   // WriteConsoleOutputCharacterA
    {FALSE, ERROR_INVALID_HANDLE},                   // WriteConsoleOutputCharacterW
    {FALSE, ERROR_INVALID_HANDLE},                   // WriteConsoleOutputW
    {0, ERROR_NOT_ENOUGH_MEMORY},                    // MessageBoxA
    {FALSE, ERROR_NOT_ENOUGH_MEMORY},                // GetOpenFileNameA
    {FALSE, ERROR_NOT_ENOUGH_MEMORY},                // EnumWindows
    {0, ERROR_SUCCESS},                              // GetForegroundWindow: none in front
    {FILE_TYPE_UNKNOWN, ERROR_INVALID_HANDLE},       // GetFileType
    {FALSE, ERROR_INVALID_HANDLE},                   // SetHandleInformation
    {FALSE, ERROR_WRITE_FAULT},                      // WriteFile
    {FALSE, ERROR_PARTIAL_COPY},                     // ReadProcessMemory
};

// What the run took that it must give back.
enum FaultKind : uint8_t {
    KIND_NONE,
    KIND_HANDLE,  // a file, mapping, thread or process handle: CloseHandle
    KIND_MODULE,  // a library or an image mapping: FreeLibrary
    KIND_VIEW,    // a view of a file: UnmapViewOfFile
    KIND_MEMORY,  // a block of pages: VirtualFree
    KIND_HEAP,    // a private heap: HeapDestroy
    KIND_HANDLER, // a vectored exception handler: RemoveVectoredExceptionHandler
};
struct FaultTaken {
    uintptr_t value;
    FaultKind kind;
    uint8_t by; // the FaultCall that took it
};
enum : uint32_t { FAULT_TAKEN_MAX = 512 };

// The original addresses of the releases and ends, which the seam passes
// through without failing them: a release the system refused would leave
// what it held behind, which says nothing of the tool.
#define FAULT_PASSED(X)                                                                            \
    X(CloseHandle)                                                                                 \
    X(FreeLibrary)                                                                                 \
    X(UnmapViewOfFile)                                                                             \
    X(VirtualFree)                                                                                 \
    X(HeapDestroy)                                                                                 \
    X(RemoveVectoredExceptionHandler)                                                              \
    X(ExitProcess)                                                                                 \
    X(TerminateProcess)
#define FAULT_PASSED_ID(name) PASSED_##name,
enum FaultPassed : uint8_t { FAULT_PASSED(FAULT_PASSED_ID) PASSED_COUNT };
#undef FAULT_PASSED_ID

struct FaultState {
    FaultShared* shared; // null: nothing is counted or failed
    void* originals[FAULT_CALL_COUNT];
    void* passed[PASSED_COUNT];
    FaultTaken taken[FAULT_TAKEN_MAX];
    uint32_t taken_count;
    bool ended;
};
FaultState fault;

#define FAULT_NAME(name) #name,
const char* const FAULT_NAMES[FAULT_CALL_COUNT] = {FAULT_CALLS(FAULT_NAME)};
const char* const PASSED_NAMES[PASSED_COUNT] = {FAULT_PASSED(FAULT_NAME)};
#undef FAULT_NAME

bool fault_same(const char* a, const char* b) {
    while (*a && *a == *b) a++, b++;
    return *a == *b;
}

// The first problem an end check finds goes into the record in words.
void fault_note(const char* what, const char* name) {
    FaultShared* shared = fault.shared;
    if (!shared) return;
    if (InterlockedIncrement(&shared->unsound) != 1) return;
    uint32_t at = 0;
    const char* parts[] = {what, name};
    for (const char* part : parts)
        for (const char* p = part; *p && at + 1 < FAULT_NOTE_ROOM; p++) shared->note[at++] = *p;
    shared->note[at] = 0;
}

// Counts the call; true when it is to fail, with its last error set.
bool fault_fails(FaultCall call) {
    FaultShared* shared = fault.shared;
    if (!shared || fault.ended) return false;
    LONG n = InterlockedIncrement(&shared->calls);
    if (n <= (LONG)FAULT_LOG_SIZE) shared->log[n - 1] = call;
    LONG at = shared->fail_at;
    bool fails = shared->fail_every[call] || (at && (n == at || (shared->fail_on && n > at)));
    if (!fails) return false;
    if (InterlockedIncrement(&shared->injected) == 1) shared->first_failed = call;
    SetLastError(FAULT_FAILURES[call].error);
    return true;
}

void fault_took(FaultKind kind, uintptr_t value, FaultCall by) {
    if (!fault.shared || kind == KIND_NONE || !value) return;
    if (fault.taken_count == FAULT_TAKEN_MAX) {
        fault_note("more taken than the seam can keep: ", FAULT_NAMES[by]);
        return;
    }
    fault.taken[fault.taken_count++] = {value, kind, (uint8_t)by};
}

void fault_gave(FaultKind kind, uintptr_t value, const char* by) {
    if (!fault.shared || !value) return;
    for (uint32_t i = fault.taken_count; i-- > 0;) {
        if (fault.taken[i].kind == kind && fault.taken[i].value == value) {
            fault.taken[i] = fault.taken[--fault.taken_count];
            return;
        }
    }
    fault_note("given back twice, or never taken: ", by);
}

// What a successful call took, by its result.
FaultKind fault_kind_of(FaultCall call, uintptr_t result) {
    switch (call) {
    case FAULT_CreateFileA:
        return result == INVALID ? KIND_NONE : KIND_HANDLE;
    case FAULT_CreateFileMappingA:
    case FAULT_OpenThread:
        return KIND_HANDLE;
    case FAULT_MapViewOfFile:
        return KIND_VIEW;
    case FAULT_VirtualAlloc:
        return KIND_MEMORY;
    case FAULT_HeapCreate:
        return KIND_HEAP;
    case FAULT_AddVectoredExceptionHandler:
        return KIND_HANDLER;
    default:
        // LoadLibraryA loads the window DLLs, which the tool keeps for the
        // life of the process on purpose.
        return KIND_NONE;
    }
}

template <typename R> R fault_value(uintptr_t value) {
    return (R)value;
}
template <> COORD fault_value<COORD>(uintptr_t) {
    return COORD{0, 0};
}
template <typename R> uintptr_t fault_bits(R result) {
    return (uintptr_t)result;
}
template <> uintptr_t fault_bits<COORD>(COORD) {
    return 0;
}

// One wrapper for each call of the table, of the call's own type, so that
// the compiler passes the arguments on as the call takes them.
template <FaultCall C, typename F> struct FaultWrap;
template <FaultCall C, typename R, typename... A> struct FaultWrap<C, R(WINAPI*)(A...)> {
    static R WINAPI call(A... arguments) {
        if (fault_fails(C)) return fault_value<R>(FAULT_FAILURES[C].value);
        R result = ((R(WINAPI*)(A...))fault.originals[C])(arguments...);
        fault_took(fault_kind_of(C, fault_bits(result)), fault_bits(result), C);
        return result;
    }
};

// The twin's start takes two handles, which the tool must close.
BOOL WINAPI fault_create_process(LPCSTR application, LPSTR command, LPSECURITY_ATTRIBUTES process,
                                 LPSECURITY_ATTRIBUTES thread, BOOL inherit, DWORD flags,
                                 LPVOID environment, LPCSTR folder, LPSTARTUPINFOA startup,
                                 LPPROCESS_INFORMATION info) {
    if (fault_fails(FAULT_CreateProcessA)) return FALSE;
    BOOL started = ((decltype(&CreateProcessA))fault.originals[FAULT_CreateProcessA])(
        application, command, process, thread, inherit, flags, environment, folder, startup, info);
    if (started) {
        fault_took(KIND_HANDLE, (uintptr_t)info->hProcess, FAULT_CreateProcessA);
        fault_took(KIND_HANDLE, (uintptr_t)info->hThread, FAULT_CreateProcessA);
    }
    return started;
}

// A mapping as an image that comes back without the mapping's bits is a
// module the loader lists (a system DLL the process has loaded): the tool
// keeps that reference on purpose, as freeing it might unload the module.
HMODULE WINAPI fault_load_library_ex(LPCSTR name, HANDLE file, DWORD flags) {
    if (fault_fails(FAULT_LoadLibraryExA)) return nullptr;
    HMODULE module =
        ((decltype(&LoadLibraryExA))fault.originals[FAULT_LoadLibraryExA])(name, file, flags);
    bool listed = (flags & LOAD_LIBRARY_AS_IMAGE_RESOURCE) && !((uintptr_t)module & 3);
    if (!listed) fault_took(KIND_MODULE, (uintptr_t)module, FAULT_LoadLibraryExA);
    return module;
}

// The functions the tool finds at run time, in the window DLLs.
const FaultCall FAULT_FOUND[] = {FAULT_MessageBoxA, FAULT_GetOpenFileNameA, FAULT_EnumWindows,
                                 FAULT_GetForegroundWindow};
void* fault_wrapper_of(FaultCall call);

FARPROC WINAPI fault_get_proc_address(HMODULE module, LPCSTR name) {
    if (fault_fails(FAULT_GetProcAddress)) return nullptr;
    FARPROC found =
        ((decltype(&GetProcAddress))fault.originals[FAULT_GetProcAddress])(module, name);
    if (!found || (uintptr_t)name >> 16 == 0) return found; // none, or by ordinal
    for (FaultCall call : FAULT_FOUND) {
        if (!fault_same(name, FAULT_NAMES[call])) continue;
        fault.originals[call] = (void*)found;
        return (FARPROC)fault_wrapper_of(call);
    }
    return found;
}

BOOL WINAPI fault_close_handle(HANDLE handle) {
    fault_gave(KIND_HANDLE, (uintptr_t)handle, "CloseHandle");
    return ((decltype(&CloseHandle))fault.passed[PASSED_CloseHandle])(handle);
}
BOOL WINAPI fault_free_library(HMODULE module) {
    fault_gave(KIND_MODULE, (uintptr_t)module, "FreeLibrary");
    return ((decltype(&FreeLibrary))fault.passed[PASSED_FreeLibrary])(module);
}
BOOL WINAPI fault_unmap_view(LPCVOID view) {
    fault_gave(KIND_VIEW, (uintptr_t)view, "UnmapViewOfFile");
    return ((decltype(&UnmapViewOfFile))fault.passed[PASSED_UnmapViewOfFile])(view);
}
BOOL WINAPI fault_virtual_free(LPVOID block, SIZE_T size, DWORD type) {
    if (type & MEM_RELEASE) fault_gave(KIND_MEMORY, (uintptr_t)block, "VirtualFree");
    return ((decltype(&VirtualFree))fault.passed[PASSED_VirtualFree])(block, size, type);
}
// A heap is checked whole as it goes: a write past a block's end (Wine's
// heap checks, turned on by the sweep, keep a tail behind every block) or
// into its header is found here.
BOOL WINAPI fault_heap_destroy(HANDLE heap) {
    if (fault.shared && !HeapValidate(heap, 0, nullptr))
        fault_note("a heap damaged at its destruction", "");
    fault_gave(KIND_HEAP, (uintptr_t)heap, "HeapDestroy");
    return ((decltype(&HeapDestroy))fault.passed[PASSED_HeapDestroy])(heap);
}
ULONG WINAPI fault_remove_handler(PVOID handler) {
    fault_gave(KIND_HANDLER, (uintptr_t)handler, "RemoveVectoredExceptionHandler");
    return ((decltype(&RemoveVectoredExceptionHandler))
                fault.passed[PASSED_RemoveVectoredExceptionHandler])(handler);
}

// The end check: everything taken was given back.
void fault_end(void) {
    if (!fault.shared || fault.ended) return;
    fault.ended = true;
    for (uint32_t i = 0; i < fault.taken_count; i++) {
        // The console's copy of its screen (a writable block; the library's
        // laid-out images are read-only) is kept for the life of the
        // process, as the window DLLs are, and goes with it.
        MEMORY_BASIC_INFORMATION region;
        if (fault.taken[i].kind == KIND_MEMORY &&
            VirtualQuery((void*)fault.taken[i].value, &region, sizeof region) &&
            region.Protect == PAGE_READWRITE)
            continue;
        fault_note("not given back: ", FAULT_NAMES[fault.taken[i].by]);
    }
    InterlockedIncrement(&fault.shared->ended);
}
void WINAPI fault_exit_process(UINT code) {
    fault_end();
    ((decltype(&ExitProcess))fault.passed[PASSED_ExitProcess])(code);
}
BOOL WINAPI fault_terminate_process(HANDLE process, UINT code) {
    if (process == GetCurrentProcess() || GetProcessId(process) == GetCurrentProcessId())
        fault_end();
    return ((decltype(&TerminateProcess))fault.passed[PASSED_TerminateProcess])(process, code);
}

#define FAULT_WRAPPER(name) (void*)&FaultWrap<FAULT_##name, decltype(&name)>::call,
void* const FAULT_WRAPPERS[FAULT_CALL_COUNT] = {FAULT_CALLS(FAULT_WRAPPER)};
#undef FAULT_WRAPPER
void* const PASSED_WRAPPERS[PASSED_COUNT] = {
    (void*)&fault_close_handle, (void*)&fault_free_library,      (void*)&fault_unmap_view,
    (void*)&fault_virtual_free, (void*)&fault_heap_destroy,      (void*)&fault_remove_handler,
    (void*)&fault_exit_process, (void*)&fault_terminate_process,
};

void* fault_wrapper_of(FaultCall call) {
    if (call == FAULT_CreateProcessA) return (void*)&fault_create_process;
    if (call == FAULT_GetProcAddress) return (void*)&fault_get_proc_address;
    if (call == FAULT_LoadLibraryExA) return (void*)&fault_load_library_ex;
    return FAULT_WRAPPERS[call];
}

// Points one import slot at its wrapper, keeping the original address.
void fault_patch_slot(uintptr_t* slot, const char* name) {
    void** original = nullptr;
    void* wrapper = nullptr;
    for (uint32_t i = 0; i < FAULT_CALL_COUNT && !wrapper; i++) {
        if (!fault_same(name, FAULT_NAMES[i])) continue;
        original = &fault.originals[i];
        wrapper = fault_wrapper_of((FaultCall)i);
    }
    for (uint32_t i = 0; i < PASSED_COUNT && !wrapper; i++) {
        if (!fault_same(name, PASSED_NAMES[i])) continue;
        original = &fault.passed[i];
        wrapper = PASSED_WRAPPERS[i];
    }
    if (!wrapper) return;
    *original = (void*)*slot;
    DWORD old;
    VirtualProtect(slot, sizeof *slot, PAGE_READWRITE, &old);
    *slot = (uintptr_t)wrapper;
    VirtualProtect(slot, sizeof *slot, old, &old);
}

// Every slot of the exe's import table whose name the seam knows.
void fault_patch_imports(void) {
    uint8_t* base = __ImageBase;
    const IMAGE_NT_HEADERS* nt =
        (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
    const IMAGE_DATA_DIRECTORY& directory =
        nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const IMAGE_IMPORT_DESCRIPTOR* module =
        (const IMAGE_IMPORT_DESCRIPTOR*)(base + directory.VirtualAddress);
    for (; module->Name; module++) {
        const IMAGE_THUNK_DATA* names =
            (const IMAGE_THUNK_DATA*)(base + module->OriginalFirstThunk);
        uintptr_t* slots = (uintptr_t*)(base + module->FirstThunk);
        for (uint32_t i = 0; names[i].u1.AddressOfData; i++) {
            if (IMAGE_SNAP_BY_ORDINAL(names[i].u1.Ordinal)) continue;
            const IMAGE_IMPORT_BY_NAME* by_name =
                (const IMAGE_IMPORT_BY_NAME*)(base + names[i].u1.AddressOfData);
            fault_patch_slot(&slots[i], (const char*)by_name->Name);
        }
    }
}

void fault_install(void) {
    char name[128];
    DWORD n = GetEnvironmentVariableA(FAULT_SHARED_VARIABLE, name, sizeof name);
    if (n == 0 || n >= sizeof name) return;
    HANDLE mapping = OpenFileMappingA(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, name);
    if (!mapping) return;
    // The view stays for the life of the process; the handle is not needed.
    FaultShared* shared = (FaultShared*)MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0,
                                                      sizeof(FaultShared));
    CloseHandle(mapping);
    if (!shared) return;
    // Nothing is counted before the record is set: the patching's own calls
    // (VirtualProtect, once its slot is patched) are none of the tool's.
    fault_patch_imports();
    fault.shared = shared;
    InterlockedIncrement(&shared->started);
}

} // namespace

extern "C" __attribute__((force_align_arg_pointer)) void fault_entry(void) {
    fault_install();
    program_entry();
}
