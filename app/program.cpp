// program.cpp: the process frame of the tool. The tool runs without any C
// runtime start-up: program_entry is the image's entry point.
#include "app/program.h"

#include "app/command_line.h"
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

// The twin: the same tool built for the other machine, which a DLL of that
// machine's kind is handed to. Its exe sits beside this one.
#if defined(__x86_64__)
static const char TWIN_EXE[] = "dllpeek.exe";
enum : uint32_t { TWIN_MACHINE = IMAGE_FILE_MACHINE_I386 };
#else
static const char TWIN_EXE[] = "dllpeek64.exe";
enum : uint32_t { TWIN_MACHINE = IMAGE_FILE_MACHINE_AMD64 };
#endif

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

// The Machine field of the file's PE header; 0 when the file cannot be read
// or is no PE image (no "MZ", a header offset outside the file, no "PE").
static uint32_t program_machine_of(const char* path) {
    uint32_t machine = 0;
    if (!file_open_read(CHOSEN_FILE_NUMBER, path)) return 0;
    if (file_read_i16() == IMAGE_DOS_SIGNATURE) {
        file_seek(offsetof(IMAGE_DOS_HEADER, e_lfanew));
        // An offset past the end reads zeros, and a negative one is none.
        int32_t at = file_read_i32();
        if (at >= 0) {
            file_seek(at);
            if (file_read_i32() == IMAGE_NT_SIGNATURE) machine = (uint16_t)file_read_i16();
        }
    }
    file_close(CHOSEN_FILE_NUMBER);
    return machine;
}

// A DLL of the other machine's kind cannot be loaded here: the twin beside
// this exe is started with its path, before any console of ours exists, so
// that the user sees one console, the twin's. True, with the twin's exit
// code, when the twin ran; false when the DLL is not for the twin or the
// twin could not be started (it is not there, say): this tool goes on.
static bool program_hand_over(DWORD* exit_code) {
    if (program_machine_of(program.chosen_file) != TWIN_MACHINE) return false;
    // The command line "<folder>\<twin>" "<path>", in the work area.
    char* start = work_cursor;
    str_append("\"");
    char* exe = work_cursor;
    DWORD room = (DWORD)str_room();
    DWORD n = GetModuleFileNameA(nullptr, exe, room);
    // A name that fills the buffer was cut (and may lack its NUL).
    if (n == 0 || n >= room) {
        work_cursor = start;
        return false;
    }
    while (n > 0 && exe[n - 1] != '\\') n--;
    work_cursor = exe + n;
    str_append(TWIN_EXE);
    str_append("\" \"");
    str_append(program.chosen_file);
    str_append("\"");
    // On the area's last byte the line may have been cut: no start then.
    bool fits = str_room() > 1;

    // What the starter asked of the console and window (its colours, size
    // and show state, from a shortcut say) goes on to the twin; handles do
    // not, since the twin inherits none.
    STARTUPINFOA startup;
    GetStartupInfoA(&startup);
    startup.lpReserved = nullptr;
    startup.lpDesktop = nullptr;
    startup.lpTitle = nullptr;
    startup.dwFlags &= STARTF_USESHOWWINDOW | STARTF_USESIZE | STARTF_USEPOSITION |
                       STARTF_USECOUNTCHARS | STARTF_USEFILLATTRIBUTE;
    startup.cbReserved2 = 0;
    startup.lpReserved2 = nullptr;
    PROCESS_INFORMATION twin;
    bool started = fits && CreateProcessA(nullptr, start, nullptr, nullptr, FALSE, 0, nullptr,
                                          nullptr, &startup, &twin);
    work_cursor = start;
    if (!started) return false;
    WaitForSingleObject(twin.hProcess, INFINITE);
    if (!GetExitCodeProcess(twin.hProcess, exit_code)) *exit_code = 0;
    CloseHandle(twin.hThread);
    CloseHandle(twin.hProcess);
    return true;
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
    DWORD twin_exit_code;
    if (program_hand_over(&twin_exit_code)) return twin_exit_code;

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
    // of it can be called. A file that is no image lists nothing.
    if (!lib_open(CHOSEN_LIBRARY_NUMBER, program.chosen_file))
        lib_open_image(CHOSEN_LIBRARY_NUMBER, program.chosen_file);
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

    // Only an address in code is called: an exported variable, or any name
    // of a mapped image, is no function.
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
