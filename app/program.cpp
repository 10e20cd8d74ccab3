// program.cpp: the process frame of the tool. The tool runs without any C
// runtime start-up: program_entry is the image's entry point.
#include "app/program.h"

#include "app/arguments.h"
#include "app/call_rows.h"
#include "app/command_line.h"
#include "app/hand_over.h"
#include "app/listing.h"
#include "app/not_loaded.h"
#include "app/prompt.h"
#include "app/reading.h"
#include "app/reason_text.h"
#include "app/redirected.h"
#include "app/texts.h"
#include "app/unhandled.h"
#include "runtime/console/console.h"
#include "runtime/file/file.h"
#include "runtime/library/library.h"
#include "runtime/objects/objects.h"
#include "runtime/requester/requester.h"
#include "runtime/runtime.h"
#include "runtime/strings/strings.h"

#include <stddef.h>
#include <string.h>

struct ProgramState {
    StringVar chosen_file;   // the path chosen in the file dialog
    StringVar function_name; // the function name typed by the user
    bool load_failed;        // a load of the file was tried and failed
};

static ProgramState program;

// The fixed numbers under which the chosen file is tested and loaded.
enum : intptr_t { CHOSEN_FILE_NUMBER = 1, CHOSEN_LIBRARY_NUMBER = 1 };
// Rows of the console's buffer kept for the prompt, the call's endings and
// the reason row, beyond the listing.
enum : uint32_t { PROGRAM_ENDING_ROWS = 16 };

// Prints the temporary string at `start` as a line: protected while printed,
// then given back.
static void program_print_line_from(char* start) {
    str_protect();
    con_print_line(start);
    work_cursor = start;
}

// Takes the path from the command line as chosen_file, made full against the
// current folder: a bare name given to the loader would be looked for in
// the exe's and the system's folders instead. Should the full form not be
// had (Wine's GetFullPathNameA refuses a path of about MAX_PATH bytes or
// more, error 206), the path is kept as given, and the existence test
// decides. A path longer than the work area becomes the empty name, which
// no file has: cut short, it would name another file.
static void program_take_path(const char* path, size_t len) {
    char* start = work_cursor;
    str_write(path, len < str_room() ? len : 0);
    str_protect();
    char* full = work_cursor;
    DWORD room = (DWORD)str_room(); // the work area's size fits a DWORD
    DWORD n = *start ? GetFullPathNameA(start, room, full, nullptr) : 0;
    const char* chosen = start;
    if (n && n < room) {
        chosen = full;
        work_cursor = full + n; // on the NUL, as a producer leaves it
    }
    str_assign(&program.chosen_file, chosen);
    work_cursor = start;
}

// The DLL's path: from the command line, or else from the file dialog
// (Cancel gives the empty name, which no file has).
static void program_choose_file(const char* command_line) {
    size_t len;
    const char* path = program_path_argument(command_line, &len);
    if (len) {
        program_take_path(path, len);
        return;
    }
    char* start = work_cursor;
    req_open_file(texts_get(TEXT_CHOOSE_TITLE), texts_get(TEXT_CHOOSE_DEFAULT),
                  texts_get(TEXT_CHOOSE_FILTER), 0);
    str_assign(&program.chosen_file, start);
}

// What is typed before the final Enter is echoed and dropped.
static void program_wait_for_enter(void) {
    char* start = work_cursor;
    con_read_line();
    work_cursor = start;
}

// Shows the failure that ends the run in its box. Where no box can be shown
// (the window DLLs cannot be had), the console, when there is one, says it
// in a row and waits for Enter: a run never ends unseen where it can help it.
static void program_tell(TextId text) {
    if (!msg_box_ok(texts_get(TEXT_BOX_CAPTION), texts_get(text)) && con_is_open()) {
        con_print_line(texts_get(text));
        program_wait_for_enter();
    }
}

// Opens the console, and the chosen file to see that it exists; each failure
// gets its box, and then the run ends. Without a console the listing and
// both line reads would run on nothing, and the tool would flash and vanish.
// The result of con_open is the console's colour, which may be 0.
static bool program_open_console_and_file(void) {
    con_open();
    if (!con_is_open()) {
        program_tell(TEXT_NO_CONSOLE);
        return false;
    }
    // A new console is titled with the exe's path; the DLL's file name says
    // what this console is about.
    con_set_title(reason_file_name(program.chosen_file));
    if (!file_open_read(CHOSEN_FILE_NUMBER, program.chosen_file)) {
        program_tell(TEXT_NO_FILE);
        return false;
    }
    file_close(CHOSEN_FILE_NUMBER);
    return true;
}

// Puts the chosen file under the library number: loaded to run where it
// can be. One that cannot (a DLL of the other machine kind, one whose
// dependency is missing or whose DllMain refuses) is mapped as an image
// instead, so that its names are listed all the same; nothing of it can be
// called. One the system will not map either (a machine kind it does not
// run) is laid out from the file by the library module. A file that is no
// image has nothing under the number. True when it loaded; else
// `*load_error` is the load's error.
static bool program_open_library(DWORD* load_error) {
    *load_error = 0;
    if (lib_open(CHOSEN_LIBRARY_NUMBER, program.chosen_file)) return true;
    *load_error = GetLastError(); // right after the load
    program.load_failed = true;
    if (!lib_open_image(CHOSEN_LIBRARY_NUMBER, program.chosen_file))
        lib_open_layout(CHOSEN_LIBRARY_NUMBER, program.chosen_file);
    return false;
}

// What the walk before the listing measures: its rows (the empty one and a
// name each) and the bytes of its longest name.
struct ProgramMeasure {
    uint32_t lines;
    size_t longest;
};

static void program_measure(void* context, const char*, uint32_t size) {
    ProgramMeasure* measure = (ProgramMeasure*)context;
    measure->lines++;
    if (size > measure->longest) measure->longest = size;
}

// A benchmark's build may set how many times over the listing is counted,
// to weigh the buffer's height against what it costs the console host.
#ifndef PROGRAM_ROOM_LISTINGS
#define PROGRAM_ROOM_LISTINGS 2
#endif

// Makes the console's buffer tall enough for the whole session, so that
// the listing stays in it to be scrolled back through: the listing (the
// names and the empty row) twice over, room for two Tabs to list every
// name once more, and rows for the prompt and the endings; as wide as the
// prompt's row will be widened for the longest name, whose cells count
// against the same cap.
static void program_make_room(void) {
    ProgramMeasure measure = {1, 0};
    listing_walk(CHOSEN_LIBRARY_NUMBER, program_measure, &measure);
    uint32_t lines = measure.lines;
    uint32_t rows = lines < CON_ROOM_ROWS_MAX ? PROGRAM_ROOM_LISTINGS * lines + PROGRAM_ENDING_ROWS
                                              : CON_ROOM_ROWS_MAX;
    size_t columns = strlen(texts_get(TEXT_PROMPT)) + 1 + measure.longest;
    con_make_room(rows, columns < CON_WIDTH_MAX ? (uint32_t)columns : CON_WIDTH_MAX);
}

// The listing without a console, to a file or a pipe (redirected.h), and
// no prompt. Gives the exit code: 2 for a file that does not exist, whose
// message goes to standard error.
static DWORD program_list_redirected(HANDLE out, uint32_t machine) {
    if (!file_open_read(CHOSEN_FILE_NUMBER, program.chosen_file)) {
        redirected_error(texts_get(TEXT_NO_FILE));
        return 2;
    }
    file_close(CHOSEN_FILE_NUMBER);
    DWORD load_error;
    bool loaded = program_open_library(&load_error);
    redirected_list(out, CHOSEN_LIBRARY_NUMBER, program.chosen_file, machine,
                    loaded ? 0 : load_error, loaded);
    return 0;
}

// The reasons' texts stand in the table in the order of their codes.
static_assert(TEXT_REASON_NO_ROOM - TEXT_REASON_FORM == ARGS_BAD_NO_ROOM - ARGS_BAD_FORM &&
                  TEXT_REASON_QUOTE - TEXT_REASON_FORM == ARGS_BAD_QUOTE - ARGS_BAD_FORM,
              "one reason text for each code, in its order");

// Calls the named function and prints how it ended: its result and the rows
// below it (call_rows.h), the exception that ended it, that the name is no
// function, or which argument cannot be read and why. The line is looked up
// whole first, so that an exported name holding blanks is called with no
// arguments; otherwise the name runs to the first blank and the arguments
// follow (arguments.h), read in place in the variable, where their texts
// stay until the call has returned. Its buffers and cells lie in the work
// area from the cursor on, which stays past them until their rows are
// printed. A name that is "#" and an ordinal calls the export of that
// ordinal, named or not, through the system's lookup by ordinal. Only an
// address in code is called: an exported variable, or any name of a mapped
// or laid-out image, is no function, whatever its arguments.
static void program_call_function(void) {
    char* name = program.function_name;
    char* start = work_cursor;
    // The room of the buffers and cells, aligned, so that all of its bytes
    // can be used; what the rows need stays behind it (a text read from
    // memory and its row).
    uint8_t* room =
        (uint8_t*)(((uintptr_t)start + ARGS_ROOM_ALIGN - 1) & ~(uintptr_t)(ARGS_ROOM_ALIGN - 1));
    size_t room_size = ARGS_ROOM_MAX;
    const size_t rows_need = 3 * READING_TEXT_MAX;
    if (str_room() < ARGS_ROOM_ALIGN + ARGS_ROOM_MAX + rows_need) room_size = 0;
    ArgumentLine line;
    memset(&line, 0, sizeof line);
    // An empty name is none, though an export table may hold one that the
    // system's lookup would find: an empty line, or a blank first, calls
    // nothing.
    void* function = name && *name ? lib_function(CHOSEN_LIBRARY_NUMBER, name) : nullptr;
    if (!function && name && *name) {
        size_t size = strlen(name);
        args_read(name, size, 8 * sizeof(uintptr_t), room, room_size, &line);
        uint32_t ordinal = args_ordinal(name, line.name_size);
        if (ordinal)
            function = lib_ordinal_function(CHOSEN_LIBRARY_NUMBER, ordinal);
        else if (line.name_size && line.name_size < size)
            function = lib_function(CHOSEN_LIBRARY_NUMBER, name);
    }
    if (room_size) work_cursor = (char*)room + room_size;
    con_print_line("");
    FormatInserts inserts = {};
    if (!function) {
        con_print_line(texts_get(TEXT_NOT_A_FUNCTION));
    } else if (line.bad) {
        inserts.numbers[0] = line.bad;
        inserts.texts[0] = texts_get((TextId)(TEXT_REASON_FORM + (line.reason - ARGS_BAD_FORM)));
        program_print_line_from(texts_fill(TEXT_ARGUMENT_UNREAD, &inserts));
    } else {
        // The function may write to the console, or never return: it gets
        // the console as the listing left it, and what it wrote is kept,
        // also when an exception it left unhandled ended it.
        con_flush();
        int32_t result = lib_call_address_wide(function, line.values, line.count);
        con_reload();
        uint32_t exception = lib_call_exception();
        if (exception) {
            inserts.numbers[0] = exception;
            program_print_line_from(texts_fill(TEXT_EXCEPTION_IN_FUNCTION, &inserts));
        } else {
            inserts.numbers[0] = (uint32_t)result;
            program_print_line_from(texts_fill(TEXT_RESULT, &inserts));
            rows_print(&line);
            con_print_line(texts_get(TEXT_CALLED));
        }
    }
    work_cursor = start;
}

// The export browser, the road of one run: the DLL from the command line or
// the file dialog, the hand-over of a DLL of the other kind, listing, one
// call, the wait for Enter. Gives the exit code: 0, or the twin's. Every
// step leaves work_cursor where it found it.
static DWORD program_dialogue(const char* command_line) {
    // A path on the command line with standard output sent to a file or a
    // pipe is a listing for that file or pipe: no console, no window.
    size_t path_size;
    program_path_argument(command_line, &path_size);
    HANDLE redirected = path_size ? redirected_output() : nullptr;
    program_choose_file(command_line);
    // A DLL of the other machine's kind cannot be loaded here: it goes to
    // the twin beside this exe, before any console of ours exists, so that
    // the user sees one console, the twin's (or the twin writes the
    // listing to the same file or pipe). Without the twin it stays.
    uint32_t machine = hand_over_machine(program.chosen_file);
    DWORD twin_exit_code;
    if (machine == HAND_OVER_TWIN_MACHINE &&
        hand_over_to_twin(program.chosen_file, redirected != nullptr, &twin_exit_code))
        return twin_exit_code;
    if (redirected) return program_list_redirected(redirected, machine);
    if (!program_open_console_and_file()) return 0;
    DWORD load_error;
    bool loaded = program_open_library(&load_error);
    program_make_room();
    size_t longest = listing_print(CHOSEN_LIBRARY_NUMBER);
    if (!loaded && lib_handle(CHOSEN_LIBRARY_NUMBER))
        not_loaded_print(CHOSEN_LIBRARY_NUMBER, program.chosen_file, machine, load_error);
    str_assign(&program.function_name, prompt_read_line(CHOSEN_LIBRARY_NUMBER, longest));
    program_call_function();
    program_wait_for_enter();
    return 0;
}

// The loader enters with only 4-byte stack alignment; realign once here so
// that the compiler's assumptions hold for everything below.
extern "C" __attribute__((force_align_arg_pointer)) void program_entry(void) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    const char* command_line = GetCommandLineA();
    ExitProcess((UINT)program_main(instance, nullptr, command_line, SW_SHOWDEFAULT));
}

int program_main(HINSTANCE instance, HINSTANCE, const char* command_line, int) {
    memset(&program, 0, sizeof program);
    unhandled_start();
    DWORD exit_code = 0;
    // A start-up that failed part-way skips the dialogue; the release copes
    // with whatever exists.
    if (runtime_start(instance)) {
        exit_code = program_dialogue(command_line);
        con_flush();
    } else {
        program_tell(TEXT_NO_MEMORY);
    }
    // The release and ExitProcess run what the DLL left behind (its detach
    // code, its fiber-local-storage callbacks).
    unhandled_final_enter();
    runtime_release_all();
    runtime_destroy_main_heap();
    // A failed load leaves behind what the DLL's start-up registered before
    // it failed: a statically linked C runtime's fiber-local-storage
    // callbacks, say, which ExitProcess would run on code the loader has
    // unmapped since (an access violation after the final Enter). Nothing of
    // a failed load runs, so the process ends without them.
    if (program.load_failed) TerminateProcess(GetCurrentProcess(), exit_code);
    ExitProcess(exit_code);
}
