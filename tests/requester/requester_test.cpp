// Window lock, message box and file requester: the dialog record, and real
// windows and dialogs answered from a helper thread the way a user would
// answer them. The text steps on plain buffers are tested in req_text_test.cpp.
#include "runtime/requester/requester.h"

#include "app/texts.h"
#include "runtime/heap.h"
#include "runtime/requester/requester_testing.h"
#include "runtime/strings/strings.h"
#include "tests/support/dialogs.h"
#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <string.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---------------------------------------------------------------------------
// Windows of the test

// Every WM_ENABLE the test windows received, in order: the window and
// whether it was being enabled.
std::vector<std::pair<HWND, bool>> enable_log;

LRESULT CALLBACK logging_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_ENABLE) enable_log.push_back({window, wparam != 0});
    return DefWindowProcA(window, message, wparam, lparam);
}

const char* window_class(void) {
    static bool registered = false;
    if (!registered) {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = logging_proc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "dllpeek-requester-test";
        registered = RegisterClassA(&wc) != 0;
    }
    return "dllpeek-requester-test";
}

enum WindowKind { VISIBLE, HIDDEN, DISABLED };

HWND make_window(const char* title, WindowKind kind) {
    HWND window = CreateWindowExA(0, window_class(), title, WS_OVERLAPPEDWINDOW, 10, 10, 200, 100,
                                  nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!window) return nullptr;
    if (kind == DISABLED) EnableWindow(window, FALSE);
    if (kind != HIDDEN) ShowWindow(window, SW_SHOWNOACTIVATE);
    return window;
}

// The records on lock_list, head first.
std::vector<LockRecord> lock_records(void) {
    std::vector<LockRecord> records;
    for (ObjectNode* node = lock_list; node; node = node->next)
        records.push_back(*(LockRecord*)(node + 1));
    return records;
}

std::vector<HWND> locked_by(DWORD thread) {
    std::vector<HWND> windows;
    for (const LockRecord& r : lock_records())
        if (r.thread_id == thread) windows.push_back(r.window);
    return windows;
}

std::vector<HWND> logged(bool enabled) {
    std::vector<HWND> windows;
    for (const auto& entry : enable_log)
        if (entry.second == enabled) windows.push_back(entry.first);
    return windows;
}

// A thread of the same process with one visible, enabled window of its own;
// on request it takes and gives back the window lock itself.
class OtherThread {
  public:
    OtherThread() {
        ready_ = CreateEventA(nullptr, FALSE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, run, this, 0, &id_);
        ok_ = thread_ && WaitForSingleObject(ready_, 10000) == WAIT_OBJECT_0 && window_;
    }
    ~OtherThread() {
        if (thread_) {
            PostThreadMessageA(id_, WM_QUIT, 0, 0);
            WaitForSingleObject(thread_, 10000);
            CloseHandle(thread_);
        }
        CloseHandle(ready_);
    }
    bool ok() const { return ok_; }
    HWND window() const { return window_; }
    DWORD id() const { return id_; }
    bool lock() { return ask(WM_APP + 1); }
    bool unlock() { return ask(WM_APP + 2); }

  private:
    bool ask(UINT what) {
        return PostThreadMessageA(id_, what, 0, 0) &&
               WaitForSingleObject(ready_, 10000) == WAIT_OBJECT_0;
    }
    static DWORD WINAPI run(void* arg) {
        OtherThread* self = (OtherThread*)arg;
        MSG msg;
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE); // the thread's queue exists from here
        self->window_ = CreateWindowExA(0, "STATIC", "dllpeek other thread",
                                        WS_OVERLAPPEDWINDOW | WS_VISIBLE, 300, 10, 200, 100,
                                        nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
        SetEvent(self->ready_);
        while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
            if (!msg.hwnd && msg.message == WM_APP + 1) {
                windows_lock();
                SetEvent(self->ready_);
            } else if (!msg.hwnd && msg.message == WM_APP + 2) {
                windows_unlock();
                SetEvent(self->ready_);
            } else {
                DispatchMessageA(&msg);
            }
        }
        DestroyWindow(self->window_);
        return 0;
    }
    HANDLE ready_ = nullptr;
    HANDLE thread_ = nullptr;
    DWORD id_ = 0;
    HWND window_ = nullptr;
    bool ok_ = false;
};

// ---------------------------------------------------------------------------
// Answering modal windows from a helper thread

// A dialog or message box of this process with exactly this title.
HWND find_own_dialog(const std::string& title) {
    return window_of(GetCurrentProcessId(), DIALOG_CLASS, title.c_str());
}

// Cancels every dialog window of this process: the way out when an answer
// went wrong, so that the thread in the modal loop returns and the test
// fails instead of hanging.
void close_own_dialogs(void) {
    for (int round = 0; round < 50; round++) {
        std::vector<HWND> dialogs = windows_of(GetCurrentProcessId(), DIALOG_CLASS, nullptr);
        if (dialogs.empty()) return;
        for (HWND dialog : dialogs) dialog_press(dialog, IDCANCEL);
        Sleep(100);
    }
}

std::string control_text(HWND dialog, int id) {
    char text[512] = "";
    HWND control = GetDlgItem(dialog, id);
    if (control) GetWindowTextA(control, text, sizeof text);
    return text;
}

enum : int {
    ID_FILE_TYPE = 0x470, // the dialog's file type list
    ID_READ_ONLY = 0x410, // the dialog's read-only box
    ID_BOX_TEXT = 0xFFFF, // the message box's text
};

// What the helper does with the window it waits for, and what it saw.
struct Answer {
    std::string title;
    std::string file; // typed into the file name box before OK; empty: nothing typed
    WPARAM button = IDOK;
    int choose_type = -1;           // a file type to select first, 0-based
    std::function<void(HWND)> look; // runs on the helper once the window is up
    bool seen = false;              // the window appeared
    bool closed = false;            // and went away after the answer
};

// Runs an Answer on its own thread. Every wait is bounded: a window that never
// appears, or does not close, ends in close_own_dialogs.
class Helper {
  public:
    explicit Helper(Answer& answer) : answer_(answer) {
        stop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, run, this, 0, nullptr);
    }
    // Called once the requester has returned; true when the helper ended in time.
    bool finish() {
        SetEvent(stop_);
        bool ended = thread_ && WaitForSingleObject(thread_, 30000) == WAIT_OBJECT_0;
        return ended;
    }
    ~Helper() {
        finish();
        if (thread_) CloseHandle(thread_);
        CloseHandle(stop_);
    }

  private:
    static DWORD WINAPI run(void* arg) {
        Helper* self = (Helper*)arg;
        Answer& a = self->answer_;
        HWND window = nullptr;
        for (int i = 0; i < 500 && !window; i++) { // 10 s
            if (WaitForSingleObject(self->stop_, 20) == WAIT_OBJECT_0) return 0;
            window = find_own_dialog(a.title);
        }
        if (!window) {
            close_own_dialogs();
            return 0;
        }
        a.seen = true;
        Sleep(50); // let the dialog finish its start-up before it is answered
        if (a.look) a.look(window);
        DWORD_PTR ignored;
        if (a.choose_type >= 0) {
            HWND types = GetDlgItem(window, ID_FILE_TYPE);
            SendMessageTimeoutA(types, CB_SETCURSEL, (WPARAM)a.choose_type, 0, SMTO_NORMAL, 5000,
                                &ignored);
            // What the list itself tells its dialog when the user picks an entry.
            for (WORD code : {CBN_SELENDOK, CBN_SELCHANGE})
                SendMessageTimeoutA(window, WM_COMMAND, MAKEWPARAM(ID_FILE_TYPE, code),
                                    (LPARAM)types, SMTO_NORMAL, 5000, &ignored);
        }
        if (!a.file.empty()) dialog_type_file_name(window, a.file);
        dialog_press(window, a.button);
        for (int i = 0; i < 250 && IsWindow(window); i++) Sleep(20);
        a.closed = !IsWindow(window);
        if (!a.closed) close_own_dialogs();
        return 0;
    }
    Answer& answer_;
    HANDLE stop_ = nullptr;
    HANDLE thread_ = nullptr;
};

// Busy blocks of the main heap: the requester's copies must all be gone again.
int main_heap_blocks(void) {
    return (int)heap_blocks(main_heap);
}

// Each test starts with an empty lock list and no test windows; the windows
// it makes die with it.
class RequesterTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        lock_list = nullptr;
        enable_log.clear();
    }
    void TearDown() override {
        for (HWND w : windows_) DestroyWindow(w);
        RuntimeTest::TearDown();
        // The records lived in the object heap, which is gone now.
        lock_list = nullptr;
    }
    HWND window(const char* title, WindowKind kind) {
        HWND w = make_window(title, kind);
        if (w) windows_.push_back(w);
        return w;
    }
    std::vector<HWND> windows_;
};

// ---------------------------------------------------------------------------
// The window lock

TEST_F(RequesterTest, LockTakesOnlyTheThreadsVisibleEnabledWindows) {
    HWND a = window("lock a", VISIBLE);
    HWND b = window("lock b", VISIBLE);
    HWND hidden = window("lock hidden", HIDDEN);
    HWND disabled = window("lock disabled", DISABLED);
    OtherThread other;
    ASSERT_TRUE(a && b && hidden && disabled && other.ok());
    enable_log.clear();

    windows_lock();
    EXPECT_FALSE(IsWindowEnabled(a));
    EXPECT_FALSE(IsWindowEnabled(b));
    EXPECT_TRUE(IsWindowEnabled(hidden));
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_FALSE(IsWindowEnabled(disabled));
    EXPECT_TRUE(IsWindowEnabled(other.window()));
    std::vector<HWND> locked = locked_by(GetCurrentThreadId());
    std::sort(locked.begin(), locked.end());
    std::vector<HWND> want = {a, b};
    std::sort(want.begin(), want.end());
    EXPECT_EQ(locked, want);
    EXPECT_EQ(lock_records().size(), 2u); // and none of the other thread's window

    windows_unlock();
    EXPECT_TRUE(IsWindowEnabled(a));
    EXPECT_TRUE(IsWindowEnabled(b));
    EXPECT_TRUE(IsWindowEnabled(hidden));
    EXPECT_FALSE(IsWindowVisible(hidden));
    EXPECT_FALSE(IsWindowEnabled(disabled));
    EXPECT_TRUE(IsWindowEnabled(other.window()));
    EXPECT_EQ(lock_list, nullptr);
    // Only the two locked windows ever heard of it.
    for (const auto& entry : enable_log) EXPECT_TRUE(entry.first == a || entry.first == b);
}

TEST_F(RequesterTest, UnlockEnablesLastDisabledFirst) {
    HWND w[4];
    for (HWND& one : w) ASSERT_NE(one = window("order", VISIBLE), nullptr);
    enable_log.clear();
    windows_lock();
    std::vector<HWND> disabled = logged(false);
    ASSERT_EQ(disabled.size(), 4u);
    EXPECT_EQ(locked_by(GetCurrentThreadId()),
              std::vector<HWND>(disabled.rbegin(), disabled.rend())); // newest record first
    windows_unlock();
    std::vector<HWND> enabled = logged(true);
    EXPECT_EQ(enabled, std::vector<HWND>(disabled.rbegin(), disabled.rend()));
}

TEST_F(RequesterTest, NestedLocksEndAtTheInnerUnlock) {
    HWND outer = window("outer", VISIBLE);
    HWND disabled = window("still disabled", DISABLED);
    ASSERT_TRUE(outer && disabled);
    windows_lock();
    HWND inner = window("inner", VISIBLE); // shown while the first lock holds
    ASSERT_NE(inner, nullptr);
    windows_lock();
    EXPECT_FALSE(IsWindowEnabled(outer));
    EXPECT_FALSE(IsWindowEnabled(inner));
    EXPECT_EQ(lock_records().size(), 2u); // the outer window is not taken twice

    windows_unlock();
    EXPECT_TRUE(IsWindowEnabled(outer));
    EXPECT_TRUE(IsWindowEnabled(inner));
    EXPECT_FALSE(IsWindowEnabled(disabled));
    EXPECT_EQ(lock_list, nullptr);

    enable_log.clear();
    windows_unlock(); // the outer unlock finds nothing left to do
    EXPECT_TRUE(enable_log.empty());
    EXPECT_TRUE(IsWindowEnabled(outer));
    EXPECT_FALSE(IsWindowEnabled(disabled));
}

TEST_F(RequesterTest, AnotherThreadsRecordsStayItsOwn) {
    HWND mine = window("mine", VISIBLE);
    OtherThread other;
    ASSERT_TRUE(mine && other.ok());
    ASSERT_TRUE(other.lock());
    EXPECT_FALSE(IsWindowEnabled(other.window()));
    EXPECT_TRUE(IsWindowEnabled(mine));
    EXPECT_EQ(locked_by(other.id()), std::vector<HWND>{other.window()});

    windows_lock();
    windows_unlock();
    EXPECT_TRUE(IsWindowEnabled(mine));
    EXPECT_FALSE(IsWindowEnabled(other.window()));
    EXPECT_EQ(locked_by(other.id()), std::vector<HWND>{other.window()});
    EXPECT_EQ(lock_records().size(), 1u);

    ASSERT_TRUE(other.unlock());
    EXPECT_TRUE(IsWindowEnabled(other.window()));
    EXPECT_EQ(lock_list, nullptr);
}

TEST_F(RequesterTest, LockWithoutWindowsRecordsNothing) {
    HWND hidden = window("only hidden", HIDDEN);
    ASSERT_NE(hidden, nullptr);
    windows_lock();
    EXPECT_EQ(lock_list, nullptr);
    windows_unlock();
    EXPECT_TRUE(IsWindowEnabled(hidden));
    EXPECT_TRUE(enable_log.empty());
}

TEST_F(RequesterTest, LockWithoutRecordsLeavesWindowsEnabled) {
    HWND a = window("no record", VISIBLE);
    ASSERT_NE(a, nullptr);
    object_heap_destroy(); // node_alloc has nowhere to take a record from
    windows_lock();
    EXPECT_EQ(lock_list, nullptr);
    EXPECT_TRUE(IsWindowEnabled(a));
    windows_unlock();
    EXPECT_TRUE(IsWindowEnabled(a));
}

// ---------------------------------------------------------------------------
// The message box

struct WindowStates {
    std::vector<HWND> windows;
    std::vector<bool> enabled;
    void take() {
        enabled.clear();
        for (HWND w : windows) enabled.push_back(IsWindowEnabled(w) != 0);
    }
};

bool button_shown(HWND box, int id) {
    HWND button = GetDlgItem(box, id);
    return button && IsWindowVisible(button);
}

TEST_F(RequesterTest, TheDialoguesErrorBox) {
    HWND front = window("front", VISIBLE);
    HWND back = window("back", VISIBLE);
    HWND disabled = window("disabled", DISABLED);
    OtherThread other;
    ASSERT_TRUE(front && back && disabled && other.ok());
    SetForegroundWindow(front);
    ASSERT_EQ(owner_window(), front);

    WindowStates during;
    during.windows = {front, back, disabled, other.window()};
    std::string text, caption;
    HWND owner = nullptr;
    bool ok_shown = false, others_shown = true;
    Answer answer;
    answer.title = "Error";
    answer.look = [&](HWND box) {
        during.take();
        text = control_text(box, ID_BOX_TEXT);
        char title[64] = "";
        GetWindowTextA(box, title, sizeof title);
        caption = title;
        owner = GetWindow(box, GW_OWNER);
        ok_shown = button_shown(box, IDOK);
        others_shown = button_shown(box, IDCANCEL) || button_shown(box, IDYES) ||
                       button_shown(box, IDNO) || button_shown(box, IDRETRY);
    };
    Helper helper(answer);
    int32_t result = msg_box_ok("Error", "File does not exist");
    ASSERT_TRUE(helper.finish());
    ASSERT_TRUE(answer.seen);
    EXPECT_TRUE(answer.closed);

    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(text, "File does not exist");
    EXPECT_TRUE(ok_shown);
    EXPECT_FALSE(others_shown); // MB_OK: one button
    EXPECT_EQ(owner, front);    // chosen after the lock, disabled as it was
    EXPECT_EQ(during.enabled, (std::vector<bool>{false, false, false, true}));

    EXPECT_TRUE(IsWindowEnabled(front));
    EXPECT_TRUE(IsWindowEnabled(back));
    EXPECT_FALSE(IsWindowEnabled(disabled));
    EXPECT_TRUE(IsWindowEnabled(other.window()));
    EXPECT_TRUE(locked_by(GetCurrentThreadId()).empty());
}

TEST_F(RequesterTest, MessageBoxFlagsAndNoWindows) {
    // No window of the test thread at all: nothing is locked, the box still shows.
    std::string text;
    bool yes = false, no = false, ok = true;
    Answer answer;
    answer.title = "Question";
    answer.button = IDNO;
    answer.look = [&](HWND box) {
        text = control_text(box, ID_BOX_TEXT);
        yes = button_shown(box, IDYES);
        no = button_shown(box, IDNO);
        ok = button_shown(box, IDOK);
    };
    Helper helper(answer);
    int32_t result = msg_box("Question", "Go on?", MB_YESNO | MB_ICONQUESTION);
    ASSERT_TRUE(helper.finish());
    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(result, IDNO);
    EXPECT_EQ(text, "Go on?");
    EXPECT_TRUE(yes && no);
    EXPECT_FALSE(ok);
    EXPECT_EQ(lock_list, nullptr);
}

// The foreground window of another process, for the length of one test.
class ForeignWindow {
  public:
    ForeignWindow() {
        std::string exe = windows_path(FOREIGN_WINDOW_EXE);
        std::string command = "\"" + exe + "\" dllpeek foreign window";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        if (!CreateProcessA(exe.c_str(), &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                            &startup, &process_))
            return;
        for (int i = 0; i < 500 && !window_; i++) { // 10 s
            Sleep(20);
            HWND front = GetForegroundWindow();
            DWORD owner = 0;
            GetWindowThreadProcessId(front, &owner);
            if (front && owner == process_.dwProcessId) window_ = front;
        }
    }
    ~ForeignWindow() {
        if (!process_.hProcess) return;
        if (window_) PostMessageA(window_, WM_CLOSE, 0, 0);
        if (WaitForSingleObject(process_.hProcess, 10000) != WAIT_OBJECT_0)
            TerminateProcess(process_.hProcess, 1);
        CloseHandle(process_.hThread);
        CloseHandle(process_.hProcess);
    }
    HWND window() const { return window_; }

  private:
    PROCESS_INFORMATION process_ = {};
    HWND window_ = nullptr;
};

TEST_F(RequesterTest, ForeignForegroundWindowOwnsNothing) {
    HWND mine = window("mine", VISIBLE);
    ASSERT_NE(mine, nullptr);
    ForeignWindow foreign;
    ASSERT_NE(foreign.window(), nullptr);
    EXPECT_EQ(owner_window(), nullptr);

    HWND owner = mine;
    bool mine_enabled = true, foreign_enabled = false;
    Answer answer;
    answer.title = "Foreign";
    answer.look = [&](HWND box) {
        owner = GetWindow(box, GW_OWNER);
        mine_enabled = IsWindowEnabled(mine) != 0;
        foreign_enabled = IsWindowEnabled(foreign.window()) != 0;
    };
    Helper helper(answer);
    int32_t result = msg_box_ok("Foreign", "Shown without an owner");
    ASSERT_TRUE(helper.finish());
    ASSERT_TRUE(answer.seen);
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(owner, nullptr);
    EXPECT_FALSE(mine_enabled); // still locked, owner or not
    EXPECT_TRUE(foreign_enabled);
    EXPECT_TRUE(IsWindowEnabled(mine));
}

// ---------------------------------------------------------------------------
// The window DLLs, loaded on first use

// Puts the system's DLLs back for the tests that follow, however a test ends.
struct SystemWindowDlls {
    ~SystemWindowDlls() { req_testing_load_from(nullptr, nullptr, nullptr); }
};

// A DLL of the requester's that cannot be loaded makes each request give its
// failure result without showing anything: no box, no dialog, nothing
// locked. Without comdlg32 only the file dialogs fail; the window lock and
// the owner still work. A box or dialog shown by mistake would stay up
// until the test's guard ends it.
TEST_F(RequesterTest, ADllThatCannotBeLoadedFailsItsRequests) {
    struct MissingCase {
        const char* what;
        const char* user32;
        const char* comctl32;
        const char* comdlg32;
        bool windows; // the window calls are still there
    };
    const MissingCase cases[] = {
        {"no user32", "dllpeek_absent_user32.dll", nullptr, nullptr, false},
        {"no comctl32", nullptr, "dllpeek_absent_comctl32.dll", nullptr, false},
        {"no comdlg32", nullptr, nullptr, "dllpeek_absent_comdlg32.dll", true},
    };
    SystemWindowDlls restore;
    HWND mine = window("requester without its DLLs", VISIBLE);
    ASSERT_NE(mine, nullptr);
    int blocks = main_heap_blocks();
    for (const MissingCase& c : cases) {
        SCOPED_TRACE(c.what);
        req_testing_load_from(c.user32, c.comctl32, c.comdlg32);
        for (int round = 0; round < 2; round++) { // a failed load stays failed, and harmless
            windows_lock();
            EXPECT_EQ(IsWindowEnabled(mine) == FALSE, c.windows);
            EXPECT_EQ(lock_records().size(), c.windows ? 1u : 0u);
            windows_unlock();
            EXPECT_TRUE(IsWindowEnabled(mine));
            if (!c.windows) {
                EXPECT_EQ(owner_window(), nullptr);
                EXPECT_EQ(msg_box_ok("Error", "never shown"), 0);
            }
            char* start = work_cursor;
            EXPECT_STREQ(req_open_file("never shown", "x.dll", "DLL Files|*.dll", 0), "");
            EXPECT_EQ(work_cursor, start);
            EXPECT_STREQ(req_save_file("never shown", nullptr, "Text|*.txt", 0), "");
            EXPECT_EQ(work_cursor, start);
            EXPECT_EQ(req_selected_pattern(), -1);
            EXPECT_STREQ(req_next_file(), "");
            EXPECT_EQ(main_heap_blocks(), blocks); // the request's copies are freed
        }
    }
}

// ---------------------------------------------------------------------------
// The dialog record

struct RecordCase {
    const char* what;
    const char* title;
    const char* default_file;
    const char* pattern;
    int32_t position;
    uint32_t flags;
    std::string filter;
    const char* initial_dir; // null: none given
    const char* initial_name;
    DWORD filter_index;
    DWORD dialog_flags;
};

TEST_F(RequesterTest, DialogRecord) {
    const RecordCase cases[] = {
        {"the dialogue's call", "Choose a DLL", "*.dll", "DLL Files|*.dll", 0, 0,
         std::string("DLL Files\0*.dll\0\0", 17), "", "*.dll", 1, 0x8080C},
        {"null pattern and default file", nullptr, nullptr, nullptr, 0, 0, std::string("\0\0", 2),
         nullptr, "", 1, 0x8080C},
        {"multi-selection", "t", "C:\\x\\", "A|*.a|B|*.b|C|*.c", 2, REQ_MULTI_SELECT,
         std::string("A\0*.a\0B\0*.b\0C\0*.c\0\0", 19), "C:\\x", "", 3, 0x80A0C},
        {"other flag bits are ignored", "t", "C:\\y.txt", "", 1, 0xFFFFFFFE, std::string("\0\0", 2),
         "C:", "y.txt", 2, 0x8080C},
        {"leading backslash only", "t", "\\y.txt", "", 0, 0, std::string("\0\0", 2), "", "\\y.txt",
         1, 0x8080C},
        {"top position does not overflow", "t", "a", "", INT32_MAX, 0, std::string("\0\0", 2), "",
         "a", 0x80000000u, 0x8080C},
    };
    HWND owner = window("owner", VISIBLE);
    for (const RecordCase& c : cases) {
        SCOPED_TRACE(c.what);
        int blocks = main_heap_blocks();
        ReqDialog dialog;
        ASSERT_TRUE(req_dialog_prepare(&dialog, c.title, c.default_file, c.pattern, c.position,
                                       c.flags, owner));
        EXPECT_EQ(main_heap_blocks(), blocks + (c.default_file ? 2 : 1));
        OPENFILENAMEA r = dialog.record;
        // The classic record size: 76 bytes on i686, 136 on x86-64.
        EXPECT_EQ(r.lStructSize, sizeof(void*) == 8 ? 136u : 76u);
        EXPECT_EQ(r.hwndOwner, owner);
        EXPECT_EQ(std::string(r.lpstrFilter, c.filter.size()), c.filter);
        EXPECT_EQ(r.nFilterIndex, c.filter_index);
        ASSERT_NE(r.lpstrFile, nullptr);
        EXPECT_STREQ(r.lpstrFile, c.initial_name);
        EXPECT_EQ(r.nMaxFile, 10000u);
        if (c.initial_dir) {
            ASSERT_NE(r.lpstrInitialDir, nullptr);
            EXPECT_STREQ(r.lpstrInitialDir, c.initial_dir);
        } else {
            EXPECT_EQ(r.lpstrInitialDir, nullptr);
        }
        EXPECT_EQ(r.lpstrTitle, c.title);
        EXPECT_EQ(r.Flags, c.dialog_flags);
        // Every other member is zero: no custom filter, file title, default
        // extension, hook or template.
        r.lStructSize = 0;
        r.hwndOwner = nullptr;
        r.lpstrFilter = r.lpstrFile = nullptr;
        r.lpstrInitialDir = r.lpstrTitle = nullptr;
        r.nFilterIndex = r.nMaxFile = r.Flags = 0;
        OPENFILENAMEA zero;
        memset(&zero, 0, sizeof zero);
        EXPECT_EQ(memcmp(&r, &zero, sizeof r), 0);
        // The name buffer is all zeros behind the initial name.
        const char* name = dialog.record.lpstrFile;
        size_t len = strlen(name);
        EXPECT_EQ(std::count(name + len, name + 10000, '\0'), (long)(10000 - len));
        req_dialog_free(&dialog);
        EXPECT_EQ(main_heap_blocks(), blocks);
    }
}

TEST_F(RequesterTest, OverlongDefaultNameIsRefusedWithoutDialog) {
    for (const std::string dir : {"", "C:\\d\\"}) {
        SCOPED_TRACE(dir);
        int blocks = main_heap_blocks();
        ReqDialog dialog;
        // The longest name that fits, its NUL on the buffer's last byte.
        std::string longest = dir + std::string(9999, 'n');
        ASSERT_TRUE(req_dialog_prepare(&dialog, "t", longest.c_str(), "A|*.a", 0, 0, nullptr));
        EXPECT_EQ(strlen(dialog.record.lpstrFile), 9999u);
        req_dialog_free(&dialog);

        std::string default_file = dir + std::string(10000, 'n');
        EXPECT_FALSE(
            req_dialog_prepare(&dialog, "t", default_file.c_str(), "A|*.a", 0, 0, nullptr));
        EXPECT_EQ(main_heap_blocks(), blocks);

        Answer answer;
        answer.title = "overlong name";
        answer.button = IDCANCEL;
        Helper helper(answer);
        char* start = work_cursor;
        char* result = req_open_file("overlong name", default_file.c_str(), "A|*.a", 0);
        ASSERT_TRUE(helper.finish());
        EXPECT_FALSE(answer.seen);
        EXPECT_EQ(result, start);
        EXPECT_STREQ(result, "");
        EXPECT_EQ(work_cursor, start);
        EXPECT_EQ(req_selected_pattern(), -1);
        EXPECT_EQ(main_heap_blocks(), blocks);
    }
}

// ---------------------------------------------------------------------------
// The file dialogs

void touch(const std::string& path) {
    HANDLE file = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file != INVALID_HANDLE_VALUE) CloseHandle(file);
}

std::string current_directory(void) {
    char dir[MAX_PATH] = "";
    GetCurrentDirectoryA(sizeof dir, dir);
    return dir;
}

class FileRequesterTest : public RequesterTest {
  protected:
    void SetUp() override {
        RequesterTest::SetUp();
        for (const char* name : {"a.txt", "b.txt", "c.txt", "x.dll"}) touch(folder_.path(name));
    }
    TempFolder folder_;
};

TEST_F(FileRequesterTest, TheDialoguesCall) {
    HWND front = window("front", VISIBLE);
    HWND back = window("back", VISIBLE); // not the owner: only the lock disables it
    ASSERT_TRUE(front && back);
    SetForegroundWindow(front);
    std::string cwd = current_directory();
    int blocks = main_heap_blocks();

    bool front_enabled = true, back_enabled = true, read_only_shown = true;
    HWND owner = nullptr;
    std::string ok_text, initial_name;
    std::vector<std::string> types;
    Answer answer;
    answer.title = "Choose a DLL";
    answer.file = folder_.path("x.dll");
    answer.look = [&](HWND dialog) {
        front_enabled = IsWindowEnabled(front) != 0;
        back_enabled = IsWindowEnabled(back) != 0;
        owner = GetWindow(dialog, GW_OWNER);
        ok_text = control_text(dialog, IDOK);
        initial_name = control_text(dialog, DIALOG_FILE_NAME_BOX);
        read_only_shown = button_shown(dialog, ID_READ_ONLY);
        HWND list = GetDlgItem(dialog, ID_FILE_TYPE);
        LRESULT count = SendMessageA(list, CB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < count; i++) {
            char text[128] = "";
            SendMessageA(list, CB_GETLBTEXT, (WPARAM)i, (LPARAM)text);
            types.push_back(text);
        }
    };
    Helper helper(answer);
    char* start = work_cursor;
    // The tool's own texts: DLL files first and chosen, Node add-ons (DLLs
    // too) and any file after them.
    char* result = req_open_file(texts_get(TEXT_CHOOSE_TITLE), texts_get(TEXT_CHOOSE_DEFAULT),
                                 texts_get(TEXT_CHOOSE_FILTER), 0);
    ASSERT_TRUE(helper.finish());
    ASSERT_TRUE(answer.seen);

    EXPECT_EQ(result, start);
    EXPECT_EQ(std::string(result), folder_.path("x.dll"));
    EXPECT_EQ(work_cursor, start + strlen(result));
    EXPECT_EQ(req_selected_pattern(), 0);
    EXPECT_STREQ(req_next_file(), "");
    EXPECT_EQ(types, (std::vector<std::string>{"DLL Files", "Node add-ons", "All files"}));
    EXPECT_EQ(initial_name, "*.dll");
    EXPECT_EQ(ok_text, "&Open");
    EXPECT_FALSE(read_only_shown);
    EXPECT_EQ(owner, front);
    EXPECT_FALSE(front_enabled);
    EXPECT_FALSE(back_enabled);
    EXPECT_TRUE(IsWindowEnabled(front));
    EXPECT_TRUE(IsWindowEnabled(back));
    EXPECT_EQ(lock_list, nullptr);
    EXPECT_EQ(current_directory(), cwd);
    EXPECT_EQ(main_heap_blocks(), blocks);
}

TEST_F(FileRequesterTest, InitialDirectoryAndChosenType) {
    struct Case {
        int32_t position;
        int choose; // -1: the user keeps the preselected type
        int preselected;
        int32_t want;
    };
    const Case cases[] = {{2, -1, 2, 2}, {2, 0, 2, 0}, {0, 1, 0, 1}};
    std::string cwd = current_directory();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.position * 10 + c.choose);
        int preselected = -1;
        Answer answer;
        answer.title = "Pick a type";
        answer.file = "b.txt"; // relative: lands in the initial directory
        answer.choose_type = c.choose;
        answer.look = [&](HWND dialog) {
            preselected = (int)SendMessageA(GetDlgItem(dialog, ID_FILE_TYPE), CB_GETCURSEL, 0, 0);
        };
        Helper helper(answer);
        std::string default_file = folder_.path("*.txt");
        char* result = req_open_file("Pick a type", default_file.c_str(),
                                     "Text|*.txt|All|*.*|Data|*.dat", c.position);
        ASSERT_TRUE(helper.finish());
        ASSERT_TRUE(answer.seen);
        EXPECT_EQ(std::string(result), folder_.path("b.txt"));
        EXPECT_EQ(preselected, c.preselected);
        EXPECT_EQ(req_selected_pattern(), c.want);
        EXPECT_EQ(current_directory(), cwd); // the dialog left it alone
    }
}

// A new request drops the names still pending from a multi-selection, both
// when it is cancelled and when it chooses one file whose path covers the
// place where the old names lay.
TEST_F(FileRequesterTest, NewRequestDropsPendingNames) {
    const std::string long_name = "a-file-with-a-much-longer-name.txt";
    touch(folder_.path(long_name));
    for (bool cancelled : {true, false}) {
        SCOPED_TRACE(cancelled ? "cancelled" : "one file");
        Answer several;
        several.title = "Several";
        several.file = "\"a.txt\" \"b.txt\" \"c.txt\"";
        Helper helper1(several);
        std::string default_file = folder_.dir + "\\";
        char* start = work_cursor;
        std::string a =
            req_open_files("Several", default_file.c_str(), "Text|*.txt", 0, REQ_MULTI_SELECT);
        ASSERT_TRUE(helper1.finish());
        ASSERT_EQ(a, folder_.path("a.txt"));
        work_cursor = start;

        int blocks = main_heap_blocks();
        Answer next;
        next.title = "Next request";
        next.button = cancelled ? IDCANCEL : IDOK;
        next.file = cancelled ? "" : long_name;
        Helper helper2(next);
        char* result = req_open_file("Next request", default_file.c_str(), "Text|*.txt", 0);
        ASSERT_TRUE(helper2.finish());
        ASSERT_TRUE(next.seen);
        EXPECT_EQ(result, start);
        if (cancelled) {
            EXPECT_STREQ(result, "");
            EXPECT_EQ(work_cursor, start);
            EXPECT_EQ(req_selected_pattern(), -1);
        } else {
            EXPECT_EQ(std::string(result), folder_.path(long_name));
            EXPECT_EQ(req_selected_pattern(), 0);
        }
        work_cursor = start;
        EXPECT_STREQ(req_next_file(), ""); // b and c are gone
        EXPECT_EQ(main_heap_blocks(), blocks);
        EXPECT_EQ(lock_list, nullptr);
    }
}

TEST_F(FileRequesterTest, SaveDialog) {
    for (int32_t save : {1, 7}) {
        SCOPED_TRACE(save);
        std::string ok_text;
        Answer answer;
        answer.title = "Save it";
        answer.file = "new.txt";
        answer.look = [&](HWND dialog) { ok_text = control_text(dialog, IDOK); };
        Helper helper(answer);
        std::string default_file = folder_.dir + "\\";
        std::string result =
            save == 1 ? req_save_file("Save it", default_file.c_str(), "Text|*.txt", 0)
                      : req_file("Save it", default_file.c_str(), "Text|*.txt", 0, save, 0);
        ASSERT_TRUE(helper.finish());
        ASSERT_TRUE(answer.seen);
        EXPECT_EQ(result, folder_.path("new.txt"));
        EXPECT_EQ(ok_text, "&Save");
        work_cursor -= result.size();
    }
}

// A folder inside `base` whose path has exactly `len` characters.
std::string folder_of_length(const std::string& base, size_t len) {
    std::string dir = base;
    while (dir.size() + 1 < len) {
        size_t part = std::min<size_t>(100, len - dir.size() - 1);
        if (len - dir.size() - 1 - part == 1) part--; // never leave a one-byte gap
        dir += "\\" + std::string(part, 'd');
        CreateDirectoryA(dir.c_str(), nullptr);
    }
    return dir;
}

enum : size_t {
    IN_TEST_FOLDER = 0, // the test's own folder
    IN_DRIVE_ROOT = 1,  // C:\, whose path already ends in a backslash
};

// A multi-selection: the folder of the default file, the names typed into
// the dialog (one bare, several quoted), and what req_open_files and
// req_next_file give back.
struct MultiSelectionCase {
    const char* what;
    size_t folder; // IN_TEST_FOLDER, IN_DRIVE_ROOT, or the length of a deeper folder
    std::vector<std::string> names;
    const char* pattern;
    int32_t position;
    bool listed; // every name comes back as a path; false: none does
};

TEST_F(FileRequesterTest, MultiSelection) {
    const MultiSelectionCase cases[] = {
        {"three names", IN_TEST_FOLDER, {"a.txt", "b.txt", "c.txt"}, "Text|*.txt", 0, true},
        {"one name", IN_TEST_FOLDER, {"a.txt"}, "Text|*.txt", 0, true},
        {"drive root", IN_DRIVE_ROOT, {"a.txt", "b.txt"}, "Text|*.txt", 0, true},
        {"folder of 254 gets its backslash",
         254,
         {"a.txt", "b.txt"},
         "Text|*.dat|Text|*.txt",
         1,
         true},
        {"folder of 255 has no room", 255, {"a.txt", "b.txt"}, "Text|*.dat|Text|*.txt", 1, false},
    };
    HWND front = window("front", VISIBLE);
    ASSERT_NE(front, nullptr);
    for (const MultiSelectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::string folder = c.folder == IN_TEST_FOLDER  ? folder_.dir
                             : c.folder == IN_DRIVE_ROOT ? "C:"
                                                         : folder_of_length(folder_.dir, c.folder);
        if (c.folder > IN_DRIVE_ROOT) {
            ASSERT_EQ(folder.size(), c.folder);
            ASSERT_NE(GetFileAttributesA(folder.c_str()), INVALID_FILE_ATTRIBUTES);
        }
        std::vector<std::string> names = c.names, paths;
        std::string typed;
        for (std::string& name : names) {
            // Names of our own in the shared root, where other runs may look too.
            if (c.folder == IN_DRIVE_ROOT)
                name = "dllpeek-" + std::to_string(GetCurrentProcessId()) + "-" + name;
            touch(folder + "\\" + name);
            paths.push_back(folder + "\\" + name);
            typed += names.size() == 1 ? name : (typed.empty() ? "" : " ") + ("\"" + name + "\"");
        }

        Answer answer;
        answer.title = "Several";
        answer.file = typed;
        Helper helper(answer);
        std::string default_file = folder + "\\*.txt";
        char* start = work_cursor;
        char* first = req_open_files("Several", default_file.c_str(), c.pattern, c.position,
                                     REQ_MULTI_SELECT);
        bool finished = helper.finish();
        std::vector<std::string> got;
        if (*first) got.push_back(first);
        EXPECT_EQ(first, start);
        EXPECT_EQ(work_cursor, first + strlen(first));
        EXPECT_EQ(req_selected_pattern(), c.position); // the dialog's answer is kept either way
        // Each further name is a temporary string at the cursor, which stands
        // on the NUL of the one before, so the names append to each other.
        for (size_t i = 1; i < names.size() && *first; i++) {
            char* at = work_cursor;
            char* next = req_next_file();
            EXPECT_EQ(next, at);
            EXPECT_EQ(work_cursor, next + strlen(next));
            got.push_back(next);
        }
        work_cursor = start;
        for (int i = 0; i < 2; i++) { // the list has ended, and stays so
            EXPECT_STREQ(req_next_file(), "");
            EXPECT_EQ(work_cursor, start);
        }
        if (c.folder == IN_DRIVE_ROOT)
            for (const std::string& path : paths) DeleteFileA(path.c_str());
        ASSERT_TRUE(finished);
        ASSERT_TRUE(answer.seen);
        EXPECT_EQ(got, c.listed ? paths : std::vector<std::string>());
        EXPECT_TRUE(IsWindowEnabled(front));
    }
}

TEST_F(FileRequesterTest, ResultsAreCutAtTheEndOfTheWorkArea) {
    Answer answer;
    answer.title = "Cut";
    answer.file = "\"a.txt\" \"b.txt\" \"c.txt\"";
    Helper helper(answer);
    std::string default_file = folder_.path("*.txt");
    std::string full_a = folder_.path("a.txt"), full_b = folder_.path("b.txt"),
                full_c = folder_.path("c.txt");
    {
        GuardedWorkArea area(10);
        char* first =
            req_open_files("Cut", default_file.c_str(), "Text|*.txt", 0, REQ_MULTI_SELECT);
        ASSERT_TRUE(helper.finish());
        ASSERT_TRUE(answer.seen);
        EXPECT_EQ(first, area.start());
        EXPECT_EQ(std::string(first), full_a.substr(0, 9));
        EXPECT_EQ(work_cursor, area.start() + 9);
        EXPECT_EQ(area.damage(), "");
    }
    {
        GuardedWorkArea area(6);
        char* second = req_next_file();
        EXPECT_EQ(std::string(second), full_b.substr(0, 5));
        EXPECT_EQ(work_cursor, area.last());
        EXPECT_EQ(area.damage(), "");
    }
    // The cut name was handed out all the same; the list runs on.
    EXPECT_EQ(std::string(req_next_file()), full_c);
}

} // namespace
