// console.cpp: console output into the screen buffer's cells, keyboard and
// line input. Uses the public header of the strings module; no other module.
#include "runtime/console/console.h"

#include "runtime/console/con_layout.h"
#include "runtime/strings/strings.h"

#include <string.h>

// The one console of the process. All zero, so that it costs the image no
// initialised data: erase_char gets its blank when a console opens.
static ConsoleState console;

enum : uint32_t {
    // Buffers of at most this many cells are rewritten whole instead of
    // scrolled when a flush is due with more scrolls pending than a scroll
    // call can make in one; larger ones are flushed before it comes to that.
    CON_REWRITE_CELLS = 65536,
    // Rows of one read or write of the copy: one call for every buffer of
    // the usual sizes.
    CON_TRANSFER_CELLS = 1u << 20,
    // The largest copy taken: 64 MB.
    CON_COPY_CELLS_MAX = 1u << 24,
};

// The module's cursor is the snapshot's cursor field.
static COORD& con_cursor(void) {
    return console.screen.dwCursorPosition;
}
static uint32_t con_width(void) {
    return (uint16_t)console.screen.dwSize.X;
}
static uint32_t con_height(void) {
    return (uint16_t)console.screen.dwSize.Y;
}

static CHAR_INFO* con_row(uint32_t row) {
    return console.cells + (size_t)((console.origin + row) % con_height()) * con_width();
}

// Rows first to last of the copy to the console (or back, when `read`), in as
// few calls as the ring and the transfer size allow; 0 when a call failed.
static BOOL con_transfer(uint32_t first, uint32_t last, bool read) {
    uint32_t width = con_width(), height = con_height();
    uint32_t most = CON_TRANSFER_CELLS / width;
    if (most == 0) most = 1;
    BOOL ok = TRUE;
    while (first <= last) {
        uint32_t ring_row = (console.origin + first) % height;
        uint32_t rows = last - first + 1;
        if (rows > height - ring_row) rows = height - ring_row;
        if (rows > most) rows = most;
        SMALL_RECT region = {0, (SHORT)first, (SHORT)(width - 1), (SHORT)(first + rows - 1)};
        COORD size = {(SHORT)width, (SHORT)rows};
        CHAR_INFO* cells = con_row(first);
        ok &= read ? ReadConsoleOutputW(console.output_handle, cells, size, {0, 0}, &region)
                   : WriteConsoleOutputW(console.output_handle, cells, size, {0, 0}, &region);
        first += rows;
    }
    return ok;
}

static void con_band_clear(void) {
    console.band_top = 1;
    console.band_bottom = 0;
}

static void con_band_add(uint32_t top, uint32_t bottom) {
    if (console.band_top > console.band_bottom) {
        console.band_top = (int32_t)top;
        console.band_bottom = (int32_t)bottom;
        return;
    }
    if ((int32_t)top < console.band_top) console.band_top = (int32_t)top;
    if ((int32_t)bottom > console.band_bottom) console.band_bottom = (int32_t)bottom;
}

// Cells of the copy take the bytes (blanks when null) in the current colour.
static void con_fill(CHAR_INFO* cell, uint32_t count, const char* bytes) {
    for (; count; count--, cell++) {
        cell->Char.UnicodeChar = console.chars[bytes ? (uint8_t)*bytes++ : ' '];
        cell->Attributes = console.colour;
    }
}

static bool con_outside_window(COORD c) {
    const SMALL_RECT& w = console.shown_window;
    return c.X < w.Left || c.X > w.Right || c.Y < w.Top || c.Y > w.Bottom;
}

// Hands the module's cursor to the console. A cursor outside the console's
// window makes the console move its window to it; the window is read again
// then, so that the next such move is seen too.
static BOOL con_send_cursor(void) {
    BOOL set = SetConsoleCursorPosition(console.output_handle, con_cursor());
    if (console.cells) {
        if (set) console.shown_cursor = con_cursor();
        if (con_outside_window(con_cursor())) {
            CONSOLE_SCREEN_BUFFER_INFO info;
            if (GetConsoleScreenBufferInfo(console.output_handle, &info))
                console.shown_window = info.srWindow;
        }
    }
    return set;
}

void con_flush(void) {
    if (!console.cells) return;
    uint32_t height = con_height();
    uint32_t scrolls = console.pending_scrolls;
    if (scrolls > height / 2) {
        // A scroll by more than half the buffer leaves the rows between the
        // part moved and the part blanked as they were (the console blanks
        // only the source cells that the destination does not cover), so
        // every row is rewritten instead.
        con_band_add(0, height - 1);
    } else if (scrolls) {
        SMALL_RECT rect = {0, (SHORT)scrolls, (SHORT)(con_width() - 1), (SHORT)(height - 1)};
        CHAR_INFO fill;
        fill.Char.UnicodeChar = console.chars[' '];
        fill.Attributes = console.pending_fill;
        ScrollConsoleScreenBufferW(console.output_handle, &rect, nullptr, {0, 0}, &fill);
    }
    console.pending_scrolls = 0;
    if (console.band_top <= console.band_bottom)
        con_transfer((uint32_t)console.band_top, (uint32_t)console.band_bottom, false);
    con_band_clear();
    COORD c = con_cursor();
    if (console.cursor_pending && (c.X != console.shown_cursor.X || c.Y != console.shown_cursor.Y))
        con_send_cursor();
    console.cursor_pending = 0;
    console.flush_tick = GetTickCount();
}

static void con_show_cursor(void) {
    if (!console.cells) {
        SetConsoleCursorPosition(console.output_handle, con_cursor());
        return;
    }
    // The window moves with each cursor outside it, so such a cursor is
    // handed over at once, as on the direct path.
    console.cursor_pending = 1;
    if (con_outside_window(con_cursor()) || GetTickCount() - console.flush_tick >= CON_FLUSH_MS)
        con_flush();
}

const ConsoleState* con_state(void) {
    return &console;
}

void con_test_direct_only(uint32_t on) {
    console.direct_only = on != 0;
}

static void con_drop_copy(void) {
    if (console.chars) VirtualFree(console.chars, 0, MEM_RELEASE);
    console.chars = nullptr;
    console.cells = nullptr;
}

void con_reload(void) {
    if (!console.cells) return;
    console.origin = 0;
    console.pending_scrolls = 0;
    con_band_clear();
    CONSOLE_SCREEN_BUFFER_INFO info;
    if (!con_transfer(0, con_height() - 1, true) ||
        !GetConsoleScreenBufferInfo(console.output_handle, &info)) {
        con_drop_copy(); // from now on the direct path
        return;
    }
    console.shown_cursor = info.dwCursorPosition;
    console.shown_window = info.srWindow;
    console.flush_tick = GetTickCount();
}

// The copy, when the console allows one: a code page of one byte per
// character, so that the byte table gives exactly the cells that the
// A-variant calls would write, and a buffer of at least two rows, so that a
// scroll moves something.
static void con_take_copy(void) {
    uint32_t width = con_width(), height = con_height();
    CPINFO code_page;
    UINT cp = GetConsoleOutputCP();
    if (console.direct_only || width == 0 || height < 2 || height > CON_COPY_CELLS_MAX / width ||
        !GetCPInfo(cp, &code_page) || code_page.MaxCharSize != 1)
        return;
    // One block for the byte table and the cells; VirtualAlloc gives it zeroed.
    console.chars = (WCHAR*)VirtualAlloc(nullptr, 512 + (size_t)width * height * sizeof(CHAR_INFO),
                                         MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
    if (!console.chars) return;
    console.cells = (CHAR_INFO*)(console.chars + 256);
    char bytes[256];
    for (uint32_t i = 0; i < 256; i++) bytes[i] = (char)i;
    // A table the system could not fill would put NULs where text belongs.
    if (MultiByteToWideChar(cp, 0, bytes, 256, console.chars, 256) != 256) {
        con_drop_copy();
        return;
    }
    con_reload();
}

// The console host is a process of its own, and under load Wine's now and
// then dies while it starts: AllocConsole then fails with error 1359 (seen
// once in about 6,000 tries on two busy cores). That is a failure of one
// start, so the call is made again. A process that has a console already
// (error 5) gets none however often it asks.
static bool con_allocate(void) {
    for (uint32_t tries = 0; tries < CON_ALLOCATE_TRIES; tries++) {
        if (AllocConsole()) return true;
        if (GetLastError() == ERROR_ACCESS_DENIED) return false;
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
    con_take_copy();
    console.is_open = 1;
    return console.colour;
}

int32_t con_is_open(void) {
    return console.is_open;
}

void con_close(void) {
    con_flush();
    con_drop_copy();
    if (console.is_open && console.is_attached != 1) FreeConsole();
    console.is_open = 0;
    console.output_handle = nullptr;
}

int32_t con_set_title(const char* title) {
    con_flush();
    return SetConsoleTitleA(title ? title : "");
}

void con_put_cells(const char* cells, uint32_t count) {
    if (!console.cells) {
        FillConsoleOutputAttribute(console.output_handle, console.colour, count, con_cursor(),
                                   &console.cells_written);
        WriteConsoleOutputCharacterA(console.output_handle, cells, count, con_cursor(),
                                     &console.cells_written);
        return;
    }
    // As the console does: from the cursor on, row after row, up to the
    // buffer's last cell; nothing from a cursor beyond the buffer.
    uint32_t width = con_width(), height = con_height();
    uint32_t x = (uint16_t)con_cursor().X, y = (uint16_t)con_cursor().Y;
    if (x >= width || y >= height) return;
    uint32_t top = y;
    for (; count && y < height; y++, x = 0) {
        uint32_t n = width - x < count ? width - x : count;
        con_fill(con_row(y) + x, n, cells);
        cells += n;
        count -= n;
    }
    con_band_add(top, y - 1);
}

void con_scroll_up(void) {
    if (!console.cells) {
        // Windows cuts a rectangle reaching one past the buffer down to it;
        // Wine refuses it (error 87) and scrolls nothing, so a listing longer
        // than the window would keep overwriting its bottom row. The
        // rectangle handed over is therefore already cut to the last column
        // and row. Without a snapshot it is empty and the console refuses it.
        console.scroll_rect.Left = 0;
        console.scroll_rect.Top = 1;
        console.scroll_rect.Right = (SHORT)(console.screen.dwSize.X - 1);
        console.scroll_rect.Bottom = (SHORT)(console.screen.dwSize.Y - 1);
        console.fill_cell.Char.AsciiChar = ' ';
        console.fill_cell.Attributes = console.colour;
        COORD origin = {0, 0};
        ScrollConsoleScreenBufferA(console.output_handle, &console.scroll_rect, nullptr, origin,
                                   &console.fill_cell);
        return;
    }
    uint32_t width = con_width(), height = con_height();
    // Pending scrolls are made as one call with one fill colour, and a large
    // buffer is not rewritten whole: flush first where either would not hold.
    if (console.pending_scrolls &&
        (console.pending_fill != console.colour ||
         (console.pending_scrolls >= height / 2 && width * height > CON_REWRITE_CELLS)))
        con_flush();
    console.origin = (console.origin + 1) % height;
    con_fill(con_row(height - 1), width, nullptr);
    console.pending_scrolls++;
    console.pending_fill = console.colour;
    // The changed rows move up with the rest; row 0 goes off the top.
    if (console.band_top <= console.band_bottom) {
        if (console.band_top > 0) console.band_top--;
        console.band_bottom--;
    }
}

void con_print(const char* text) {
    if (!text || !text[0]) return;
    // The buffer width divides the cursor arithmetic. Before the first
    // con_open, or after a snapshot that failed, there is none, and nothing
    // can be placed.
    uint16_t width = (uint16_t)console.screen.dwSize.X;
    if (width == 0) return;
    uint32_t len = (uint32_t)str_length_upto(text, CON_PRINT_MAX);
    ConLayout layout = con_layout(width, (uint16_t)console.screen.srWindow.Right,
                                  (uint16_t)console.screen.srWindow.Bottom,
                                  (uint16_t)con_cursor().X, (uint16_t)con_cursor().Y, len);
    for (uint32_t i = 0; i < layout.scrolls; i++) con_scroll_up();
    if (layout.skip < len) {
        con_cursor().X = (SHORT)layout.start_x;
        con_cursor().Y = (SHORT)layout.start_y;
        con_put_cells(text + layout.skip, len - layout.skip);
    }
    con_cursor().X = (SHORT)layout.end_x;
    con_cursor().Y = (SHORT)layout.end_y;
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
    con_flush();
    con_cursor().X = (SHORT)column;
    con_cursor().Y = (SHORT)row;
    return con_send_cursor();
}

int32_t con_set_colour(uint32_t foreground, uint32_t background) {
    if (foreground >= 16 || background >= 16) return 0;
    console.colour = (uint16_t)(foreground + 16 * background);
    return 1;
}

void con_clear(void) {
    // 32-bit: a buffer holds far more than 2^16 cells.
    con_flush();
    DWORD cells = (DWORD)(uint16_t)console.screen.dwSize.X * (uint16_t)console.screen.dwSize.Y;
    COORD origin = {0, 0};
    FillConsoleOutputAttribute(console.output_handle, console.colour, cells, origin,
                               &console.event_count);
    FillConsoleOutputCharacterA(console.output_handle, ' ', cells, origin, &console.event_count);
    if (console.cells) con_fill(console.cells, cells, nullptr);
    con_cursor() = origin;
    con_show_cursor();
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
