/*
 * Finds the visible top-level windows of a process and works their dialogs through window
 * messages. A search record travels through EnumWindows as the callback's parameter and gathers
 * the matches. The handles found are what the typing and pressing functions take.
 */
#include "tests/support/dialogs.h"

namespace {

struct WindowSearch {
    DWORD process_id;
    const char* class_name;
    const char* title;
    std::vector<HWND> found;
};

// Returns TRUE for a mismatch too, because FALSE would end the enumeration.
BOOL CALLBACK match_window(HWND window, LPARAM parameter) {
    WindowSearch* search = (WindowSearch*)parameter;
    DWORD owner = 0;
    GetWindowThreadProcessId(window, &owner);
    if (owner != search->process_id || !IsWindowVisible(window)) return TRUE;
    // One buffer serves class and title in turn. A title is cut at 255 characters, so a longer one
    // cannot match.
    char text[256] = "";
    GetClassNameA(window, text, sizeof text);
    if (search->class_name && lstrcmpA(text, search->class_name) != 0) return TRUE;
    GetWindowTextA(window, text, sizeof text);
    if (search->title && lstrcmpA(text, search->title) != 0) return TRUE;
    search->found.push_back(window);
    return TRUE;
}

const UINT SEND_TIMEOUT_MS = 5000;

} // namespace

std::vector<HWND> windows_of(DWORD process_id, const char* class_name, const char* title) {
    WindowSearch search = {process_id, class_name, title, {}};
    EnumWindows(match_window, (LPARAM)&search);
    return search.found;
}

HWND window_of(DWORD process_id, const char* class_name, const char* title) {
    std::vector<HWND> found = windows_of(process_id, class_name, title);
    return found.empty() ? nullptr : found[0];
}

bool dialog_type_file_name(HWND dialog, const std::string& name) {
    HWND box = GetDlgItem(dialog, DIALOG_FILE_NAME_BOX);
    if (!box) return false;
    DWORD_PTR ignored;
    // The outcome is not looked at here, since the text read back decides.
    SendMessageTimeoutA(box, WM_SETTEXT, 0, (LPARAM)name.c_str(), SMTO_NORMAL, SEND_TIMEOUT_MS,
                        &ignored);
    // A name of 1024 bytes or more comes back cut and gives false.
    char text[1024] = "";
    SendMessageTimeoutA(box, WM_GETTEXT, sizeof text, (LPARAM)text, SMTO_NORMAL, SEND_TIMEOUT_MS,
                        &ignored);
    return name == text;
}

void dialog_press(HWND dialog, WPARAM button) {
    PostMessageA(dialog, WM_COMMAND, button, 0);
}
