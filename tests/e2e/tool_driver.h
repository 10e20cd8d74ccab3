// Drives the shipped tool the way a person would: answers its file dialog,
// reads its console's screen buffer, types keys into it and answers its
// message box. Every wait is bounded; a tool that does not end is killed.
//
// The driver must be built for the GUI subsystem: a program without a
// console of its own can attach to the tool's console, while a console
// program that gave its console up cannot attach to another one under Wine.
#pragma once

#include <windows.h>

#include <string>
#include <vector>

class ToolDriver {
  public:
    ToolDriver();
    ~ToolDriver();

    // Starts the tool with the given command-line tail (UTF-8).
    bool start(const std::string& arguments = "");
    // The exe that start runs instead of the build's tool (a copy elsewhere).
    void set_exe(const std::string& path) { exe_ = path; }
    // The folder the tool starts in; without it, the driver's own.
    void set_folder(const std::string& folder) { folder_ = folder; }
    // Starts it with a console of the driver's own already attached: under
    // Wine a GUI process started by one that has a console shares it, and the
    // tool's AllocConsole then fails (error 5). The console is freed with the
    // driver.
    bool start_sharing_console(const std::string& arguments = "");
    // The process the driver works with: the tool, or its twin once followed.
    DWORD process_id() const { return shown_id_; }
    DWORD tool_id() const { return info_.dwProcessId; }
    // The colour the tool's new console starts with (its fill attribute), for
    // the starts that follow; without it, the prefix's default.
    void set_console_colour(WORD attribute) {
        console_colour_ = attribute;
        has_console_colour_ = true;
    }
    // The size of the tool's new console, its buffer and its window in
    // cells, for the starts that follow; without it, the prefix's default.
    // The window may take every pixel row of the screen (about 1,000
    // rows): the console gets a font of one pixel.
    void set_console_size(COORD buffer, COORD window) {
        console_buffer_ = buffer;
        console_window_ = window;
        has_console_size_ = true;
    }

    // Waits for the tool's open dialog and answers it with a file name in
    // UTF-8 (OK), or cancels it. The dialog's title is returned through `title`.
    bool answer_dialog(const std::string& file_name, std::string* title = nullptr);
    bool cancel_dialog(std::string* title = nullptr);

    // Waits for the tool's message box ("Error"); gives its caption and text
    // and presses OK.
    bool answer_message_box(std::string* caption, std::string* text);
    // Waits for a visible window of the tool with that class and title
    // (either may be null for any); null on a time-out or when the tool ended.
    HWND wait_window(const char* class_name, const char* title);

    // A twin (dllpeek*.exe) that the tool started and that still runs, or 0.
    DWORD child_id();
    // Waits for the process that the tool starts (its twin) and works with it
    // from then on: its dialogs, its message box, its console. wait_exit
    // still waits for the tool itself.
    bool follow_twin();
    // Ends the followed twin as if it ended with `code`.
    void end_twin(UINT code);
    // True when the process holds a console: the driver attaches to it and
    // lets go again. Only while the driver holds none.
    bool has_console(DWORD process_id);

    // Attaches to the console of the tool (or of the followed twin) once it
    // exists. A console of the driver's own (start_sharing_console) is let go
    // first, and the tool's counts only once it is another one.
    bool attach_console();
    // Rows of the screen buffer, trailing blanks cut.
    std::vector<std::string> screen_rows();
    // The same rows with each cell read as the character it holds (UTF-16
    // from the console), in UTF-8.
    std::vector<std::string> screen_rows_utf8();
    // The console's title, in UTF-8.
    std::string title();
    // The buffer's cursor as the console reports it.
    COORD cursor();
    // The buffer's size, window and cursor as the console reports them, and
    // the largest window it allows.
    CONSOLE_SCREEN_BUFFER_INFO screen_info();
    COORD largest_window();
    // The attribute of one cell.
    WORD attribute_at(COORD cell);
    // Waits until some row of the screen holds `text`.
    bool wait_for_text(const std::string& text);
    // Waits until the buffer's cursor stands at `want`. The tool hands its
    // rows to the console first and its cursor in a call of its own, so a
    // screen that shows the text may still have the cursor where it was:
    // a test checks the cursor through this, never by reading it once.
    bool wait_for_cursor(COORD want);
    // Types the characters as key-down and key-up records, capitals and '_'
    // with Shift around them as a real keyboard sends them.
    void type(const std::string& text);
    void press_enter();

    // Waits for the tool to end and gives its exit code; kills it on a time-out.
    bool wait_exit(DWORD* code);
    // How the process the driver works with ended, for a message: its exit
    // code, or that it still runs.
    std::string ending();
    // True while the process the driver works with runs.
    bool running();
    // True while the tool itself runs.
    bool tool_running();

    // What the last failed step was waiting for, for the test's message.
    const std::string& last_error() const { return last_error_; }

    static const DWORD TIMEOUT_MS = 20000;

  private:
    bool close_dialog(const std::string* file_name, std::string* title);
    // The registry settings that give a console titled `name` the window
    // asked; removed with the driver.
    bool set_console_settings(const std::wstring& name);
    bool fail(const std::string& step);
    // The text of the tool's "Error" message box while one is up, else empty.
    std::string error_box_text();
    std::string last_error_;
    void send_key(WORD virtual_key, char character, bool down, DWORD control);

    PROCESS_INFORMATION info_;
    HANDLE shown_; // the tool's process handle, or the followed twin's
    DWORD shown_id_;
    HANDLE twin_;
    HWND shared_console_; // the driver's own console that the tool shared
    std::string exe_;
    std::string folder_;
    HANDLE input_;
    HANDLE output_;
    bool attached_;
    bool own_console_;
    WORD console_colour_;
    bool has_console_colour_;
    COORD console_buffer_;
    COORD console_window_;
    bool has_console_size_;
    std::wstring console_settings_; // the name of the settings made, or empty
};

// UTF-16 of a UTF-8 text, for the W calls, and back.
std::wstring utf16(const std::string& utf8);
std::string utf8(const std::wstring& utf16);

// Rows with the blank rows at the end of the buffer dropped.
std::vector<std::string> used_rows(const std::vector<std::string>& rows);
