// console.cpp: console output into the screen buffer's cells, keyboard and
// line input. Uses the public header of the strings module; no other module.
#include "runtime/console/console.h"

#include "runtime/strings/strings.h"

#include <string.h>

// The one console of the process; all zero but erase_char. Constant
// initialisation: the tool has no start-up code that could run a constructor.
static ConsoleState console = {0, 0, {}, 0, 0, nullptr, nullptr, {}, {}, {}, 0, ' ', {}};

// The module's cursor is the snapshot's cursor field.
static COORD& con_cursor(void) {
    return console.screen.dwCursorPosition;
}

static void con_show_cursor(void) {
    SetConsoleCursorPosition(console.output_handle, con_cursor());
}

const ConsoleState* con_state(void) {
    return &console;
}

int32_t con_open(void) {
    if (CONSOLE_BUILD == 1) console.is_attached = 1;
    if (console.is_open) return 0;
    if (console.is_attached != 1 && !AllocConsole()) return 0;
    console.input_handle = GetStdHandle(STD_INPUT_HANDLE);
    console.output_handle = GetStdHandle(STD_OUTPUT_HANDLE);
    // A failed snapshot leaves the record untouched, so clear it first: no
    // geometry then rather than the last console's, and output does nothing.
    memset(&console.screen, 0, sizeof console.screen);
    GetConsoleScreenBufferInfo(console.output_handle, &console.screen);
    console.colour = console.screen.wAttributes;
    console.is_open = 1;
    return console.colour;
}

void con_close(void) {
    if (console.is_open && console.is_attached != 1) FreeConsole();
    console.is_open = 0;
    console.output_handle = nullptr;
}

int32_t con_set_title(const char* title) {
    return SetConsoleTitleA(title ? title : "");
}

void con_put_cells(const char* cells, uint32_t count) {
    FillConsoleOutputAttribute(console.output_handle, console.colour, count, con_cursor(),
                               &console.cells_written);
    WriteConsoleOutputCharacterA(console.output_handle, cells, count, con_cursor(),
                                 &console.cells_written);
}

void con_scroll_up(void) {
    // Windows cuts a rectangle reaching one past the buffer down to it; Wine
    // refuses it (error 87) and scrolls nothing, so a listing longer than the
    // window would keep overwriting its bottom row. The rectangle handed over
    // is therefore already cut to the last column and row. Without a snapshot
    // it is empty and the console refuses it.
    console.scroll_rect.Left = 0;
    console.scroll_rect.Top = 1;
    console.scroll_rect.Right = (SHORT)(console.screen.dwSize.X - 1);
    console.scroll_rect.Bottom = (SHORT)(console.screen.dwSize.Y - 1);
    console.fill_cell.Char.AsciiChar = ' ';
    console.fill_cell.Attributes = console.colour;
    COORD origin = {0, 0};
    ScrollConsoleScreenBufferA(console.output_handle, &console.scroll_rect, nullptr, origin,
                               &console.fill_cell);
}

void con_print(const char* text) {
    if (!text || !text[0]) return;
    // The buffer width divides the cursor arithmetic below. Before the first
    // con_open, or after a snapshot that failed, there is none, and nothing
    // can be placed.
    uint32_t width = (uint16_t)console.screen.dwSize.X;
    if (width == 0) return;
    uint32_t len = (uint32_t)str_length_upto(text, CON_PRINT_MAX);

    // Room test in 16-bit arithmetic, as the snapshot's fields are read: does
    // the cell behind the text still lie inside the window?
    uint16_t x = (uint16_t)con_cursor().X;
    uint16_t y = (uint16_t)con_cursor().Y;
    uint16_t right = (uint16_t)console.screen.srWindow.Right;
    uint16_t bottom = (uint16_t)console.screen.srWindow.Bottom;
    uint32_t scrolls = 0;
    if ((uint16_t)(right - x) < len) {
        uint16_t behind = (uint16_t)((uint16_t)((uint16_t)(bottom - y) * (uint16_t)(right + 1)) +
                                     (uint16_t)(right - x));
        if (behind < len) {
            // Scroll by whole window rows until the deficit is covered. The
            // window width is taken unwrapped so that it can never be 0.
            uint32_t window_width = (uint32_t)right + 1;
            scrolls = (len - behind + window_width - 1) / window_width;
        }
    }
    for (uint32_t i = 0; i < scrolls; i++) con_scroll_up();

    // Where the text starts after the scrolls, as a linear cell number, so
    // that a cursor one past the last column (where line input leaves it at
    // the right edge) starts the text on the next row: the console would
    // write nothing at that column. The start lies above row 0 when the
    // scrolls outnumber the cursor row (a window of very few rows); that head
    // of the text has gone with the rows scrolled off the top, so only the
    // part from row 0 on is written, and the cursor ends where it would have
    // behind the whole text.
    int32_t first = ((int32_t)y - (int32_t)scrolls) * (int32_t)width + (int32_t)x;
    uint32_t skip = first < 0 ? (uint32_t)-first : 0;
    uint32_t start = first < 0 ? 0 : (uint32_t)first;
    if (skip < len) {
        con_cursor().X = (SHORT)(start % width);
        con_cursor().Y = (SHORT)(start / width);
        con_put_cells(text + skip, len - skip);
    }

    // The new cursor in 32-bit arithmetic: exact for every buffer width and row.
    uint32_t end = skip < len ? start + (len - skip) : 0;
    con_cursor().X = (SHORT)(end % width);
    con_cursor().Y = (SHORT)(end / width);
    con_show_cursor();
}

void con_new_line(void) {
    con_cursor().X = 0;
    if ((uint16_t)con_cursor().Y < (uint16_t)console.screen.srWindow.Bottom) {
        con_cursor().Y = (SHORT)((uint16_t)con_cursor().Y + 1);
    } else {
        con_scroll_up(); // on the window's bottom row or below it
    }
    con_show_cursor();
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
    return SetConsoleCursorPosition(console.output_handle, con_cursor());
}

int32_t con_set_colour(uint32_t foreground, uint32_t background) {
    if (foreground >= 16 || background >= 16) return 0;
    console.colour = (uint16_t)(foreground + 16 * background);
    return 1;
}

void con_clear(void) {
    // 32-bit: a buffer holds far more than 2^16 cells.
    DWORD cells = (DWORD)(uint16_t)console.screen.dwSize.X * (uint16_t)console.screen.dwSize.Y;
    COORD origin = {0, 0};
    FillConsoleOutputAttribute(console.output_handle, console.colour, cells, origin,
                               &console.event_count);
    FillConsoleOutputCharacterA(console.output_handle, ' ', cells, origin, &console.event_count);
    con_cursor() = origin;
    con_show_cursor();
}

int32_t con_set_cursor_size(uint32_t size) {
    if (size > CON_CURSOR_SIZE_MAX) return 0;
    if (size == 0) {
        console.cursor_info.dwSize = 1;
        console.cursor_info.bVisible = FALSE;
    } else {
        console.cursor_info.dwSize = 10 * size; // percent of the cell
        console.cursor_info.bVisible = TRUE;
    }
    return SetConsoleCursorInfo(console.output_handle, &console.cursor_info);
}

uint32_t con_read_key(void) {
    console.event_count = 0;
    ReadConsoleInputA(console.input_handle, &console.input_record, 1, &console.event_count);
    if (console.event_count == 0) return 0; // no record, also when the read failed
    const INPUT_RECORD& record = console.input_record;
    if (record.EventType != KEY_EVENT || record.Event.KeyEvent.bKeyDown != 1) return 0;
    // The repeat count is not read: a key held down counts once per record.
    return (uint32_t)(uint8_t)record.Event.KeyEvent.uChar.AsciiChar |
           (uint32_t)(uint8_t)record.Event.KeyEvent.wVirtualScanCode << 8;
}

enum : uint8_t { KEY_BACKSPACE = 8, KEY_ENTER = 13, KEY_FIRST_PRINTABLE = 32 };

char* con_read_line(void) {
    // The line is built in place at the work cursor while it is typed. It
    // holds at most room - 1 bytes, the last byte being kept for its NUL, so
    // no width of buffer can carry it past the end of the work area.
    char* start = work_cursor;
    size_t room = str_room();
    char* p = start;
    uint16_t width = (uint16_t)console.screen.dwSize.X;
    for (;;) {
        uint8_t c = (uint8_t)con_read_key();
        // The read waits for a record, so one that returns none has failed:
        // there is no console to read from, and waiting again would spin for
        // ever. The line ends there as it would on Enter.
        if (c == KEY_ENTER || console.event_count == 0) break;
        if (c == KEY_BACKSPACE) {
            if (p == start) continue; // nothing typed: a prompt is not erased
            p--;
            con_cursor().X = (SHORT)((uint16_t)con_cursor().X - 1);
            con_put_cells(&console.erase_char, 1);
            con_show_cursor();
            continue;
        }
        if (c < KEY_FIRST_PRINTABLE) continue; // no character, or a control code
        // The line never wraps: at the buffer's right edge printable keys are
        // ignored until a Backspace, and likewise when the work area is full.
        if ((uint16_t)con_cursor().X >= width) continue;
        if ((size_t)(p - start) + 1 >= room) continue;
        *p++ = (char)c;
        con_put_cells((const char*)&c, 1);
        con_cursor().X = (SHORT)((uint16_t)con_cursor().X + 1);
        con_show_cursor();
    }
    if (room) *p = 0;
    work_cursor = p;
    return start;
}

char* con_poll_key(void) {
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
