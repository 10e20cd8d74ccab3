// Test support: finding the dialogs and message boxes of a process and
// answering them as a user would, from another thread or another process.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

// The window class of dialogs, message boxes included.
static const char DIALOG_CLASS[] = "#32770";
// The open and save dialogs' file name box.
enum : int { DIALOG_FILE_NAME_BOX = 0x47c };

// The visible top-level windows of the process with that class and title
// (null for any), in the order EnumWindows gives them.
std::vector<HWND> windows_of(DWORD process_id, const char* class_name, const char* title);
// The first of them, or null.
HWND window_of(DWORD process_id, const char* class_name, const char* title);

// Puts `name` into the dialog's file name box and reads it back: true when
// the box holds it. The dialog's own start-up may still overwrite the box, so
// a caller that needs the name there repeats until this is true. Sent with a
// time-out, WM_GETTEXT rather than GetWindowText, so that it works on the
// dialog of another process.
bool dialog_type_file_name(HWND dialog, const std::string& name);
// Presses a button (IDOK, IDCANCEL, ...). Posted, not sent: the press may
// open a further box, and the caller must not wait inside it.
void dialog_press(HWND dialog, WPARAM button);
