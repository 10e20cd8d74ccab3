// requester.cpp: window lock, message box and file requester. Uses the main
// heap (runtime.h), node_alloc/node_free (objects.h), the work area
// (strings.h) and the text steps of req_text.h.
#include "runtime/requester/requester.h"

#include "runtime/requester/req_text.h"
#include "runtime/requester/requester_testing.h"
#include "runtime/runtime.h"
#include "runtime/strings/strings.h"

#include <stddef.h>
#include <string.h>

ObjectNode* lock_list;

struct RequesterState {
    char name_buffer[REQ_NAME_SIZE]; // the dialog's file buffer: initial name, then its answer
    char dir_buffer[REQ_DIR_SIZE];   // directory of the current multi-selection, with backslash
    int32_t selected_pattern;        // 1-based type of the last successful dialog, else 0
    size_t next_name;                // offset of the next pending name, 0 when none is
};

static RequesterState requester;

// The record size of the classic explorer-style dialog: the three members
// added later (pvReserved, dwReserved, FlagsEx) are not part of it, though
// the headers count them in sizeof(OPENFILENAMEA). 76 bytes on i686, 136 on
// x86-64, where the dialog refuses the 32-bit size.
enum : DWORD { REQ_RECORD_SIZE = offsetof(OPENFILENAMEA, pvReserved) };
enum : DWORD {
    REQ_DIALOG_FLAGS = OFN_EXPLORER | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR | OFN_HIDEREADONLY,
};

HWND owner_window(void) {
    HWND window = GetForegroundWindow();
    if (!window) return nullptr;
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    return process == GetCurrentProcessId() ? window : nullptr;
}

static BOOL CALLBACK req_lock_window(HWND window, LPARAM) {
    DWORD thread = GetCurrentThreadId();
    if (GetWindowThreadProcessId(window, nullptr) != thread) return TRUE;
    if (!IsWindowVisible(window) || !IsWindowEnabled(window)) return TRUE;
    EnableWindow(window, FALSE);
    LockRecord* record = (LockRecord*)node_alloc(&lock_list, LOCK_NODE_SIZE);
    if (!record) {
        // Without a record no unlock would ever find this window again: it
        // is better left usable beside the requester than disabled for good.
        EnableWindow(window, TRUE);
        return TRUE;
    }
    record->window = window;
    record->thread_id = thread;
    return TRUE;
}

void windows_lock(void) {
    EnumWindows(req_lock_window, 0);
}

void windows_unlock(void) {
    DWORD thread = GetCurrentThreadId();
    for (ObjectNode* node = lock_list; node;) {
        ObjectNode* next = node->next; // node_free may take this node
        LockRecord* record = (LockRecord*)(node + 1);
        if (record->thread_id == thread) {
            EnableWindow(record->window, TRUE);
            node_free(&lock_list, record);
        }
        node = next;
    }
}

int32_t msg_box(const char* title, const char* text, uint32_t flags) {
    windows_lock();
    // Asked after the lock: the foreground window, now disabled, is still
    // the program's own and owns the box.
    HWND owner = owner_window();
    int32_t result = MessageBoxA(owner, text, title, flags);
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

    windows_lock();
    BOOL chosen = save ? GetSaveFileNameA(&dialog.record) : GetOpenFileNameA(&dialog.record);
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
