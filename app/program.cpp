// program.cpp: the process frame of the tool. The tool runs without any C
// runtime start-up: program_entry is the image's entry point.
#include "app/program.h"

#include "runtime/objects/objects.h"
#include "runtime/runtime.h"
#include "runtime/strings/strings.h"

#include <string.h>

struct ProgramState {
    StringVar chosen_file;   // the path chosen in the file dialog
    StringVar function_name; // the function name typed by the user
};

static ProgramState program;

// The loader enters with only 4-byte stack alignment; realign once here so
// that the compiler's assumptions hold for everything below.
extern "C" __attribute__((force_align_arg_pointer)) void program_entry(void) {
    HINSTANCE instance = GetModuleHandleA(nullptr);
    const char* command_line = GetCommandLineA();
    ExitProcess((UINT)program_main(instance, nullptr, command_line, SW_SHOWDEFAULT));
}

int program_main(HINSTANCE instance, HINSTANCE, const char*, int) {
    memset(&program, 0, sizeof program);
    if (runtime_start(instance)) {
        // The dialogue comes here.
        runtime_release_all();
    } else {
        // Some block of the start-up is missing: nothing was opened, so only
        // the heaps that exist are given back.
        object_heap_destroy();
    }
    runtime_destroy_main_heap();
    ExitProcess(0);
}
