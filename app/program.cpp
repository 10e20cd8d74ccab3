// program.cpp: the process frame of the tool. The tool runs without any C
// runtime start-up: program_entry is the image's entry point.
#include "app/program.h"

#include "runtime/console/console.h"
#include "runtime/file/file.h"
#include "runtime/library/library.h"
#include "runtime/objects/objects.h"
#include "runtime/requester/requester.h"
#include "runtime/runtime.h"
#include "runtime/strings/strings.h"

#include <string.h>

struct ProgramState {
    StringVar chosen_file;   // the path chosen in the file dialog
    StringVar function_name; // the function name typed by the user
};

static ProgramState program;

// The fixed numbers under which the chosen file is tested and loaded.
enum : intptr_t { CHOSEN_FILE_NUMBER = 1, CHOSEN_LIBRARY_NUMBER = 1 };

// Prints the temporary string at `start` as a line: protected while printed,
// then given back.
static void program_print_line_from(char* start) {
    str_protect();
    con_print_line(start);
    work_cursor = start;
}

// The export browser: file dialog, listing, one call, the wait for Enter.
// Every step leaves work_cursor where it found it.
static void program_dialogue(void) {
    char* start = work_cursor;
    req_open_file("Choose a DLL", "*.dll", "DLL Files|*.dll", 0);
    str_assign(&program.chosen_file, start);

    // Without a console the listing and both line reads would run on
    // nothing, and the tool would flash and vanish: say so instead. The
    // result of con_open is the console's colour, which may be 0.
    con_open();
    if (!con_is_open()) {
        msg_box_ok("Error", "No console could be opened");
        return;
    }

    if (!file_open_read(CHOSEN_FILE_NUMBER, program.chosen_file)) {
        msg_box_ok("Error", "File does not exist");
        return;
    }
    file_close(CHOSEN_FILE_NUMBER);

    lib_open(CHOSEN_LIBRARY_NUMBER, program.chosen_file);
    lib_exports_begin(CHOSEN_LIBRARY_NUMBER);
    // Printing comes before each step, so the listing opens with the name
    // that is current before the first step: none, an empty line.
    do {
        start = work_cursor;
        lib_export_name();
        program_print_line_from(start);
    } while (lib_exports_next());

    con_print("Enter the function to call: ");
    start = work_cursor;
    con_read_line();
    str_assign(&program.function_name, start);

    if (lib_symbol(CHOSEN_LIBRARY_NUMBER, program.function_name)) {
        con_print_line("");
        start = work_cursor;
        str_append("Result: ");
        // The function may write to the console, or never return: it gets
        // the console as the listing left it, and what it wrote is kept.
        con_flush();
        int32_t result = lib_call(CHOSEN_LIBRARY_NUMBER, program.function_name, nullptr, 0);
        con_reload();
        str_from_int(result, work_cursor);
        program_print_line_from(start);
        con_print_line("Function called! Press enter to quit");
    } else {
        con_print_line("");
        con_print_line("Error, not a function! Press enter to quit");
    }

    // What is typed before Enter is echoed and dropped.
    start = work_cursor;
    con_read_line();
    work_cursor = start;
}

// The loader enters with only 4-byte stack alignment; realign once here so
// that the compiler's assumptions hold for everything below.
extern "C" __attribute__((force_align_arg_pointer)) void program_entry(void) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    const char* command_line = GetCommandLineA();
    ExitProcess((UINT)program_main(instance, nullptr, command_line, SW_SHOWDEFAULT));
}

int program_main(HINSTANCE instance, HINSTANCE, const char*, int) {
    memset(&program, 0, sizeof program);
    // A start-up that failed part-way skips the dialogue; the release copes
    // with whatever exists.
    if (runtime_start(instance)) {
        program_dialogue();
        con_flush();
    }
    runtime_release_all();
    runtime_destroy_main_heap();
    ExitProcess(0);
}
