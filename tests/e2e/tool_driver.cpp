#include "tests/e2e/tool_driver.h"

#include "tests/support/dialogs.h"
#include "tests/support/runtime_fixture.h"

#include <tlhelp32.h>

#include <stdio.h>

#include <algorithm>

namespace {

std::string window_text(HWND window) {
    char text[1024] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

const DWORD POLL_MS = 20;

const wchar_t CONSOLE_KEY[] = L"Console\\";
// The font's cell, in pixels, of a console of a chosen size.
const DWORD FONT_WIDTH = 8, FONT_HEIGHT = 1;

bool set_dword(HKEY key, const wchar_t* name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, (const BYTE*)&value, sizeof value) ==
           ERROR_SUCCESS;
}

} // namespace

ToolDriver::ToolDriver()
    : info_(), shown_(nullptr), shown_id_(0), twin_(nullptr), shared_console_(nullptr),
      input_(INVALID_HANDLE_VALUE), output_(INVALID_HANDLE_VALUE), attached_(false),
      own_console_(false), console_colour_(0), has_console_colour_(false), console_buffer_(),
      console_window_(), has_console_size_(false) {}

ToolDriver::~ToolDriver() {
    // A twin that the test did not follow does not outlive it either.
    if (!twin_ && info_.hProcess)
        if (DWORD id = child_id()) twin_ = OpenProcess(PROCESS_TERMINATE | SYNCHRONIZE, FALSE, id);
    if (twin_) {
        if (WaitForSingleObject(twin_, 0) == WAIT_TIMEOUT) TerminateProcess(twin_, 0xDEAD);
        CloseHandle(twin_);
    }
    if (info_.hProcess) {
        if (tool_running()) TerminateProcess(info_.hProcess, 0xDEAD);
        WaitForSingleObject(info_.hProcess, TIMEOUT_MS);
        CloseHandle(info_.hProcess);
        CloseHandle(info_.hThread);
    }
    if (input_ != INVALID_HANDLE_VALUE) CloseHandle(input_);
    if (output_ != INVALID_HANDLE_VALUE) CloseHandle(output_);
    if (attached_ || own_console_) FreeConsole();
    if (!console_settings_.empty())
        RegDeleteKeyW(HKEY_CURRENT_USER, (CONSOLE_KEY + console_settings_).c_str());
}

bool ToolDriver::start(const std::string& arguments) {
    // Under Wine a 64-bit GUI program started by `wine` from a shell, as this
    // test is, sits on a hidden console, which the tool would inherit: its
    // AllocConsole would then fail with error 5, and our AttachConsole too.
    // Given up here, the driver has none, as a GUI program on Windows.
    if (!attached_ && !own_console_) FreeConsole();
    // A console the driver made for itself (a test of the tool without one)
    // stays; the tool would share it, and its own AllocConsole then fails.
    if (!own_console_ && GetConsoleWindow())
        return fail("the driver holds a console, which the tool would share");
    // In UTF-16: the arguments may hold what the driver's code page cannot.
    std::wstring command = utf16("\"" + (exe_.empty() ? tool_path() : exe_) + "\"" + arguments);
    std::wstring folder = utf16(folder_);
    STARTUPINFOW startup = {};
    startup.cb = sizeof startup;
    // No standard handles, as a shell's double-click or a dropped file
    // starts the tool: Wine would otherwise hand it the driver's own (the
    // log file CTest's runner writes), and a tool whose output is a file
    // lists into it instead of a console.
    startup.dwFlags |= STARTF_USESTDHANDLES;
    if (has_console_colour_) {
        startup.dwFlags |= STARTF_USEFILLATTRIBUTE;
        startup.dwFillAttribute = console_colour_;
    }
    // The console's size. Wine's console host takes its buffer from the
    // starter's STARTF_USECOUNTCHARS, but its window only from the console
    // settings in the registry, HKCU\Console and then the key named after the
    // console's first title (lpTitle), cut to the largest window: the screen
    // over the font's cell, 62 rows of the usual font on the 1280 x 1024
    // screen of the tests. So the tool starts with a title of its own, whose
    // settings ask for the window and a font one pixel high, which makes
    // the largest window about as many rows as the screen has pixels (1,005
    // here); the keys go with the driver. A window of fewer than 87 columns
    // came out 87 wide with that font, its buffer too. (A desktop of
    // its own, which Wine shows as a window of any size, would give more, but
    // once started it sets the screen's size for every program of the
    // session, the other tests' consoles among them.)
    std::wstring own_name = utf16("dllpeek_driver_" + std::to_string(GetCurrentProcessId()));
    if (has_console_size_) {
        startup.dwFlags |= STARTF_USECOUNTCHARS;
        startup.dwXCountChars = (DWORD)console_buffer_.X;
        startup.dwYCountChars = (DWORD)console_buffer_.Y;
        if (!set_console_settings(own_name)) return fail("could not set the console's size");
        startup.lpTitle = &own_name[0];
    }
    // Under load a start failed now and then that worked when made again (the
    // 64-bit driver: 4 in about 285 runs; none in 176 runs of its four CTest
    // entries on two busy cores), with no error told. A failed start is tried
    // again, each failure told on stderr with its error; no test here
    // expects the tool not to start.
    const int START_TRIES = 3;
    for (int tries = 1;; tries++) {
        if (CreateProcessW(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr,
                           folder_.empty() ? nullptr : folder.c_str(), &startup, &info_))
            break;
        DWORD error = GetLastError();
        fprintf(stderr,
                "tool_driver: CreateProcessW of the tool failed, error %lu (try %d of %d)\n",
                (unsigned long)error, tries, START_TRIES);
        fflush(stderr);
        if (tries == START_TRIES)
            return fail("could not start the tool with \"" + arguments.substr(0, 200) +
                        "\" (error " + std::to_string(error) + ")");
        Sleep(100 * tries);
    }
    shown_ = info_.hProcess;
    shown_id_ = info_.dwProcessId;
    return true;
}

bool ToolDriver::set_console_settings(const std::wstring& name) {
    HKEY key = nullptr;
    std::wstring console_key = CONSOLE_KEY + name;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, console_key.c_str(), 0, nullptr, 0, KEY_SET_VALUE,
                        nullptr, &key, nullptr) != ERROR_SUCCESS)
        return false;
    console_settings_ = name;
    bool set = set_dword(key, L"WindowSize",
                         (DWORD)(uint16_t)console_window_.Y << 16 | (uint16_t)console_window_.X) &&
               set_dword(key, L"FontSize", FONT_HEIGHT << 16 | FONT_WIDTH);
    RegCloseKey(key);
    return set;
}

bool ToolDriver::start_sharing_console(const std::string& arguments) {
    // A 64-bit driver started from a shell sits on Wine's hidden console,
    // and AllocConsole would fail: that console goes first.
    if (!attached_ && !own_console_) FreeConsole();
    if (!AllocConsole()) return fail("the driver could not open a console of its own");
    own_console_ = true;
    shared_console_ = GetConsoleWindow();
    return start(arguments);
}

DWORD ToolDriver::child_id() {
    DWORD found = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more && !found;
         more = Process32Next(snapshot, &entry))
        // The tool's console host is its child too: only a twin counts.
        if (entry.th32ParentProcessID == info_.dwProcessId &&
            _strnicmp(entry.szExeFile, "dllpeek", 7) == 0)
            found = entry.th32ProcessID;
    CloseHandle(snapshot);
    return found;
}

bool ToolDriver::follow_twin() {
    for (DWORD waited = 0; waited < TIMEOUT_MS; waited += POLL_MS) {
        if (DWORD id = child_id()) {
            twin_ =
                OpenProcess(SYNCHRONIZE | PROCESS_QUERY_INFORMATION | PROCESS_TERMINATE, FALSE, id);
            if (!twin_) return fail("could not open the twin's process");
            shown_ = twin_;
            shown_id_ = id;
            return true;
        }
        if (!tool_running()) return fail("the tool ended without starting its twin " + ending());
        Sleep(POLL_MS);
    }
    return fail("the tool started no twin");
}

void ToolDriver::end_twin(UINT code) {
    if (twin_) TerminateProcess(twin_, code);
}

bool ToolDriver::has_console(DWORD process_id) {
    if (!AttachConsole(process_id)) return false;
    FreeConsole();
    return true;
}

std::string ToolDriver::ending() {
    DWORD code = 0;
    if (!shown_ || !GetExitCodeProcess(shown_, &code)) return "(not started)";
    if (code == STILL_ACTIVE) return "(still running)";
    char text[32];
    wsprintfA(text, "(exit code %lu, 0x%lX)", code, code);
    return text;
}

bool ToolDriver::running() {
    return shown_ && WaitForSingleObject(shown_, 0) == WAIT_TIMEOUT;
}

bool ToolDriver::tool_running() {
    return info_.hProcess && WaitForSingleObject(info_.hProcess, 0) == WAIT_TIMEOUT;
}

HWND ToolDriver::wait_window(const char* class_name, const char* title) {
    for (DWORD waited = 0; waited < TIMEOUT_MS; waited += POLL_MS) {
        HWND found = window_of(shown_id_, class_name, title);
        if (found) return found;
        if (!running()) return nullptr;
        Sleep(POLL_MS);
    }
    return nullptr;
}

// Answers the dialog with OK after filling in the name, or with Cancel when
// there is none. The dialog is visible a moment before its file name box
// takes input, and its own start-up fills that box with the default name;
// so the box is filled and read back until it holds our name, and the button
// is pressed again until the dialog is gone.
bool ToolDriver::close_dialog(const std::string* file_name, std::string* title) {
    HWND dialog = wait_window(DIALOG_CLASS, nullptr);
    if (!dialog) return fail("no file dialog appeared");
    if (title) *title = window_text(dialog);
    DWORD next_press = 0;
    for (DWORD waited = 0; waited < TIMEOUT_MS; waited += POLL_MS) {
        if (!IsWindow(dialog)) return true;
        if (!running()) return fail("the tool ended while its file dialog was up " + ending());
        HWND box = GetDlgItem(dialog, DIALOG_FILE_NAME_BOX);
        bool ready = box && IsWindowVisible(box) && IsWindowEnabled(dialog);
        if (ready && file_name) ready = dialog_type_file_name(dialog, *file_name);
        if (ready && waited >= next_press) {
            dialog_press(dialog, file_name ? IDOK : IDCANCEL);
            next_press = waited + 500; // pressed again only if the dialog stays
        }
        Sleep(POLL_MS);
    }
    return fail("the file dialog did not close");
}

bool ToolDriver::answer_dialog(const std::string& file_name, std::string* title) {
    return close_dialog(&file_name, title);
}

bool ToolDriver::cancel_dialog(std::string* title) {
    return close_dialog(nullptr, title);
}

bool ToolDriver::fail(const std::string& step) {
    last_error_ = step;
    return false;
}

bool ToolDriver::answer_message_box(std::string* caption, std::string* text) {
    HWND box = wait_window(DIALOG_CLASS, "Error");
    if (!box) return fail("no message box appeared " + ending());
    *caption = window_text(box);
    HWND label = GetDlgItem(box, 0xFFFF);
    *text = label ? window_text(label) : std::string();
    dialog_press(box, IDOK);
    return true;
}

std::string ToolDriver::error_box_text() {
    HWND box = window_of(shown_id_, DIALOG_CLASS, "Error");
    HWND label = box ? GetDlgItem(box, 0xFFFF) : nullptr;
    return label ? window_text(label) : std::string();
}

bool ToolDriver::attach_console() {
    // A process holds one console at a time: the driver's own goes (the tool
    // that shared it keeps it alive until it lets go of it itself).
    if (own_console_) {
        FreeConsole();
        own_console_ = false;
    }
    std::string box_text;
    for (DWORD waited = 0; waited < TIMEOUT_MS; waited += POLL_MS) {
        if (AttachConsole(shown_id_)) {
            // Still the console the tool shared: it has not let go of it yet.
            if (shared_console_ && GetConsoleWindow() == shared_console_) {
                FreeConsole();
                Sleep(POLL_MS);
                continue;
            }
            attached_ = true;
            input_ =
                CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            output_ =
                CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
            if (input_ == INVALID_HANDLE_VALUE || output_ == INVALID_HANDLE_VALUE)
                return fail("could not open the attached console");
            return true;
        }
        if (!running())
            return fail("the tool ended before its console could be attached " + ending());
        // A tool that could not have a console says so in a message box. A
        // box of the dialogue's own comes only after the console, so it
        // counts when the console is still missing on the next try.
        if (!box_text.empty())
            return fail("the tool shows a message box instead of a console: \"" + box_text + "\"");
        box_text = error_box_text();
        Sleep(POLL_MS);
    }
    return fail("could not attach to the tool's console " + ending());
}

std::vector<std::string> ToolDriver::screen_rows() {
    std::vector<std::string> rows;
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(output_, &screen)) return rows;
    // The whole buffer in one read, which runs on from row to row: each
    // console call is a round trip to the console host, and a test polls the
    // screen every few milliseconds.
    size_t width = (size_t)screen.dwSize.X, height = (size_t)screen.dwSize.Y;
    std::string cells(width * height, ' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterA(output_, &cells[0], (DWORD)cells.size(), {0, 0}, &read);
    for (size_t y = 0, at = 0; y < height; y++, at += width) {
        std::string text = at < read ? cells.substr(at, std::min<size_t>(width, read - at)) : "";
        size_t end = text.find_last_not_of(' ');
        rows.push_back(end == std::string::npos ? std::string() : text.substr(0, end + 1));
    }
    return rows;
}

std::vector<std::string> ToolDriver::screen_rows_utf8() {
    std::vector<std::string> rows;
    CONSOLE_SCREEN_BUFFER_INFO screen;
    if (!GetConsoleScreenBufferInfo(output_, &screen)) return rows;
    size_t width = (size_t)screen.dwSize.X, height = (size_t)screen.dwSize.Y;
    std::wstring cells(width * height, L' ');
    DWORD read = 0;
    ReadConsoleOutputCharacterW(output_, &cells[0], (DWORD)cells.size(), {0, 0}, &read);
    for (size_t y = 0, at = 0; y < height; y++, at += width) {
        std::wstring text = at < read ? cells.substr(at, std::min<size_t>(width, read - at)) : L"";
        text.erase(text.find_last_not_of(L' ') + 1);
        rows.push_back(utf8(text));
    }
    return rows;
}

std::string ToolDriver::title() {
    wchar_t text[1024] = L"";
    GetConsoleTitleW(text, 1024);
    return utf8(text);
}

COORD ToolDriver::cursor() {
    CONSOLE_SCREEN_BUFFER_INFO screen = {};
    GetConsoleScreenBufferInfo(output_, &screen);
    return screen.dwCursorPosition;
}

CONSOLE_SCREEN_BUFFER_INFO ToolDriver::screen_info() {
    CONSOLE_SCREEN_BUFFER_INFO screen = {};
    GetConsoleScreenBufferInfo(output_, &screen);
    return screen;
}

COORD ToolDriver::largest_window() {
    return GetLargestConsoleWindowSize(output_);
}

WORD ToolDriver::attribute_at(COORD cell) {
    WORD attribute = 0xFFFF;
    DWORD read = 0;
    ReadConsoleOutputAttribute(output_, &attribute, 1, cell, &read);
    return read == 1 ? attribute : 0xFFFF;
}

bool ToolDriver::wait_for_text(const std::string& text) {
    for (DWORD waited = 0; waited < TIMEOUT_MS; waited += POLL_MS) {
        for (const std::string& row : screen_rows())
            if (row.find(text) != std::string::npos) return true;
        if (!running()) return fail("the tool ended before showing: " + text + " " + ending());
        std::string box_text = error_box_text();
        if (!box_text.empty())
            return fail("the tool shows a message box (\"" + box_text + "\") instead of: " + text);
        Sleep(POLL_MS);
    }
    return fail("the screen never showed: " + text);
}

bool ToolDriver::wait_for_cursor(COORD want) {
    COORD at = {-1, -1};
    for (DWORD waited = 0; waited < TIMEOUT_MS; waited += POLL_MS) {
        at = cursor();
        if (at.X == want.X && at.Y == want.Y) return true;
        if (!running()) break;
        Sleep(POLL_MS);
    }
    return fail("the cursor stands at " + std::to_string(at.X) + "," + std::to_string(at.Y) +
                ", not at " + std::to_string(want.X) + "," + std::to_string(want.Y) + " " +
                ending());
}

void ToolDriver::send_key(WORD virtual_key, char character, bool down, DWORD control) {
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = 1;
    record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
    record.Event.KeyEvent.wVirtualScanCode = (WORD)MapVirtualKeyA(virtual_key, MAPVK_VK_TO_VSC);
    record.Event.KeyEvent.uChar.AsciiChar = character;
    record.Event.KeyEvent.dwControlKeyState = control;
    DWORD written = 0;
    WriteConsoleInputA(input_, &record, 1, &written);
}

void ToolDriver::type(const std::string& text) {
    for (char c : text) {
        SHORT scan = VkKeyScanA(c);
        WORD key = LOBYTE(scan);
        bool shift = (HIBYTE(scan) & 1) != 0;
        if (shift) send_key(VK_SHIFT, 0, true, SHIFT_PRESSED);
        DWORD control = shift ? SHIFT_PRESSED : 0;
        send_key(key, c, true, control);
        send_key(key, c, false, control);
        if (shift) send_key(VK_SHIFT, 0, false, 0);
    }
}

void ToolDriver::press_enter() {
    send_key(VK_RETURN, '\r', true, 0);
    send_key(VK_RETURN, '\r', false, 0);
}

bool ToolDriver::wait_exit(DWORD* code) {
    if (WaitForSingleObject(info_.hProcess, TIMEOUT_MS) != WAIT_OBJECT_0) {
        TerminateProcess(info_.hProcess, 0xDEAD);
        return fail("the tool did not end");
    }
    return GetExitCodeProcess(info_.hProcess, code) != 0;
}

std::vector<std::string> used_rows(const std::vector<std::string>& rows) {
    size_t n = rows.size();
    while (n > 0 && rows[n - 1].empty()) n--;
    return std::vector<std::string>(rows.begin(), rows.begin() + n);
}

std::wstring utf16(const std::string& utf8) {
    int n = MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, nullptr, 0);
    std::wstring wide(n > 0 ? n : 1, L'\0');
    if (n > 0) MultiByteToWideChar(CP_UTF8, 0, utf8.c_str(), -1, &wide[0], n);
    wide.resize(wide.size() - 1);
    return wide;
}

std::string utf8(const std::wstring& utf16) {
    int n = WideCharToMultiByte(CP_UTF8, 0, utf16.c_str(), (int)utf16.size(), nullptr, 0, nullptr,
                                nullptr);
    std::string text(n > 0 ? n : 0, '\0');
    if (n > 0)
        WideCharToMultiByte(CP_UTF8, 0, utf16.c_str(), (int)utf16.size(), &text[0], n, nullptr,
                            nullptr);
    return text;
}
