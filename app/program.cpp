// program.cpp: the process frame of the tool. The tool runs without any C
// runtime start-up: program_entry is the image's entry point.
#include "app/program.h"

#include "app/arguments.h"
#include "app/command_line.h"
#include "app/completion.h"
#include "app/hand_over.h"
#include "app/not_loaded.h"
#include "app/reason_text.h"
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

// Prints one listed name, the temporary string at `start`, and goes to the
// next row. A name that ends at the row's very end has left the cursor at
// the next row's start already, where the next name begins: a new line
// there would leave an empty row, which reads as a name of none.
static void program_print_name(char* start) {
    str_protect();
    con_print(start);
    if (!*start || con_column() != 0) con_new_line();
    work_cursor = start;
}

// Lists the library's names in the order of its name table; printing comes
// before each step, so the listing opens with the name that is current
// before the first step: none, an empty line. Gives the bytes of the
// longest name listed.
static size_t program_list_exports(void) {
    size_t longest = 0;
    lib_exports_begin(CHOSEN_LIBRARY_NUMBER);
    do {
        char* start = work_cursor;
        lib_export_name();
        if ((size_t)(work_cursor - start) > longest) longest = (size_t)(work_cursor - start);
        program_print_name(start);
    } while (lib_exports_next());
    return longest;
}

// Prints the names that are the Tab's candidates, one a row as the listing
// prints them, below the prompt's row; then the prompt and the line again
// on the row below them, where typing goes on.
static void program_print_candidates(const Completion* completion, ConLine* line) {
    con_new_line();
    lib_exports_begin(CHOSEN_LIBRARY_NUMBER);
    while (lib_exports_next()) {
        char* start = work_cursor;
        lib_export_name();
        if (completion_is_candidate(completion, start, (uint32_t)(work_cursor - start)))
            program_print_name(start);
        work_cursor = start;
    }
    con_print(texts_get(TEXT_PROMPT));
    uint32_t size = line->size;
    line->size = 0;
    con_line_type(line, line->text, size);
}

// A Tab at the prompt. The names are not kept: the walk runs again and
// hands them to the completion one by one, the same steps as the listing's,
// so a walk that ends early gives the names the listing gave. The line is
// extended as far as every candidate goes (or, for a part of one name,
// replaced by it), echoed as typed keys are; a Tab that adds nothing right
// after another Tab prints the candidates. Right after a Tab the record
// already says what the next one does (`settled`), and no walk runs for
// it: the second Tab of a pair walks only to print. `part` is a block of
// the line's room, and the work cursor stands behind it.
static void program_complete(Completion* completion, bool* settled, ConLine* line, char* part,
                             bool after_tab) {
    if (!*settled) {
        completion_begin(completion, line->text, line->size, line->room, part);
        // A file that is no image has no names, and no walk to run.
        if (lib_exports_begin(CHOSEN_LIBRARY_NUMBER)) {
            while (lib_exports_next()) {
                char* start = work_cursor;
                lib_export_name();
                completion_take(completion, start, (uint32_t)(work_cursor - start));
                work_cursor = start;
            }
        }
    }
    uint32_t size;
    const char* text = completion_line(completion, &size);
    if (text == part) {
        con_line_erase(line, line->size);
        con_line_type(line, part, size);
    } else if (size > line->size) {
        // The bytes stand in the line already; they are taken and echoed.
        con_line_type(line, text + line->size, size - line->size);
    } else if (after_tab && completion_several(completion)) {
        program_print_candidates(completion, line);
    }
    *settled = completion_settle(completion);
}

// Asks for the function's name. Line input stops at the row's end, so the
// prompt's row is made as wide as the prompt, the longest name and the
// cursor behind it need (up to CON_WIDTH_MAX); a console wide enough stays
// as it is. The keys are those of the console's line input, and Tab.
static void program_read_function_name(size_t longest) {
    const char* prompt = texts_get(TEXT_PROMPT);
    con_widen((uint32_t)(strlen(prompt) + longest + 1));
    con_print(prompt);
    // The work area from the cursor on: the line, as many bytes as the row
    // has cells left, and its NUL; the block for a name that holds the
    // line, as large; the walk's names behind them. The line is held to a
    // quarter of the area, which a row never comes near; with no room at
    // all, nothing is written but the NUL, and the names go to the start.
    char* start = work_cursor;
    uint32_t width = (uint32_t)con_buffer_width(), column = con_column();
    uint32_t room = column < width ? width - column : 0;
    size_t quarter = str_room() / 4;
    if (room > quarter) room = (uint32_t)quarter;
    char* part = room ? start + room + 1 : start;
    work_cursor = room ? part + room : start;
    ConLine line = {start, 0, room};
    Completion completion;
    bool after_tab = false, settled = false;
    for (;;) {
        uint32_t key = con_line_key(&line);
        if (key == CON_KEY_ENTER) break;
        // A record that is no key press (a key's release) leaves the key
        // before as it was.
        if (key == 0) continue;
        if (key == CON_KEY_TAB) program_complete(&completion, &settled, &line, part, after_tab);
        after_tab = key == CON_KEY_TAB;
        settled &= after_tab;
    }
    work_cursor = start + line.size;
    *work_cursor = 0;
    str_assign(&program.function_name, start);
}

// Calls the named function and prints how it ended: its result, the
// exception that ended it, that the name is no function, or which argument
// cannot be read. The line is looked up whole first, so that an exported
// name holding blanks is called with no arguments; otherwise the name runs
// to the first blank and the arguments follow (arguments.h), read in place
// in the variable, where their texts stay until the call has returned. Only
// an address in code is called: an exported variable, or any name of a
// mapped or laid-out image, is no function, whatever its arguments.
static void program_call_function(void) {
    char* name = program.function_name;
    ArgumentLine line;
    line.count = 0;
    line.bad = 0;
    // An empty name is none, though an export table may hold one that the
    // system's lookup would find: an empty line, or a blank first, calls
    // nothing.
    void* function = name && *name ? lib_function(CHOSEN_LIBRARY_NUMBER, name) : nullptr;
    if (!function && name && *name) {
        size_t size = strlen(name);
        args_read(name, size, 8 * sizeof(uintptr_t), &line);
        if (line.name_size && line.name_size < size)
            function = lib_function(CHOSEN_LIBRARY_NUMBER, name);
    }
    con_print_line("");
    if (!function) {
        con_print_line(texts_get(TEXT_NOT_A_FUNCTION));
        return;
    }
    if (line.bad) {
        char* start = str_push(texts_get(TEXT_ARGUMENT));
        str_from_int((int32_t)line.bad, work_cursor);
        str_append(texts_get(TEXT_ARGUMENT_UNREAD));
        program_print_line_from(start);
        return;
    }
    // The function may write to the console, or never return: it gets the
    // console as the listing left it, and what it wrote is kept, also when
    // an exception it left unhandled ended it.
    con_flush();
    int32_t result = lib_call_address_wide(function, line.values, line.count);
    con_reload();
    uint32_t exception = lib_call_exception();
    if (exception) {
        program_print_line_from(texts_exception_line(exception, true));
        return;
    }
    char* start = str_push(texts_get(TEXT_RESULT));
    str_from_int(result, work_cursor);
    program_print_line_from(start);
    con_print_line(texts_get(TEXT_CALLED));
}

// The export browser, the road of one run: the DLL from the command line or
// the file dialog, the hand-over of a DLL of the other kind, listing, one
// call, the wait for Enter. Gives the exit code: 0, or the twin's. Every
// step leaves work_cursor where it found it.
static DWORD program_dialogue(const char* command_line) {
    program_choose_file(command_line);
    // A DLL of the other machine's kind cannot be loaded here: it goes to
    // the twin beside this exe, before any console of ours exists, so that
    // the user sees one console, the twin's. Without the twin it stays.
    uint32_t machine = hand_over_machine(program.chosen_file);
    DWORD twin_exit_code;
    if (machine == HAND_OVER_TWIN_MACHINE &&
        hand_over_to_twin(program.chosen_file, &twin_exit_code))
        return twin_exit_code;
    if (!program_open_console_and_file()) return 0;
    DWORD load_error;
    bool loaded = program_open_library(&load_error);
    size_t longest = program_list_exports();
    if (!loaded && lib_handle(CHOSEN_LIBRARY_NUMBER))
        not_loaded_print(CHOSEN_LIBRARY_NUMBER, program.chosen_file, machine, load_error);
    program_read_function_name(longest);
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
