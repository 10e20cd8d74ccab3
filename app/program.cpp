// program.cpp: the process frame of the tool. The tool runs without any C
// runtime start-up: program_entry is the image's entry point.
#include "app/program.h"

#include "app/command_line.h"
#include "app/hand_over.h"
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
};

static ProgramState program;

// The fixed numbers under which the chosen file is tested and loaded.
enum : intptr_t { CHOSEN_FILE_NUMBER = 1, CHOSEN_LIBRARY_NUMBER = 1 };

// Most bytes of the system's text for a load's error taken into a row.
enum : DWORD { PROGRAM_MESSAGE_ROOM = 1024 };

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

// The line between the listing and the prompt for a DLL that is listed
// without having been loaded to run: why it is not loaded. The file's
// machine comes first, then a module missing from its import tree, then what
// the load itself said (`error`, its GetLastError). Cut to the buffer's
// width less one, so that it takes one row and the prompt the next.
static void program_print_reason(uint32_t machine, DWORD error) {
    char* start = work_cursor;
    str_append("Not loaded: ");
    char* reason = work_cursor;
    if (machine && machine != HAND_OVER_OWN_MACHINE) {
        str_append("it is built for ");
        hand_over_machine_name(machine);
    } else {
        str_append("it needs ");
        char* name = work_cursor;
        lib_missing_import(CHOSEN_LIBRARY_NUMBER, program.chosen_file);
        if (*name) {
            str_append(", which was not found");
        } else {
            work_cursor = reason;
            str_append("error ");
            str_from_uint(error, 4);
            // The system's text for it, without the line break and full
            // stop that end it; none at all (no text, or no room) drops the
            // colon too.
            char* colon = work_cursor;
            str_append(": ");
            char* text = work_cursor;
            // Wine refuses (error 87) a buffer of 32 KiB or more; no message
            // comes near the size kept here, and the row is cut anyway.
            DWORD room =
                str_room() < PROGRAM_MESSAGE_ROOM ? (DWORD)str_room() : PROGRAM_MESSAGE_ROOM;
            // A text may hold inserts. One whose only insert is %1 names the
            // file there (Wine's for error 193 reads "Bad EXE format for
            // %1"): the file's own name goes in, which fits the row better
            // than its path. One with other inserts (Wine's for error 317,
            // an NTSTATUS without a code of its own: "Message 0x%1 not found
            // in file %2") would read as nonsense: it is dropped.
            DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                                     nullptr, error, 0, text, room, nullptr);
            if (n >= room) n = 0;
            bool named = false;
            for (DWORD i = 0; i + 1 < n; i++) {
                if (text[i] != '%') continue;
                char next = text[++i]; // '%%' is a percent sign
                if (next == '1' && (i + 1 == n || text[i + 1] < '0' || text[i + 1] > '9'))
                    named = true;
                else if (next >= '1' && next <= '9')
                    n = 0;
            }
            if (n && named) {
                const char* file_name = program.chosen_file;
                for (const char* at = file_name; *at; at++)
                    if (*at == '\\' || *at == '/') file_name = at + 1;
                DWORD_PTR insert = (DWORD_PTR)file_name;
                n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_ARGUMENT_ARRAY,
                                   nullptr, error, 0, text, room, (va_list*)&insert);
            }
            if (n >= room) n = 0;
            while (n > 0 && (text[n - 1] == '\r' || text[n - 1] == '\n' || text[n - 1] == ' ' ||
                             text[n - 1] == '.'))
                n--;
            work_cursor = n ? text + n : colon;
            *work_cursor = 0;
        }
    }
    int32_t width = con_buffer_width();
    if (width > 1 && work_cursor - start >= width) {
        work_cursor = start + width - 1;
        *work_cursor = 0;
    }
    program_print_line_from(start);
}

// The export browser: the DLL from the command line or the file dialog, the
// hand-over of a DLL of the other kind, listing, one call, the wait for
// Enter. Gives the exit code: 0, or the twin's. Every step leaves
// work_cursor where it found it.
static DWORD program_dialogue(const char* command_line) {
    char* start = work_cursor;
    size_t len;
    const char* path = program_path_argument(command_line, &len);
    if (len) {
        program_take_path(path, len);
    } else {
        req_open_file("Choose a DLL", "*.dll", "DLL Files|*.dll", 0);
        str_assign(&program.chosen_file, start);
    }
    // A DLL of the other machine's kind cannot be loaded here: it goes to
    // the twin beside this exe, before any console of ours exists, so that
    // the user sees one console, the twin's. Without the twin it stays.
    uint32_t machine = hand_over_machine(program.chosen_file);
    DWORD twin_exit_code;
    if (machine == HAND_OVER_TWIN_MACHINE &&
        hand_over_to_twin(program.chosen_file, &twin_exit_code))
        return twin_exit_code;

    // Without a console the listing and both line reads would run on
    // nothing, and the tool would flash and vanish: say so instead. The
    // result of con_open is the console's colour, which may be 0.
    con_open();
    if (!con_is_open()) {
        msg_box_ok("Error", "No console could be opened");
        return 0;
    }

    if (!file_open_read(CHOSEN_FILE_NUMBER, program.chosen_file)) {
        msg_box_ok("Error", "File does not exist");
        return 0;
    }
    file_close(CHOSEN_FILE_NUMBER);

    // A file that cannot be loaded to run (a DLL of the other machine kind,
    // one whose dependency is missing or whose DllMain refuses) is mapped as
    // an image instead, so that its names are listed all the same; nothing
    // of it can be called. One the system will not map either (a machine
    // kind it does not run) is laid out from the file by the library module.
    // A file that is no image lists nothing.
    bool loaded = lib_open(CHOSEN_LIBRARY_NUMBER, program.chosen_file) != 0;
    DWORD load_error = loaded ? 0 : GetLastError(); // right after the load
    if (!loaded && !lib_open_image(CHOSEN_LIBRARY_NUMBER, program.chosen_file))
        lib_open_layout(CHOSEN_LIBRARY_NUMBER, program.chosen_file);
    lib_exports_begin(CHOSEN_LIBRARY_NUMBER);
    // Printing comes before each step, so the listing opens with the name
    // that is current before the first step: none, an empty line.
    size_t longest = 0; // bytes of the longest name listed
    do {
        start = work_cursor;
        lib_export_name();
        if ((size_t)(work_cursor - start) > longest) longest = (size_t)(work_cursor - start);
        program_print_line_from(start);
    } while (lib_exports_next());
    if (!loaded && lib_handle(CHOSEN_LIBRARY_NUMBER)) program_print_reason(machine, load_error);

    // Line input stops at the row's end, so the prompt's row is made as wide
    // as the prompt, the longest name and the cursor behind it need (up to
    // CON_WIDTH_MAX); a console wide enough stays as it is.
    static const char PROMPT[] = "Enter the function to call: ";
    con_widen((uint32_t)(sizeof PROMPT - 1 + longest + 1));
    con_print(PROMPT);
    start = work_cursor;
    con_read_line();
    str_assign(&program.function_name, start);

    // Only an address in code is called: an exported variable, or any name
    // of a mapped or laid-out image, is no function.
    void* function = lib_function(CHOSEN_LIBRARY_NUMBER, program.function_name);
    con_print_line("");
    if (function) {
        // The function may write to the console, or never return: it gets
        // the console as the listing left it, and what it wrote is kept,
        // also when an exception it left unhandled ended it.
        con_flush();
        int32_t result = lib_call_address(function, nullptr, 0);
        con_reload();
        uint32_t exception = lib_call_exception();
        start = work_cursor;
        if (exception) {
            str_append("Error, exception ");
            str_hex8(exception);
            str_append(" in the function! Press enter to quit");
            program_print_line_from(start);
        } else {
            str_append("Result: ");
            str_from_int(result, work_cursor);
            program_print_line_from(start);
            con_print_line("Function called! Press enter to quit");
        }
    } else {
        con_print_line("Error, not a function! Press enter to quit");
    }

    // What is typed before Enter is echoed and dropped.
    start = work_cursor;
    con_read_line();
    work_cursor = start;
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
    program_unhandled_start();
    DWORD exit_code = 0;
    // A start-up that failed part-way skips the dialogue; the release copes
    // with whatever exists.
    if (runtime_start(instance)) {
        exit_code = program_dialogue(command_line);
        con_flush();
    }
    // The release and ExitProcess run what the DLL left behind (its detach
    // code, its fiber-local-storage callbacks).
    program_unhandled_final_enter();
    runtime_release_all();
    runtime_destroy_main_heap();
    ExitProcess(exit_code);
}
