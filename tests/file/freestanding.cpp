// The file module linked the way the shipped tool is linked: no C runtime
// start-up, no libgcc, system DLLs only. Every operation is called, so each
// one must link and work in that setting. The exit code is the number of the
// first check that failed, 0 when all passed.
#include "runtime/file/file.h"
#include "runtime/objects/objects.h"
#include "runtime/runtime.h"
#include "runtime/strings/strings.h"

#include <string.h>

// A line, then 1.5 as a float, -2 as a 16-bit value, 0x1234 as a 32-bit value
// and the byte 7.
static const char sample[] = "ab\r\n\x00\x00\xc0\x3f\xfe\xff\x34\x12\x00\x00\x07";
enum : DWORD { SAMPLE_SIZE = sizeof sample - 1 };

struct FreestandingState {
    UINT failed; // the first check that failed
    UINT step;
};

static FreestandingState state;

static void check(bool ok) {
    state.step++;
    if (!ok && !state.failed) state.failed = state.step;
}

static bool put_sample(const char* path) {
    HANDLE h =
        CreateFileA(path, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    DWORD written = 0;
    WriteFile(h, sample, SAMPLE_SIZE, &written, nullptr);
    CloseHandle(h);
    return written == SAMPLE_SIZE;
}

static void run_checks(const char* path, const char* scratch) {
    check(file_create(2, scratch) != 0);
    check(file_at_end(2) == -1); // written only

    check(file_open_update(3, path) != 0);
    check(file_open_exclusive(4, path) == 0); // shared with a writer already
    file_close(3);
    check(file_open_exclusive(4, path) != 0);
    file_close(4);

    intptr_t dynamic = file_open_mode(NUMBER_ANY, path, FILE_MODE_READ);
    check(dynamic != 0);
    check(file_open_read(1, path) != 0);
    HANDLE one = current_file;
    check(file_length() == (int32_t)SAMPLE_SIZE);
    char* start = work_cursor;
    check(strcmp(file_read_line(), "ab") == 0);
    work_cursor = start;
    check(file_read_f32() == 1.5f);
    check(file_read_i16() == -2);
    check(file_read_i32() == 0x1234);
    check(file_at_end(1) == 0);
    check(file_read_i8() == 7);
    check(file_at_end(1) == -1);
    check(file_position() == (int32_t)SAMPLE_SIZE);

    check(file_select((intptr_t)dynamic) == *(HANDLE*)dynamic);
    char block[4] = {0, 0, 0, 0};
    check(file_read_block(block, 2) == 2 && block[0] == 'a' && block[1] == 'b');
    check(file_select(1) == one);
    file_seek(1);
    check(file_read_i8() == 'b');
}

extern "C" __attribute__((force_align_arg_pointer)) void freestanding_entry(void) {
    memset(&state, 0, sizeof state);
    char folder[MAX_PATH], path[MAX_PATH], scratch[MAX_PATH];
    UINT code = 100;
    if (runtime_start(GetModuleHandleA(nullptr))) {
        DWORD n = GetTempPathA(sizeof folder, folder);
        if (n && n < sizeof folder && GetTempFileNameA(folder, "dpf", 0, path) &&
            GetTempFileNameA(folder, "dpf", 0, scratch) && put_sample(path)) {
            run_checks(path, scratch);
            code = state.failed;
        }
        runtime_release_all();
        DeleteFileA(path);
        DeleteFileA(scratch);
    }
    runtime_destroy_main_heap();
    ExitProcess(code);
}
