// requester.h: the window lock, the owner window and the message box; the
// open and save file requester with single and multiple selection.
//
// While a modal requester is up the calling thread's own visible and enabled
// top-level windows are disabled, and enabled again when it closes. Paths
// come back as temporary strings at work_cursor (strings.h), cut by the
// work-area rule when longer than the room left. Uses the main heap
// (heap.h), the node lists (objects.h), the work area (strings.h) and the
// text steps of req_text.h.
//
// user32 and comctl32 are loaded, their functions looked up and the common
// controls initialised by the first operation here that needs a window call;
// comdlg32 by the first file dialog. Each is tried once: where one cannot be
// had, the operations that need it give their failure results (the message
// box 0, the file requester the empty string, the owner null, the lock
// nothing), and nothing is shown.
#pragma once

#include <windows.h>

#include <stdint.h>

#include "runtime/objects/objects.h"

// One window that windows_lock disabled: the payload of a node on lock_list.
struct LockRecord {
    uint32_t thread_id; // the thread that disabled it
    HWND window;
};
enum : size_t { LOCK_NODE_SIZE = sizeof(ObjectNode) + sizeof(LockRecord) };

// Every window disabled by windows_lock and not yet enabled again, the most
// recently disabled first; null when none is. Not guarded against two
// threads at once: each record names its thread, but the list is shared, and
// the program locks from its one thread only.
extern ObjectNode* lock_list;

enum : uint32_t { REQ_MULTI_SELECT = 1 };

enum : size_t {
    REQ_NAME_SIZE = 10000, // the dialog's file buffer, nMaxFile
    REQ_DIR_SIZE = 256,    // the directory of a multi-selection, final backslash included
};

// The foreground window when it belongs to this process, else null.
HWND owner_window(void);
// Disables every visible, enabled top-level window of the calling thread and
// records it on lock_list.
void windows_lock(void);
// Enables again every window on lock_list that the calling thread disabled,
// last disabled first, and drops its records; other threads' records stay.
void windows_unlock(void);

// Shows a modal message box (caption `title`, `text`, MessageBoxA style
// `flags`) with the thread's windows locked; returns MessageBoxA's result.
int32_t msg_box(const char* title, const char* text, uint32_t flags);
// msg_box with one OK button and no icon.
int32_t msg_box_ok(const char* title, const char* text);

// Shows the open dialog (the save dialog when `save` is nonzero) with a
// filter list from `pattern` ("description|wildcards|..."), the type at
// 0-based `position` preselected, and `default_file` split into initial
// directory and name; REQ_MULTI_SELECT in `flags` allows several files.
// Returns the chosen path, the first of several, or the empty string on
// cancel or failure, as a temporary string.
char* req_file(const char* title, const char* default_file, const char* pattern, int32_t position,
               int32_t save, uint32_t flags);
// req_file for opening one file.
char* req_open_file(const char* title, const char* default_file, const char* pattern,
                    int32_t position);
// req_file for opening; several files when `flags` holds REQ_MULTI_SELECT.
char* req_open_files(const char* title, const char* default_file, const char* pattern,
                     int32_t position, uint32_t flags);
// req_file for saving one file.
char* req_save_file(const char* title, const char* default_file, const char* pattern,
                    int32_t position);
// The next path of the current multi-selection, or the empty string when
// none is left, as a temporary string.
char* req_next_file(void);
// The 0-based file type chosen in the last requester; -1 when it was
// cancelled or failed, and before the first.
int32_t req_selected_pattern(void);
