// console.cpp: opening and closing the console, text output at the module's
// cursor and keyboard and line input; con_screen.cpp takes the output to the
// screen. Uses the public header of the strings module; no other module.
#include "runtime/console/console.h"

#include "runtime/console/con_layout.h"
#include "runtime/console/con_screen.h"
#include "runtime/console/console_testing.h"
#include "runtime/strings/strings.h"

#include <string.h>

// The one console of the process; con_screen.cpp writes to the screen
// through it. All zero, so that it costs the image no initialised data:
// erase_char gets its blank when a console opens.
ConsoleState console;

const ConsoleState* con_state(void) {
    return &console;
}

// ---- Open and close.

// The console host is a process of its own, and under load Wine's now and
// then dies while it starts: AllocConsole then fails with error 1359 (seen
// once in about 6,000 tries on two busy cores). That is a failure of one
// start, so the call is made again.
// A process that holds a console already gets error 5: a GUI program started
// by one with a console shares that console, and Wine gives a 64-bit GUI
// program started from a shell a hidden console. Output there would land in
// someone else's console or in none that is shown, so the process lets go of
// it (FreeConsole) and asks again for its own.
bool con_allocate(void) {
    for (uint32_t tries = 0; tries < CON_ALLOCATE_TRIES; tries++) {
        if (AllocConsole()) return true;
        if (GetLastError() == ERROR_ACCESS_DENIED) FreeConsole();
    }
    return false;
}

int32_t con_open(void) {
    if (CONSOLE_BUILD == 1) console.is_attached = 1;
    if (console.is_open) return 0;
    console.erase_char = ' ';
    if (console.is_attached != 1 && !con_allocate()) return 0;
    console.input_handle = GetStdHandle(STD_INPUT_HANDLE);
    console.output_handle = GetStdHandle(STD_OUTPUT_HANDLE);
    // A failed snapshot leaves the record untouched, so clear it first: no
    // geometry then rather than the last console's. A console whose screen
    // buffer cannot be read (its host gone, an output that is no console) is
    // no console to work on: the module stays closed.
    memset(&console.screen, 0, sizeof console.screen);
    if (!GetConsoleScreenBufferInfo(console.output_handle, &console.screen)) {
        if (console.is_attached != 1) FreeConsole();
        console.output_handle = nullptr;
        return 0;
    }
    console.colour = console.screen.wAttributes;
    con_screen_open();
    console.is_open = 1;
    return console.colour;
}

int32_t con_is_open(void) {
    return console.is_open;
}

int32_t con_buffer_width(void) {
    return console.is_open ? (uint16_t)console.screen.dwSize.X : 0;
}

void con_close(void) {
    con_screen_close();
    if (console.is_open && console.is_attached != 1) FreeConsole();
    console.is_open = 0;
    console.output_handle = nullptr;
}

// ---- Output.

enum : uint32_t {
    // The bytes of a UTF-8 text that con_print_utf8 looks at: enough for
    // CON_PRINT_MAX cells of characters of three bytes each, the most one
    // cell takes.
    CON_UTF8_BYTES_MAX = 3 * CON_PRINT_MAX,
};

// The window's rows follow the cursor, as they follow a console's own
// output: a cursor below the window brings the window's bottom row down to
// it, one above brings its top row up to it, so that what was written stays
// in the rows it went to and the console's scroll bar brings it back. The
// module moves its own window and hands the move on; it never reads the
// console's. A cursor beyond the buffer, which the console never takes,
// moves nothing.
static void con_follow_cursor(void) {
    SMALL_RECT& window = console.screen.srWindow;
    int32_t y = (uint16_t)con_cursor().Y;
    if (y >= (uint16_t)console.screen.dwSize.Y) return;
    int32_t move = 0;
    if (y > window.Bottom) move = y - window.Bottom;
    if (y < window.Top) move = y - window.Top;
    if (move == 0) return;
    window.Top = (SHORT)(window.Top + move);
    window.Bottom = (SHORT)(window.Bottom + move);
    con_screen_move_window(move);
}

// Places `count` cells of text at the cursor as con_print does: the bytes,
// or when `wide` is given, its UTF-16 units.
static void con_print_cells(const char* text, const WCHAR* wide, uint32_t count) {
    // The buffer width divides the cursor arithmetic. Before the first
    // con_open, or after a snapshot that failed, there is none, and nothing
    // can be placed.
    uint16_t width = (uint16_t)console.screen.dwSize.X;
    if (width == 0 || count == 0) return;
    // Text runs on below the window as far as the buffer's last row; only
    // there does the whole buffer scroll.
    ConLayout layout = con_layout(width, (uint16_t)console.screen.srWindow.Right,
                                  (uint16_t)(console.screen.dwSize.Y - 1), (uint16_t)con_cursor().X,
                                  (uint16_t)con_cursor().Y, count);
    for (uint32_t i = 0; i < layout.scrolls; i++) con_scroll_up();
    if (layout.skip < count) {
        con_cursor().X = (SHORT)layout.start_x;
        con_cursor().Y = (SHORT)layout.start_y;
        if (wide) {
            con_put_wide_cells(wide + layout.skip, count - layout.skip);
        } else {
            con_put_cells(text + layout.skip, count - layout.skip);
        }
    }
    con_cursor().X = (SHORT)layout.end_x;
    con_cursor().Y = (SHORT)layout.end_y;
    con_follow_cursor();
    con_screen_show_cursor();
}

void con_print(const char* text) {
    if (!text || !text[0]) return;
    con_print_cells(text, nullptr, (uint32_t)str_length_upto(text, CON_PRINT_MAX));
}

// The UTF-16 units of the text's first `room` bytes at most, into `wide`,
// which has room for `room` units (each byte gives one unit at most); a cut
// inside a character backs off to its start, so that no half of it is
// taken for a wrong one, and no further. Gives the count of units.
static uint32_t con_from_utf8(const char* text, WCHAR* wide, uint32_t room) {
    size_t len = str_length_upto(text, room);
    if (text[len]) len = str_utf8_cut(text, len);
    int units = len ? MultiByteToWideChar(CP_UTF8, 0, text, (int)len, wide, (int)room) : 0;
    return units > 0 ? (uint32_t)units : 0;
}

void con_print_utf8(const char* text, uint32_t cells) {
    if (!text || !text[0]) return;
    if (cells > CON_PRINT_MAX) cells = CON_PRINT_MAX;
    // A UTF-8 character of one cell takes at most three bytes (one of four
    // takes two cells): so the text's first CON_UTF8_BYTES_MAX bytes hold
    // every cell that can be written.
    WCHAR wide[CON_UTF8_BYTES_MAX];
    uint32_t count = con_from_utf8(text, wide, CON_UTF8_BYTES_MAX);
    if (count > cells) {
        count = cells;
        // The two halves of a character beyond U+FFFF stay together.
        if (count && wide[count - 1] >= 0xD800 && wide[count - 1] <= 0xDBFF) count--;
    }
    con_print_cells(nullptr, wide, count);
}

void con_new_line(void) {
    con_cursor().X = 0;
    // 32-bit: before the first con_open the buffer has no rows, and every
    // row counts as its last.
    if ((uint32_t)(uint16_t)con_cursor().Y + 1 < (uint16_t)console.screen.dwSize.Y) {
        con_cursor().Y = (SHORT)((uint16_t)con_cursor().Y + 1);
    } else {
        con_scroll_up(); // on the buffer's last row or below it
    }
    con_follow_cursor();
    con_screen_show_cursor();
}

uint32_t con_column(void) {
    return (uint16_t)con_cursor().X;
}

void con_print_line(const char* text) {
    con_print(text);
    con_new_line();
}

int32_t con_locate(uint32_t x, uint32_t y) {
    uint16_t column = (uint16_t)x, row = (uint16_t)y;
    if (column >= (uint16_t)console.screen.dwMaximumWindowSize.X ||
        row >= (uint16_t)console.screen.dwMaximumWindowSize.Y)
        return 0;
    con_cursor().X = (SHORT)column;
    con_cursor().Y = (SHORT)row;
    con_follow_cursor();
    return con_screen_set_cursor(con_cursor());
}

int32_t con_widen(uint32_t columns) {
    if (!console.is_open) return 0;
    uint16_t width = (uint16_t)console.screen.dwSize.X;
    if (columns > CON_WIDTH_MAX) columns = CON_WIDTH_MAX;
    if (columns <= width) return width;
    CONSOLE_SCREEN_BUFFER_INFO after;
    if (!con_screen_resize(COORD{(SHORT)columns, console.screen.dwSize.Y}, &after)) return 0;
    // The module's own geometry: its window widened by what the console's
    // grew, and the bounds of con_locate as the console now gives them. The
    // cursor and the colour stay the module's.
    SMALL_RECT& window = console.screen.srWindow;
    int32_t window_width = after.srWindow.Right - after.srWindow.Left + 1;
    if (window_width > window.Right - window.Left + 1)
        window.Right = (SHORT)(window.Left + window_width - 1);
    if (window.Right >= (SHORT)columns) window.Right = (SHORT)(columns - 1);
    console.screen.dwSize.X = (SHORT)columns;
    console.screen.dwMaximumWindowSize = after.dwMaximumWindowSize;
    return (int32_t)columns;
}

int32_t con_make_room(uint32_t rows, uint32_t columns) {
    if (!console.is_open) return 0;
    uint32_t width = (uint16_t)console.screen.dwSize.X, height = (uint16_t)console.screen.dwSize.Y;
    if (columns < width) columns = width;
    if (columns > CON_WIDTH_MAX) columns = CON_WIDTH_MAX;
    uint32_t most = CON_ROOM_CELLS_MAX / columns;
    if (most > CON_ROOM_ROWS_MAX) most = CON_ROOM_ROWS_MAX;
    if (rows > most) rows = most;
    if (rows <= height) return (int32_t)height;
    CONSOLE_SCREEN_BUFFER_INFO after;
    if (!con_screen_resize(COORD{(SHORT)width, (SHORT)rows}, &after)) return 0;
    // The window, the cursor and the colour stay the module's; the bounds
    // of con_locate are as the console now gives them.
    console.screen.dwSize.Y = (SHORT)rows;
    console.screen.dwMaximumWindowSize = after.dwMaximumWindowSize;
    return (int32_t)rows;
}

int32_t con_set_title(const char* title) {
    con_flush();
    // Wine's SetConsoleTitleA takes the bytes in the console's code page
    // (437 in a new console), not in the process's, which is UTF-8 here: a
    // file's name would read as mojibake. So the title goes as UTF-16.
    WCHAR wide[CON_TITLE_MAX + 1];
    wide[con_from_utf8(title ? title : "", wide, CON_TITLE_MAX)] = 0;
    return SetConsoleTitleW(wide);
}

int32_t con_set_colour(uint32_t foreground, uint32_t background) {
    if (foreground >= 16 || background >= 16) return 0;
    console.colour = (uint16_t)(foreground + 16 * background);
    return 1;
}

void con_clear(void) {
    con_screen_clear();
    con_cursor() = COORD{0, 0};
    con_follow_cursor();
    con_screen_show_cursor();
}

int32_t con_set_cursor_size(uint32_t size) {
    if (size > CON_CURSOR_SIZE_MAX) return 0;
    con_flush();
    if (size == 0) {
        console.cursor_info.dwSize = 1;
        console.cursor_info.bVisible = FALSE;
    } else {
        console.cursor_info.dwSize = 10 * size; // percent of the cell
        console.cursor_info.bVisible = TRUE;
    }
    return SetConsoleCursorInfo(console.output_handle, &console.cursor_info);
}

// ---- Input.

uint32_t con_read_key(void) {
    con_flush();
    console.event_count = 0;
    ReadConsoleInputA(console.input_handle, &console.input_record, 1, &console.event_count);
    if (console.event_count == 0) return 0; // no record, also when the read failed
    const INPUT_RECORD& record = console.input_record;
    if (record.EventType != KEY_EVENT || record.Event.KeyEvent.bKeyDown != 1) return 0;
    // The repeat count is not read: a key held down counts once per record.
    return (uint32_t)(uint8_t)record.Event.KeyEvent.uChar.AsciiChar |
           (uint32_t)(uint8_t)record.Event.KeyEvent.wVirtualScanCode << 8;
}

enum : uint8_t { KEY_FIRST_PRINTABLE = 32 };

uint32_t con_line_type(ConLine* line, const char* bytes, uint32_t count) {
    // The line never wraps: at the buffer's right edge nothing more is
    // added until a Backspace, and likewise when the line's room is full.
    uint16_t width = (uint16_t)console.screen.dwSize.X;
    uint16_t x = (uint16_t)con_cursor().X;
    uint32_t n = x < width ? (uint32_t)(width - x) : 0;
    if (n > line->room - line->size) n = line->room - line->size;
    if (n > count) n = count;
    if (n == 0) return 0;
    // Byte by byte: the bytes may be the line's own, put back in place
    // (con_line_echo).
    char* to = line->text + line->size;
    for (uint32_t i = 0; i < n; i++) to[i] = bytes[i];
    con_put_cells(to, n);
    line->size += n;
    con_cursor().X = (SHORT)(x + n);
    con_screen_show_cursor();
    return n;
}

void con_line_echo(ConLine* line) {
    uint32_t size = line->size;
    line->size = 0;
    con_line_type(line, line->text, size);
}

void con_line_erase(ConLine* line, uint32_t count) {
    // Nothing typed is nothing to erase: a prompt is not erased.
    if (count > line->size) count = line->size;
    for (uint32_t i = 0; i < count; i++) {
        line->size--;
        con_cursor().X = (SHORT)((uint16_t)con_cursor().X - 1);
        con_put_cells(&console.erase_char, 1);
    }
    if (count) con_screen_show_cursor();
}

uint32_t con_line_key(ConLine* line) {
    uint8_t c = (uint8_t)con_read_key();
    // The read waits for a record, so one that returns none has failed:
    // there is no console to read from, and waiting again would spin for
    // ever. The line ends there as it would on Enter.
    if (console.event_count == 0) return CON_KEY_ENTER;
    if (c == CON_KEY_BACKSPACE) con_line_erase(line, 1);
    if (c >= KEY_FIRST_PRINTABLE) con_line_type(line, (const char*)&c, 1);
    return c;
}

char* con_read_line(void) {
    // The line is built in place at the work cursor while it is typed. It
    // holds at most room - 1 bytes, the last byte being kept for its NUL, so
    // no width of buffer can carry it past the end of the work area.
    char* start = work_cursor;
    size_t room = str_room();
    ConLine line = {start, 0, room ? (uint32_t)(room - 1) : 0};
    while (con_line_key(&line) != CON_KEY_ENTER) {
    }
    work_cursor = start + line.size;
    if (room) *work_cursor = 0;
    return start;
}

char* con_poll_key(void) {
    con_flush();
    console.event_count = 0;
    GetNumberOfConsoleInputEvents(console.input_handle, &console.event_count);
    uint32_t key = console.event_count ? con_read_key() : 0;
    if (key == 0) return str_write("", 0);
    char bytes[2];
    bytes[0] = (char)(key & 0xFF ? key & 0xFF : 0xFF);
    bytes[1] = (char)(key >> 8);
    // A scan-code byte of 0 would end the string after its first byte while
    // the cursor stood one past that NUL; the result is then the character
    // alone, with the cursor on its NUL.
    return str_write(bytes, bytes[1] ? 2 : 1);
}
