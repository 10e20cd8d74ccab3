// Helpers of the console tests: reading the screen buffer back and feeding
// the input buffer of the console that the module has open.
#pragma once

#include "runtime/console/console_testing.h"
#include "tests/support/hang_guard.h"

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

// A console geometry: the buffer, and the window at its top left.
struct Geometry {
    SHORT width, height, window_width, window_height;
};

// For the tests of the console build, which size the console before con_open
// takes its snapshot. A fresh screen buffer with the geometry, made the
// console's active buffer and the process's standard output, where con_open
// takes it; false when the console did not take the geometry. A new buffer
// starts as a new console's does, and costs one call where a new console
// costs a console host of its own, which would take most of the time of a
// short case. The console is the process's one, allocated at the first call
// as con_open allocates one. Its output code page, which a case may change,
// is set back, and so is the text colour: a new buffer starts with the colour
// last set on whichever buffer was active then (measured under Wine 8), so a
// case's colour would carry over into the next. The window shrinks first: a
// buffer may not be smaller than its window.
inline bool make_console(const Geometry& g) {
    static bool allocated = false;
    static UINT first_code_page = 0;
    static WORD first_colour = 0;
    if (!allocated) {
        CONSOLE_SCREEN_BUFFER_INFO first;
        if (!con_allocate() || !GetConsoleScreenBufferInfo(GetStdHandle(STD_OUTPUT_HANDLE), &first))
            return false;
        allocated = true;
        first_code_page = GetConsoleOutputCP();
        first_colour = first.wAttributes;
    }
    HANDLE old = GetStdHandle(STD_OUTPUT_HANDLE);
    HANDLE out =
        CreateConsoleScreenBuffer(GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                  nullptr, CONSOLE_TEXTMODE_BUFFER, nullptr);
    if (out == INVALID_HANDLE_VALUE || !SetConsoleActiveScreenBuffer(out) ||
        !SetStdHandle(STD_OUTPUT_HANDLE, out))
        return false;
    if (old && old != INVALID_HANDLE_VALUE) CloseHandle(old);
    FlushConsoleInputBuffer(GetStdHandle(STD_INPUT_HANDLE));
    if (!SetConsoleOutputCP(first_code_page) || !SetConsoleTextAttribute(out, first_colour))
        return false;
    SMALL_RECT tiny = {0, 0, 0, 0};
    SMALL_RECT window = {0, 0, (SHORT)(g.window_width - 1), (SHORT)(g.window_height - 1)};
    if (!SetConsoleWindowInfo(out, TRUE, &tiny) ||
        !SetConsoleScreenBufferSize(out, COORD{g.width, g.height}) ||
        !SetConsoleWindowInfo(out, TRUE, &window))
        return false;
    CONSOLE_SCREEN_BUFFER_INFO info;
    return GetConsoleScreenBufferInfo(out, &info) && info.dwSize.X == g.width &&
           info.dwSize.Y == g.height && info.srWindow.Left == 0 && info.srWindow.Top == 0 &&
           info.srWindow.Right == window.Right && info.srWindow.Bottom == window.Bottom &&
           info.dwCursorPosition.X == 0 && info.dwCursorPosition.Y == 0;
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
