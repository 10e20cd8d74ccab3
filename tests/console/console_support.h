// Helpers of the console tests: reading the screen buffer back and feeding
// the input buffer of the console that the module has open.
#pragma once

#include "runtime/console/console.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>

#include <string>
#include <utility>
#include <vector>

using Cell = std::pair<int, int>; // (column, row)

inline Cell cell_of(COORD c) {
    return {c.X, c.Y};
}
inline Cell module_cursor(void) {
    return cell_of(con_state()->screen.dwCursorPosition);
}

// A console for the test process, made as con_open makes one: under load
// Wine's console host now and then dies while it starts, and AllocConsole
// then fails with error 1359; error 5 means a console is there already.
inline bool alloc_console(void) {
    for (uint32_t tries = 0; tries < CON_ALLOCATE_TRIES; tries++) {
        if (AllocConsole()) return true;
        if (GetLastError() == ERROR_ACCESS_DENIED) return false;
    }
    return false;
}

inline HANDLE screen_handle(void) {
    return con_state()->output_handle;
}

// Every look at the console comes after a flush, as it would for any other
// reader: until then the module may hold output the console has not seen.
inline CONSOLE_SCREEN_BUFFER_INFO screen_info(void) {
    con_flush();
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(screen_handle(), &info);
    return info;
}
inline Cell console_cursor(void) {
    return cell_of(screen_info().dwCursorPosition);
}

// `count` characters from (x, y) on, read in pieces so that a large buffer
// needs no single huge request.
inline std::string read_cells(int x, int y, int count) {
    std::string text;
    int width = screen_info().dwSize.X;
    int first = y * width + x;
    for (int done = 0; done < count;) {
        int piece = count - done < 8000 ? count - done : 8000;
        std::string part(piece, '\0');
        int at = first + done;
        DWORD got = 0;
        ReadConsoleOutputCharacterA(screen_handle(), &part[0], piece,
                                    COORD{(SHORT)(at % width), (SHORT)(at / width)}, &got);
        part.resize(got);
        text += part;
        if ((int)got < piece) break;
        done += piece;
    }
    return text;
}
// Where two screens first differ, as "(column, row): got ... want ..."; empty
// when they are equal. Shows a whole buffer's fault without printing it.
inline std::string screen_difference(const std::string& got, const std::string& want, int width) {
    size_t n = got.size() < want.size() ? got.size() : want.size();
    size_t i = 0;
    while (i < n && got[i] == want[i]) i++;
    if (i == n && got.size() == want.size()) return "";
    return "(" + std::to_string(i % width) + ", " + std::to_string(i / width) + "): got \"" +
           got.substr(i, 20) + "\" want \"" + want.substr(i, 20) + "\" (sizes " +
           std::to_string(got.size()) + ", " + std::to_string(want.size()) + ")";
}
inline std::vector<WORD> read_attributes(int x, int y, int count) {
    con_flush();
    std::vector<WORD> attributes(count);
    DWORD got = 0;
    ReadConsoleOutputAttribute(screen_handle(), attributes.data(), count, COORD{(SHORT)x, (SHORT)y},
                               &got);
    attributes.resize(got);
    return attributes;
}
inline std::string read_row(int y) {
    return read_cells(0, y, screen_info().dwSize.X);
}

// Text put into the buffer by the test itself, bypassing the module, which
// then reads the console back as it does after a called function.
inline void put_text(int x, int y, const std::string& text) {
    con_flush();
    DWORD written = 0;
    WriteConsoleOutputCharacterA(screen_handle(), text.data(), (DWORD)text.size(),
                                 COORD{(SHORT)x, (SHORT)y}, &written);
    con_reload();
}

// Distinct bytes, so that a text placed one cell off does not compare equal.
inline std::string pattern_text(int len) {
    std::string text;
    for (int i = 0; i < len; i++) text += (char)('A' + (i * 7) % 26 + (i % 2) * 32);
    return text;
}

// Input records. The control code 3 is never fed: the console takes it as
// Ctrl+C and ends the process (measured under Wine).
inline INPUT_RECORD key_record(char c, WORD scan, BOOL down, WORD repeat = 1) {
    INPUT_RECORD record = {};
    record.EventType = KEY_EVENT;
    record.Event.KeyEvent.bKeyDown = down;
    record.Event.KeyEvent.wRepeatCount = repeat;
    record.Event.KeyEvent.wVirtualScanCode = scan;
    record.Event.KeyEvent.uChar.AsciiChar = c;
    return record;
}
inline INPUT_RECORD other_record(WORD type) {
    INPUT_RECORD record = {};
    record.EventType = type;
    return record;
}
using Keys = std::vector<INPUT_RECORD>;
// A key pressed and released, as a keyboard sends it.
inline Keys press(char c, WORD scan) {
    return {key_record(c, scan, TRUE), key_record(c, scan, FALSE)};
}
inline Keys type_text(const std::string& text) {
    Keys keys;
    for (char c : text)
        for (const INPUT_RECORD& r : press(c, 0x1E)) keys.push_back(r);
    return keys;
}
inline Keys operator+(Keys a, const Keys& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}
inline Keys enter(void) {
    return press('\r', 0x1C);
}
inline Keys backspace(void) {
    return press('\b', 0x0E);
}

inline void feed(const Keys& keys) {
    if (keys.empty()) return;
    DWORD written = 0;
    ASSERT_TRUE(
        WriteConsoleInputA(con_state()->input_handle, keys.data(), (DWORD)keys.size(), &written));
    ASSERT_EQ(written, keys.size());
}
inline DWORD records_waiting(void) {
    DWORD n = 0;
    GetNumberOfConsoleInputEvents(con_state()->input_handle, &n);
    return n;
}

// Ends the whole test process when a test is still running after `ms`: an
// input operation that waits or spins for ever then fails the run at once
// instead of hanging it. (A thread stuck in a console call cannot be stopped
// safely on its own, so the process goes.)
class HangGuard {
  public:
    explicit HangGuard(DWORD ms) : ms_(ms) {
        done_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
        thread_ = CreateThread(nullptr, 0, watch, this, 0, nullptr);
    }
    ~HangGuard() {
        SetEvent(done_);
        WaitForSingleObject(thread_, INFINITE);
        CloseHandle(thread_);
        CloseHandle(done_);
    }
    HangGuard(const HangGuard&) = delete;
    HangGuard& operator=(const HangGuard&) = delete;

  private:
    static DWORD WINAPI watch(void* data) {
        HangGuard* guard = (HangGuard*)data;
        if (WaitForSingleObject(guard->done_, guard->ms_) == WAIT_TIMEOUT) {
            fprintf(stderr, "a console test still runs after %lu ms: ending the process\n",
                    (unsigned long)guard->ms_);
            fflush(stderr);
            TerminateProcess(GetCurrentProcess(), 99);
        }
        return 0;
    }
    DWORD ms_;
    HANDLE done_;
    HANDLE thread_;
};
