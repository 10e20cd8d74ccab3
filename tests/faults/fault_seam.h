// The failure seam of the test build of the tool, and what it shares with
// the sweep that drives it.
//
// The test build (fault_tool/dllpeek.exe and dllpeek64.exe) is the tool's
// own sources linked with fault_seam.cpp, entered at fault_entry: before the
// tool's entry runs, every slot of the exe's import table that names a
// system call the tool makes is pointed at a wrapper that counts the call
// and, when it is the one chosen, fails it as the system reports that
// failure (its documented failure value and a fitting last error) without
// making it. GetProcAddress hands out wrappers in the same way for the
// functions the tool finds at run time (the window DLLs' message box and
// file dialog). The shipped exes are built without any of it.
//
// The seam also keeps what the run took and gave back (handles, mappings,
// views, libraries, blocks of memory, heaps) and checks at the process's
// end that everything it took was given back, that nothing was given back
// twice, and that the heaps it destroyed were intact.
//
// Every process of one run (the tool and its twin) shares one record, a
// named mapping the sweep creates: the calls are numbered across both.
#pragma once

#include <windows.h>

#include <stdint.h>

// The environment variable that names the shared record's mapping; without
// it the test build runs as the tool does, counting nothing.
#define FAULT_SHARED_VARIABLE "DLLPEEK_FAULT_SHARED"

// X(name): the calls the seam can fail, in one table that the seam and the
// sweep share, so that a call's number in the log names its function.
#define FAULT_CALLS(X)                                                                             \
    X(AddVectoredExceptionHandler)                                                                 \
    X(AllocConsole)                                                                                \
    X(CreateFileA)                                                                                 \
    X(CreateFileMappingA)                                                                          \
    X(CreateProcessA)                                                                              \
    X(FillConsoleOutputAttribute)                                                                  \
    X(FillConsoleOutputCharacterA)                                                                 \
    X(FormatMessageA)                                                                              \
    X(GetCPInfo)                                                                                   \
    X(GetConsoleOutputCP)                                                                          \
    X(GetConsoleScreenBufferInfo)                                                                  \
    X(GetExitCodeProcess)                                                                          \
    X(GetFileSize)                                                                                 \
    X(GetFileSizeEx)                                                                               \
    X(GetFullPathNameA)                                                                            \
    X(GetLargestConsoleWindowSize)                                                                 \
    X(GetModuleFileNameA)                                                                          \
    X(GetModuleHandleA)                                                                            \
    X(GetModuleHandleExA)                                                                          \
    X(GetNumberOfConsoleInputEvents)                                                               \
    X(GetProcAddress)                                                                              \
    X(GetStdHandle)                                                                                \
    X(GetThreadContext)                                                                            \
    X(HeapAlloc)                                                                                   \
    X(HeapCreate)                                                                                  \
    X(HeapReAlloc)                                                                                 \
    X(K32EnumProcessModules)                                                                       \
    X(LoadLibraryA)                                                                                \
    X(LoadLibraryExA)                                                                              \
    X(MapViewOfFile)                                                                               \
    X(MultiByteToWideChar)                                                                         \
    X(OpenThread)                                                                                  \
    X(ReadConsoleInputA)                                                                           \
    X(ReadConsoleOutputW)                                                                          \
    X(ReadFile)                                                                                    \
    X(ScrollConsoleScreenBufferA)                                                                  \
    X(ScrollConsoleScreenBufferW)                                                                  \
    X(SetConsoleCursorInfo)                                                                        \
    X(SetConsoleCursorPosition)                                                                    \
    X(SetConsoleScreenBufferSize)                                                                  \
    X(SetConsoleTitleW)                                                                            \
    X(SetConsoleWindowInfo)                                                                        \
    X(SetFilePointer)                                                                              \
    X(SuspendThread)                                                                               \
    X(VirtualAlloc)                                                                                \
    X(VirtualProtect)                                                                              \
    X(VirtualQuery)                                                                                \
    X(WaitForSingleObject)                                                                         \
    X(WriteConsoleInputA)                                                                          \
    X(WriteConsoleOutputCharacterA)                                                                \
    X(WriteConsoleOutputCharacterW)                                                                \
    X(WriteConsoleOutputW)                                                                         \
    X(MessageBoxA)                                                                                 \
    X(GetOpenFileNameA)                                                                            \
    X(EnumWindows)                                                                                 \
    X(GetForegroundWindow)                                                                         \
    X(GetFileType)                                                                                 \
    X(SetHandleInformation)                                                                        \
    X(WriteFile)                                                                                   \
    X(ReadProcessMemory)

#define FAULT_CALL_ID(name) FAULT_##name,
enum FaultCall : uint8_t { FAULT_CALLS(FAULT_CALL_ID) FAULT_CALL_COUNT };
#undef FAULT_CALL_ID

enum : uint32_t {
    FAULT_LOG_SIZE = 8192, // calls whose function the record keeps, in their order
    FAULT_NOTE_ROOM = 160,
};

// The record of one run, in the mapping named by FAULT_SHARED_VARIABLE.
struct FaultShared {
    volatile LONG calls;                  // calls seen so far, every process of the run
    LONG fail_at;                         // the call that fails, 1 for the first; 0 for none
    LONG fail_on;                         // 1: every call from fail_at on fails as well
    uint8_t fail_every[FAULT_CALL_COUNT]; // 1: every call of that function fails
    volatile LONG injected;               // failures injected
    LONG first_failed;           // the function of the first failure (FaultCall), -1 for none
    volatile LONG started;       // processes whose seam was installed
    volatile LONG ended;         // processes that reached their end check
    volatile LONG unsound;       // problems the end checks found
    char note[FAULT_NOTE_ROOM];  // the first of them, in words
    uint8_t log[FAULT_LOG_SIZE]; // the function of each call, as far as it goes
};

// The test build's entry point: installs the seam, then enters the tool.
extern "C" void fault_entry(void);
