// unhandled.cpp: the process's unhandled-exception filter.
//
// The system asks the filter about an exception that no frame handler took,
// on whichever thread raised it, when its search reaches the frame that
// starts the thread. A frame handler of the tool's own would not do: an
// exception raised on another thread, or in a callback run by ExitProcess
// after the dialogue, never passes one. A vectored handler would see every
// exception first, also those that their code handles itself.
//
// Under Wine the search must be able to walk every frame between the fault
// and the thread's start. On x86-64 it walks by unwind codes, which the tool
// is built without, so the files whose frames lie on the main thread's stack
// while other code runs there unguarded (this one's caller, program.cpp, and
// the requester's, below the file dialog) are built with them.
#include "app/unhandled.h"

#include "app/texts.h"
#include "runtime/console/console.h"
#include "runtime/strings/strings.h"

#include <windows.h>

struct UnhandledState {
    DWORD main_thread;         // the dialogue's thread
    DWORD ending_thread;       // the thread whose exception ends the process; 0 for none yet
    volatile LONG final_enter; // 1 once the dialogue no longer waits for Enter
};

static UnhandledState unhandled;

// Stops the dialogue's thread, which may be in the middle of its own output
// or waiting for a key, so that the console and the work area are the
// filter's alone. A read of a key that the stopped thread had under way
// would still take the first record typed: one record that is no key press
// is written for it. Should no read be under way, con_read_line takes that
// record and passes over it.
static void unhandled_stop_dialogue(void) {
    HANDLE thread =
        OpenThread(THREAD_SUSPEND_RESUME | THREAD_GET_CONTEXT, FALSE, unhandled.main_thread);
    if (!thread) return;
    if (SuspendThread(thread) != (DWORD)-1) {
        // The suspension is certain only once the thread's context can be read.
        CONTEXT context;
        context.ContextFlags = CONTEXT_CONTROL;
        GetThreadContext(thread, &context);
        INPUT_RECORD record = {};
        record.EventType = KEY_EVENT; // a key released: bKeyDown 0
        DWORD written;
        WriteConsoleInputA(GetStdHandle(STD_INPUT_HANDLE), &record, 1, &written);
    }
    CloseHandle(thread);
}

static LONG WINAPI unhandled_filter(EXCEPTION_POINTERS* pointers) {
    DWORD code = pointers->ExceptionRecord->ExceptionCode;
    DWORD self = GetCurrentThreadId();
    // The first exception ends the process. Another thread's waits for that
    // end; one raised again on the ending thread (in the output below, say)
    // ends it at once.
    DWORD ending =
        (DWORD)InterlockedCompareExchange((volatile LONG*)&unhandled.ending_thread, (LONG)self, 0);
    if (ending && ending != self) {
        for (;;) Sleep(INFINITE);
    }
    if (!ending && !unhandled.final_enter && con_is_open()) {
        if (self != unhandled.main_thread) unhandled_stop_dialogue();
        // What a called function wrote stays on the screen; the line goes on
        // a row of its own.
        con_flush();
        con_reload();
        if (con_column()) con_new_line();
        FormatInserts inserts = {{code}, {}};
        char* start = texts_fill(TEXT_EXCEPTION_UNHANDLED, &inserts);
        str_protect();
        con_print_line(start);
        work_cursor = start;
        con_read_line();
    }
    TerminateProcess(GetCurrentProcess(), code);
    return EXCEPTION_EXECUTE_HANDLER;
}

void unhandled_start(void) {
    unhandled.main_thread = GetCurrentThreadId();
    SetUnhandledExceptionFilter(unhandled_filter);
}

void unhandled_final_enter(void) {
    unhandled.final_enter = 1;
}
