// requester.cpp: window lock, message box and file requester. Uses the main
// heap (heap.h), node_alloc/node_free (objects.h), the work area
// (strings.h) and the text steps of req_text.h.
//
// The window calls come from user32, comctl32 and comdlg32, which this module
// loads itself on first use rather than through the image's imports: a start
// with the DLL's path on the command line shows no window unless something
// fails, and under Wine loading those DLLs with the process costs such a run
// about 100 ms, a quarter of its time on a default console.
#include "runtime/requester/requester.h"

#include "runtime/heap.h"
#include "runtime/requester/req_text.h"
#include "runtime/requester/requester_testing.h"
#include "runtime/strings/strings.h"

#include <commctrl.h>

#include <stddef.h>
#include <string.h>

ObjectNode* lock_list;

// The DLLs this module loads, in the order of ReqPlatform's names.
enum ReqLibrary { REQ_USER32, REQ_COMCTL32, REQ_COMDLG32, REQ_LIBRARY_COUNT };
static const char* const REQ_LIBRARY_NAMES[REQ_LIBRARY_COUNT] = {"user32.dll", "comctl32.dll",
                                                                 "comdlg32.dll"};

// The window calls, looked up once: `windows` for everything that shows or
// touches a window (user32, with the common controls initialised), `dialogs`
// for the file dialogs (comdlg32) on top of them. A group that could not be
// had stays unusable for the life of the process, and its operations give
// their failure results.
struct ReqPlatform {
    const char* names[REQ_LIBRARY_COUNT]; // null for the system's DLL (tests name others)
    bool windows_tried, windows_ready;
    bool dialogs_tried, dialogs_ready;
    decltype(&GetForegroundWindow) get_foreground_window;
    decltype(&GetWindowThreadProcessId) get_window_thread_process_id;
    decltype(&IsWindowVisible) is_window_visible;
    decltype(&IsWindowEnabled) is_window_enabled;
    decltype(&EnableWindow) enable_window;
    decltype(&EnumWindows) enum_windows;
    decltype(&MessageBoxA) message_box;
    decltype(&GetOpenFileNameA) get_open_file_name;
    decltype(&GetSaveFileNameA) get_save_file_name;
};

struct RequesterState {
    char name_buffer[REQ_NAME_SIZE]; // the dialog's file buffer: initial name, then its answer
    char dir_buffer[REQ_DIR_SIZE];   // directory of the current multi-selection, with backslash
    int32_t selected_pattern;        // 1-based type of the last successful dialog, else 0
    size_t next_name;                // offset of the next pending name, 0 when none is
    ReqPlatform platform;            // the window calls, looked up on first use
};

static RequesterState requester;

static HMODULE req_load(ReqLibrary library) {
    const char* name = requester.platform.names[library];
    return LoadLibraryA(name ? name : REQ_LIBRARY_NAMES[library]);
}

// Looks `name` up in `module` (null when its load failed) into `slot`; false
// when it is not there. The detour through a function without parameters
// keeps the compiler from warning of the cast between function types.
template <typename Function>
static bool req_look_up(HMODULE module, const char* name, Function* slot) {
    FARPROC found = module ? GetProcAddress(module, name) : nullptr;
    *slot = reinterpret_cast<Function>(reinterpret_cast<void (*)(void)>(found));
    return found != nullptr;
}

// True when the window calls can be made: loads user32 and comctl32 on the
// first call and initialises the common controls, before the first window
// the program shows, as the manifest's version of them wants.
static bool req_windows_ready(void) {
    if (requester.platform.windows_tried) return requester.platform.windows_ready;
    requester.platform.windows_tried = true;
    HMODULE user32 = req_load(REQ_USER32);
    HMODULE comctl32 = req_load(REQ_COMCTL32);
    decltype(&InitCommonControls) init_common_controls;
    // Every name is looked up, whatever an earlier one gave: `&` evaluates both sides.
    bool ready =
        req_look_up(user32, "GetForegroundWindow", &requester.platform.get_foreground_window);
    ready &= req_look_up(user32, "GetWindowThreadProcessId",
                         &requester.platform.get_window_thread_process_id);
    ready &= req_look_up(user32, "IsWindowVisible", &requester.platform.is_window_visible);
    ready &= req_look_up(user32, "IsWindowEnabled", &requester.platform.is_window_enabled);
    ready &= req_look_up(user32, "EnableWindow", &requester.platform.enable_window);
    ready &= req_look_up(user32, "EnumWindows", &requester.platform.enum_windows);
    ready &= req_look_up(user32, "MessageBoxA", &requester.platform.message_box);
    ready &= req_look_up(comctl32, "InitCommonControls", &init_common_controls);
    if (ready) init_common_controls();
    requester.platform.windows_ready = ready;
    return ready;
}

// True when the file dialogs can be shown: the window calls and comdlg32's two.
static bool req_dialogs_ready(void) {
    if (!req_windows_ready()) return false;
    if (requester.platform.dialogs_tried) return requester.platform.dialogs_ready;
    requester.platform.dialogs_tried = true;
    HMODULE comdlg32 = req_load(REQ_COMDLG32);
    bool ready = req_look_up(comdlg32, "GetOpenFileNameA", &requester.platform.get_open_file_name);
    ready &= req_look_up(comdlg32, "GetSaveFileNameA", &requester.platform.get_save_file_name);
    requester.platform.dialogs_ready = ready;
    return ready;
}

void req_testing_load_from(const char* user32, const char* comctl32, const char* comdlg32) {
    memset(&requester.platform, 0, sizeof requester.platform);
    requester.platform.names[REQ_USER32] = user32;
    requester.platform.names[REQ_COMCTL32] = comctl32;
    requester.platform.names[REQ_COMDLG32] = comdlg32;
}

// The record size of the classic explorer-style dialog: the three members
// added later (pvReserved, dwReserved, FlagsEx) are not part of it, though
// the headers count them in sizeof(OPENFILENAMEA). 76 bytes on i686, 136 on
// x86-64, where the dialog refuses the 32-bit size.
enum : DWORD { REQ_RECORD_SIZE = offsetof(OPENFILENAMEA, pvReserved) };
enum : DWORD {
    REQ_DIALOG_FLAGS = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY,
};

HWND owner_window(void) {
    if (!req_windows_ready()) return nullptr;
    HWND window = requester.platform.get_foreground_window();
    if (!window) return nullptr;
    DWORD process = 0;
    requester.platform.get_window_thread_process_id(window, &process);
    return process == GetCurrentProcessId() ? window : nullptr;
}

static BOOL CALLBACK req_lock_window(HWND window, LPARAM) {
    DWORD thread = GetCurrentThreadId();
    if (requester.platform.get_window_thread_process_id(window, nullptr) != thread) return TRUE;
    if (!requester.platform.is_window_visible(window) ||
        !requester.platform.is_window_enabled(window))
        return TRUE;
    requester.platform.enable_window(window, FALSE);
    LockRecord* record = (LockRecord*)node_alloc(&lock_list, LOCK_NODE_SIZE);
    if (!record) {
        // Without a record no unlock would ever find this window again: it
        // is better left usable beside the requester than disabled for good.
        requester.platform.enable_window(window, TRUE);
        return TRUE;
    }
    record->window = window;
    record->thread_id = thread;
    return TRUE;
}

void windows_lock(void) {
    if (req_windows_ready()) requester.platform.enum_windows(req_lock_window, 0);
}

void windows_unlock(void) {
    DWORD thread = GetCurrentThreadId();
    for (ObjectNode* node = lock_list; node;) {
        ObjectNode* next = node->next; // node_free may take this node
        LockRecord* record = (LockRecord*)(node + 1);
        if (record->thread_id == thread) {
            requester.platform.enable_window(record->window, TRUE);
            node_free(&lock_list, record);
        }
        node = next;
    }
}

int32_t msg_box(const char* title, const char* text, uint32_t flags) {
    if (!req_windows_ready()) return 0; // MessageBoxA's own failure result
    windows_lock();
    // Asked after the lock: the foreground window, now disabled, is still
    // the program's own and owns the box.
    HWND owner = owner_window();
    int32_t result = requester.platform.message_box(owner, text, title, flags);
    windows_unlock();
    return result;
}

int32_t msg_box_ok(const char* title, const char* text) {
    return msg_box(title, text, MB_OK);
}

// A zero-filled main-heap block for a text of `len` bytes and two NULs, or
// null; a length that would wrap the size is refused.
static char* req_copy_block(size_t len) {
    if (len > (size_t)-1 - 2) return nullptr;
    return (char*)HeapAlloc(main_heap, HEAP_ZERO_MEMORY, len + 2);
}

void req_dialog_free(ReqDialog* dialog) {
    if (dialog->filter) HeapFree(main_heap, 0, dialog->filter);
    if (dialog->default_copy) HeapFree(main_heap, 0, dialog->default_copy);
    dialog->filter = nullptr;
    dialog->default_copy = nullptr;
}

bool req_dialog_prepare(ReqDialog* dialog, const char* title, const char* default_file,
                        const char* pattern, int32_t position, uint32_t flags, HWND owner) {
    memset(dialog, 0, sizeof *dialog);
    requester.selected_pattern = 0;
    requester.next_name = 0; // names of an earlier multi-selection are dropped
    // All zeros: the byte after a single full path then reads as the end of
    // a multi-selection.
    memset(requester.name_buffer, 0, sizeof requester.name_buffer);

    if (!pattern) pattern = "";
    size_t pattern_len = strlen(pattern);
    dialog->filter = req_copy_block(pattern_len);
    if (!dialog->filter) return false;
    req_filter_list(dialog->filter, pattern_len + 2, pattern);

    const char* initial_dir = nullptr;
    if (default_file) {
        size_t default_len = strlen(default_file);
        dialog->default_copy = req_copy_block(default_len);
        if (!dialog->default_copy) {
            req_dialog_free(dialog);
            return false;
        }
        memcpy(dialog->default_copy, default_file, default_len);
        // A name part of REQ_NAME_SIZE characters or more cannot be handed to
        // the dialog: the request is refused like one whose copy failed.
        initial_dir = req_split_default(dialog->default_copy, requester.name_buffer,
                                        sizeof requester.name_buffer);
        if (!initial_dir) {
            req_dialog_free(dialog);
            return false;
        }
    }

    OPENFILENAMEA* record = &dialog->record;
    record->lStructSize = REQ_RECORD_SIZE;
    record->hwndOwner = owner;
    record->lpstrFilter = dialog->filter;
    record->nFilterIndex = (DWORD)position + 1; // unsigned: no overflow at the top
    record->lpstrFile = requester.name_buffer;
    record->nMaxFile = sizeof requester.name_buffer;
    record->lpstrInitialDir = initial_dir;
    record->lpstrTitle = title;
    record->Flags = REQ_DIALOG_FLAGS;
    if (flags & REQ_MULTI_SELECT) record->Flags |= OFN_ALLOWMULTISELECT;
    return true;
}

// The empty result at `start`: a NUL there, work_cursor back on it.
static char* req_empty(char* start) {
    work_cursor = start;
    str_write("", 0);
    return start;
}

char* req_file(const char* title, const char* default_file, const char* pattern, int32_t position,
               int32_t save, uint32_t flags) {
    char* start = work_cursor;
    ReqDialog dialog;
    if (!req_dialog_prepare(&dialog, title, default_file, pattern, position, flags, owner_window()))
        return req_empty(start);
    // Prepared first all the same: a request that cannot be shown drops the
    // pending names and the chosen type as a cancelled one does.
    if (!req_dialogs_ready()) {
        req_dialog_free(&dialog);
        return req_empty(start);
    }

    windows_lock();
    BOOL chosen = save ? requester.platform.get_save_file_name(&dialog.record)
                       : requester.platform.get_open_file_name(&dialog.record);
    windows_unlock();
    req_dialog_free(&dialog);
    if (!chosen) return req_empty(start);
    requester.selected_pattern = (int32_t)dialog.record.nFilterIndex;

    const char* names = requester.name_buffer;
    const size_t size = sizeof requester.name_buffer;
    if (!(flags & REQ_MULTI_SELECT)) return str_push_bounded(names, size);

    size_t name =
        req_selection_start(names, size, requester.dir_buffer, sizeof requester.dir_buffer);
    if (name == 0) return str_push_bounded(names, size); // one file: a full path
    if (name == REQ_NO_ROOM) return req_empty(start);
    size_t len = 0;
    size_t next = req_selection_name(names, size, name, &len);
    str_push(requester.dir_buffer);
    str_write(names + name, len);
    requester.next_name = next;
    return start;
}

char* req_open_file(const char* title, const char* default_file, const char* pattern,
                    int32_t position) {
    return req_file(title, default_file, pattern, position, 0, 0);
}

char* req_open_files(const char* title, const char* default_file, const char* pattern,
                     int32_t position, uint32_t flags) {
    return req_file(title, default_file, pattern, position, 0, flags);
}

char* req_save_file(const char* title, const char* default_file, const char* pattern,
                    int32_t position) {
    return req_file(title, default_file, pattern, position, 1, 0);
}

char* req_next_file(void) {
    char* start = work_cursor;
    size_t len = 0;
    size_t next = req_selection_name(requester.name_buffer, sizeof requester.name_buffer,
                                     requester.next_name, &len);
    if (next == 0) {
        requester.next_name = 0;
        return req_empty(start);
    }
    str_push(requester.dir_buffer);
    str_write(requester.name_buffer + requester.next_name, len);
    requester.next_name = next;
    return start;
}

int32_t req_selected_pattern(void) {
    return requester.selected_pattern - 1;
}
