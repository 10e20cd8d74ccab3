// con_screen.cpp: the console module's two ways to the screen, the direct
// path and the write-behind copy, and the seam that sends every operation
// the way con_open took. Part of the console module; uses no other module.
#include "runtime/console/con_screen.h"

#include "runtime/console/console_testing.h"

#include <string.h>

// The write-behind copy of the screen buffer and what the console has still
// to be told; null cells is the direct path. All zero at start, so that it
// costs the image no initialised data.
struct ScreenCopy {
    // Row r of the buffer is ring row (origin + r) % height, so a scroll
    // moves no cell.
    CHAR_INFO* cells;
    WCHAR* chars;             // the console's character for each byte, by its output code page
    uint32_t code_page;       // the output code page of that table; 0 before it is built
    uint32_t origin;          // the ring row of buffer row 0
    uint32_t pending_scrolls; // rows by which the console has still to be scrolled up
    WORD pending_fill;        // the attribute those scrolls fill with
    int32_t band_top;         // rows changed since the last flush, after the pending scrolls;
    int32_t band_bottom;      // none when band_top > band_bottom
    COORD shown_cursor;       // the console's own cursor as last set
    COORD pending_cursor;     // the cursor to hand over: the last one inside the buffer
    uint8_t cursor_pending;   // 1 when an operation moved the cursor since the last flush
    SMALL_RECT shown_window;  // the console's window as last read or moved
    DWORD flush_tick;         // GetTickCount at the last flush
    uint8_t direct_only;      // set by con_test_direct_only
};

static ScreenCopy copy;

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
    // Entries of the byte table, which stands in front of the cells.
    CON_BYTE_VALUES = 256,
};

static uint32_t con_width(void) {
    return (uint16_t)console.screen.dwSize.X;
}
static uint32_t con_height(void) {
    return (uint16_t)console.screen.dwSize.Y;
}

// ---- The direct path: each operation as the console calls that it names.

static void con_direct_put(const char* cells, uint32_t count) {
    FillConsoleOutputAttribute(console.output_handle, console.colour, count, con_cursor(),
                               &console.cells_written);
    WriteConsoleOutputCharacterA(console.output_handle, cells, count, con_cursor(),
                                 &console.cells_written);
}

static void con_direct_put_wide(const WCHAR* cells, uint32_t count) {
    FillConsoleOutputAttribute(console.output_handle, console.colour, count, con_cursor(),
                               &console.cells_written);
    WriteConsoleOutputCharacterW(console.output_handle, cells, count, con_cursor(),
                                 &console.cells_written);
}

static void con_direct_scroll(void) {
    // Windows cuts a rectangle reaching one past the buffer down to it;
    // Wine refuses it (error 87) and scrolls nothing, so a listing longer
    // than the window would keep overwriting its bottom row. The rectangle
    // handed over is therefore already cut to the last column and row.
    // Without a snapshot it is empty and the console refuses it.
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

static BOOL con_direct_cursor(COORD cursor) {
    return SetConsoleCursorPosition(console.output_handle, cursor);
}

// The window `rows` down (up when negative), its columns where the console
// has them: Wine moves a window sideways itself to show a cursor right of
// it (typing on a widened row), which the module does not follow.
static void con_direct_move_window(int32_t rows) {
    SMALL_RECT move = {0, (SHORT)rows, 0, (SHORT)rows};
    SetConsoleWindowInfo(console.output_handle, FALSE, &move);
}

// Both ways blank the console with two fills: cheaper than rewriting a copy
// of a large buffer whole.
static void con_direct_clear(DWORD cells) {
    COORD origin = {0, 0};
    FillConsoleOutputAttribute(console.output_handle, console.colour, cells, origin,
                               &console.event_count);
    FillConsoleOutputCharacterA(console.output_handle, ' ', cells, origin, &console.event_count);
}

// ---- The write-behind copy.

static CHAR_INFO* con_row(uint32_t row) {
    return copy.cells + (size_t)((copy.origin + row) % con_height()) * con_width();
}

// Rows first to last of the copy to the console (or back, when `read`), in as
// few calls as the ring and the transfer size allow; 0 when a call failed.
static BOOL con_transfer(uint32_t first, uint32_t last, bool read) {
    uint32_t width = con_width(), height = con_height();
    uint32_t most = CON_TRANSFER_CELLS / width;
    if (most == 0) most = 1;
    BOOL ok = TRUE;
    while (first <= last) {
        uint32_t ring_row = (copy.origin + first) % height;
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
    copy.band_top = 1;
    copy.band_bottom = 0;
}

static void con_band_add(uint32_t top, uint32_t bottom) {
    if (copy.band_top > copy.band_bottom) {
        copy.band_top = (int32_t)top;
        copy.band_bottom = (int32_t)bottom;
        return;
    }
    if ((int32_t)top < copy.band_top) copy.band_top = (int32_t)top;
    if ((int32_t)bottom > copy.band_bottom) copy.band_bottom = (int32_t)bottom;
}

// Cells of the copy take the bytes (blanks when null) in the current colour.
static void con_fill(CHAR_INFO* cell, uint32_t count, const char* bytes) {
    for (; count; count--, cell++) {
        cell->Char.UnicodeChar = copy.chars[bytes ? (uint8_t)*bytes++ : ' '];
        cell->Attributes = console.colour;
    }
}

// Cells of the copy take the UTF-16 units as they are, in the current colour.
static void con_fill_wide(CHAR_INFO* cell, uint32_t count, const WCHAR* units) {
    for (; count; count--, cell++) {
        cell->Char.UnicodeChar = *units++;
        cell->Attributes = console.colour;
    }
}

// Left or right of the console's window. The module moves the window's rows
// itself, with the cursor inside them, before the cursor is handed over.
static bool con_outside_window(COORD c) {
    const SMALL_RECT& w = copy.shown_window;
    return c.X < w.Left || c.X > w.Right;
}

// Hands a cursor to the console. A cursor beside the console's window makes
// the console move its window sideways to it; the window is read again
// then, so that the next such move is seen too.
static BOOL con_copy_send_cursor(COORD cursor) {
    BOOL set = con_direct_cursor(cursor);
    if (set) copy.shown_cursor = cursor;
    if (con_outside_window(cursor)) {
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (GetConsoleScreenBufferInfo(console.output_handle, &info))
            copy.shown_window = info.srWindow;
    }
    return set;
}

static void con_copy_flush(void) {
    uint32_t height = con_height();
    uint32_t scrolls = copy.pending_scrolls;
    if (scrolls > height / 2) {
        // A scroll by more than half the buffer leaves the rows between the
        // part moved and the part blanked as they were (the console blanks
        // only the source cells that the destination does not cover), so
        // every row is rewritten instead.
        con_band_add(0, height - 1);
    } else if (scrolls) {
        SMALL_RECT rect = {0, (SHORT)scrolls, (SHORT)(con_width() - 1), (SHORT)(height - 1)};
        CHAR_INFO fill;
        fill.Char.UnicodeChar = copy.chars[' '];
        fill.Attributes = copy.pending_fill;
        ScrollConsoleScreenBufferW(console.output_handle, &rect, nullptr, {0, 0}, &fill);
    }
    copy.pending_scrolls = 0;
    if (copy.band_top <= copy.band_bottom)
        con_transfer((uint32_t)copy.band_top, (uint32_t)copy.band_bottom, false);
    con_band_clear();
    // The window's rows where the module has moved them since, in one call
    // however many lines they moved by, and before the cursor, which then
    // lies inside them and moves the window no further.
    int32_t rows = console.screen.srWindow.Top - copy.shown_window.Top;
    if (rows) {
        con_direct_move_window(rows);
        copy.shown_window.Top = (SHORT)(copy.shown_window.Top + rows);
        copy.shown_window.Bottom = (SHORT)(copy.shown_window.Bottom + rows);
    }
    COORD c = copy.pending_cursor;
    if (copy.cursor_pending && (c.X != copy.shown_cursor.X || c.Y != copy.shown_cursor.Y))
        con_copy_send_cursor(c);
    copy.cursor_pending = 0;
    copy.flush_tick = GetTickCount();
}

// The cursor as the console is to show it. A line typed to the row's very
// end leaves the module's cursor one past the row's last cell, which the
// console refuses (error 87), keeping the cursor where it stood before the
// line grew (far behind after a Tab's completion): the last cell stands for
// it, where typing goes on after a Backspace.
static COORD con_shown_cursor(void) {
    COORD c = con_cursor();
    c.X = (SHORT)(c.X - ((uint16_t)c.X == con_width()));
    return c;
}

static void con_copy_show_cursor(void) {
    // The console refuses a position outside its buffer (error 87) and keeps
    // the cursor it had, so such a position is never handed over: what a
    // flush hands over is the last position that the console would have
    // taken, as the direct path leaves it.
    COORD c = con_shown_cursor();
    if ((uint16_t)c.X < con_width() && (uint16_t)c.Y < con_height()) {
        copy.pending_cursor = c;
        copy.cursor_pending = 1;
        // The window moves with each cursor outside it, so such a cursor is
        // handed over at once, as on the direct path.
        if (con_outside_window(c)) {
            con_copy_flush();
            return;
        }
    }
    if (GetTickCount() - copy.flush_tick >= CON_FLUSH_MS) con_copy_flush();
}

// The bytes, or when `wide` is given its units, into the copy.
static void con_copy_put(const char* cells, const WCHAR* wide, uint32_t count) {
    // As the console does: from the cursor on, row after row, up to the
    // buffer's last cell; nothing from a cursor beyond the buffer.
    uint32_t width = con_width(), height = con_height();
    uint32_t x = (uint16_t)con_cursor().X, y = (uint16_t)con_cursor().Y;
    if (x >= width || y >= height) return;
    uint32_t top = y;
    for (; count && y < height; y++, x = 0) {
        uint32_t n = width - x < count ? width - x : count;
        if (wide) {
            con_fill_wide(con_row(y) + x, n, wide);
            wide += n;
        } else {
            con_fill(con_row(y) + x, n, cells);
            cells += n;
        }
        count -= n;
    }
    con_band_add(top, y - 1);
}

static void con_copy_scroll(void) {
    uint32_t width = con_width(), height = con_height();
    // Pending scrolls are made as one call with one fill colour, and a large
    // buffer is not rewritten whole: flush first where either would not hold.
    if (copy.pending_scrolls &&
        (copy.pending_fill != console.colour ||
         (copy.pending_scrolls >= height / 2 && width * height > CON_REWRITE_CELLS)))
        con_copy_flush();
    copy.origin = (copy.origin + 1) % height;
    con_fill(con_row(height - 1), width, nullptr);
    copy.pending_scrolls++;
    copy.pending_fill = console.colour;
    // The changed rows move up with the rest; row 0 goes off the top.
    if (copy.band_top <= copy.band_bottom) {
        if (copy.band_top > 0) copy.band_top--;
        copy.band_bottom--;
    }
}

static void con_copy_drop(void) {
    if (copy.chars) VirtualFree(copy.chars, 0, MEM_RELEASE);
    copy.chars = nullptr;
    copy.cells = nullptr;
    copy.code_page = 0;
}

// One block for the byte table and `width` x `height` cells behind it,
// zeroed (as VirtualAlloc gives it); null without memory.
static WCHAR* con_copy_block(uint32_t width, uint32_t height) {
    return (WCHAR*)VirtualAlloc(
        nullptr, CON_BYTE_VALUES * sizeof(WCHAR) + (size_t)width * height * sizeof(CHAR_INFO),
        MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
}

// The byte table for the console's output code page as it is now, built
// again when the code page has changed; false where the copy cannot follow
// it: a code page of more than one byte per character, where a byte need
// not be a cell, or a table the system could not fill, which would put NULs
// where text belongs.
static bool con_load_table(void) {
    UINT cp = GetConsoleOutputCP();
    if (cp != 0 && cp == copy.code_page) return true;
    CPINFO info;
    if (!GetCPInfo(cp, &info) || info.MaxCharSize != 1) return false;
    char bytes[CON_BYTE_VALUES];
    for (uint32_t i = 0; i < CON_BYTE_VALUES; i++) bytes[i] = (char)i;
    if (MultiByteToWideChar(cp, 0, bytes, CON_BYTE_VALUES, copy.chars, CON_BYTE_VALUES) !=
        (int)CON_BYTE_VALUES)
        return false;
    copy.code_page = cp;
    return true;
}

// `info` is the console's state as con_reload read it, null when it could
// not be read.
static void con_copy_reload(const CONSOLE_SCREEN_BUFFER_INFO* info) {
    copy.origin = 0;
    copy.pending_scrolls = 0;
    con_band_clear();
    // What a called function may have changed besides the cells: the output
    // code page (the table follows it) and the buffer's size. The module
    // keeps the geometry of its snapshot, and its scroll rectangle, taken
    // from it, is refused whole by a smaller buffer (error 87) and moves
    // only part of a larger one, which no copy scrolled as a ring gives: the
    // direct path does so from then on, as it does for a code page the copy
    // cannot follow.
    if (!info || (uint16_t)info->dwSize.X != con_width() ||
        (uint16_t)info->dwSize.Y != con_height() || !con_load_table() ||
        !con_transfer(0, con_height() - 1, true)) {
        con_copy_drop();
        return;
    }
    copy.shown_cursor = info->dwCursorPosition;
    copy.shown_window = info->srWindow;
    copy.flush_tick = GetTickCount();
}

// The copy at `width` x `height` cells, neither fewer than it has: each row
// keeps its cells, and the cells it gains hold what the console put there.
// That is a cell of one blank in one colour for every new cell (Wine 8 gives
// attribute 0x07 whatever the text colour), read back from the console once
// rather than assumed. The copy is rebuilt in memory: reading a buffer of
// 280 x 9001 cells back from Wine's console takes about a second, the resize
// itself about 10 ms. False when the larger copy cannot be had.
static bool con_copy_resize(uint32_t width, uint32_t height) {
    uint32_t old_width = con_width(), old_height = con_height();
    if (height > CON_COPY_CELLS_MAX / width) return false;
    CHAR_INFO gained;
    SHORT gained_x = (SHORT)(width > old_width ? old_width : 0);
    SHORT gained_y = (SHORT)(width > old_width ? 0 : old_height);
    SMALL_RECT one = {gained_x, gained_y, gained_x, gained_y};
    if (!ReadConsoleOutputW(console.output_handle, &gained, {1, 1}, {0, 0}, &one)) return false;
    WCHAR* chars = con_copy_block(width, height);
    if (!chars) return false;
    memcpy(chars, copy.chars, CON_BYTE_VALUES * sizeof(WCHAR));
    CHAR_INFO* cells = (CHAR_INFO*)(chars + CON_BYTE_VALUES);
    for (uint32_t y = 0; y < height; y++) {
        CHAR_INFO* row = cells + (size_t)y * width;
        uint32_t kept = y < old_height ? old_width : 0;
        if (kept) memcpy(row, con_row(y), kept * sizeof(CHAR_INFO));
        for (uint32_t x = kept; x < width; x++) row[x] = gained;
    }
    VirtualFree(copy.chars, 0, MEM_RELEASE);
    copy.chars = chars;
    copy.cells = cells;
    copy.origin = 0;
    return true;
}

// ---- The seam: every operation goes the way that con_open took.

static bool con_copied(void) {
    return copy.cells != nullptr;
}

// The copy, when the console allows one: a code page of one byte per
// character, so that the byte table gives exactly the cells that the
// A-variant calls would write, and a buffer of at least two rows, so that a
// scroll moves something.
void con_screen_open(void) {
    uint32_t width = con_width(), height = con_height();
    if (copy.direct_only || width == 0 || height < 2 || height > CON_COPY_CELLS_MAX / width) return;
    copy.chars = con_copy_block(width, height);
    if (!copy.chars) return;
    copy.cells = (CHAR_INFO*)(copy.chars + CON_BYTE_VALUES);
    CONSOLE_SCREEN_BUFFER_INFO info;
    con_copy_reload(GetConsoleScreenBufferInfo(console.output_handle, &info) ? &info : nullptr);
}

void con_screen_close(void) {
    con_flush();
    con_copy_drop();
}

void con_flush(void) {
    if (con_copied()) con_copy_flush();
}

void con_reload(void) {
    // Other code may have moved the window (text through the console's
    // stream follows its cursor down): the module's window takes the rows
    // the console's has, on both ways, so that the next move starts from
    // where the window is.
    CONSOLE_SCREEN_BUFFER_INFO info;
    bool read = console.output_handle && GetConsoleScreenBufferInfo(console.output_handle, &info);
    if (read && (uint16_t)info.dwSize.Y == con_height()) {
        console.screen.srWindow.Top = info.srWindow.Top;
        console.screen.srWindow.Bottom = info.srWindow.Bottom;
    }
    if (con_copied()) con_copy_reload(read ? &info : nullptr);
}

void con_put_cells(const char* cells, uint32_t count) {
    if (con_copied()) {
        con_copy_put(cells, nullptr, count);
    } else {
        con_direct_put(cells, count);
    }
}

void con_put_wide_cells(const WCHAR* cells, uint32_t count) {
    if (con_copied()) {
        con_copy_put(nullptr, cells, count);
    } else {
        con_direct_put_wide(cells, count);
    }
}

void con_scroll_up(void) {
    if (con_copied()) {
        con_copy_scroll();
    } else {
        con_direct_scroll();
    }
}

void con_screen_show_cursor(void) {
    if (con_copied()) {
        con_copy_show_cursor();
    } else {
        con_direct_cursor(con_shown_cursor());
    }
}

BOOL con_screen_set_cursor(COORD cursor) {
    if (!con_copied()) return con_direct_cursor(cursor);
    con_copy_flush();
    return con_copy_send_cursor(cursor);
}

void con_screen_move_window(int32_t rows) {
    // Through the copy the move waits for the next flush, which makes it in
    // one call with every move since.
    if (!con_copied()) con_direct_move_window(rows);
}

bool con_screen_resize(COORD size, CONSOLE_SCREEN_BUFFER_INFO* after) {
    con_flush();
    HANDLE out = console.output_handle;
    if (!SetConsoleScreenBufferSize(out, size)) return false;
    // Where no larger copy can be had, the console has everything (flushed
    // above), and the direct path goes on from there.
    if (con_copied() && !con_copy_resize((uint16_t)size.X, (uint16_t)size.Y)) con_copy_drop();
    // A wider buffer's window keeps its rows and grows to the largest width
    // the console allows (Wine takes a wider one too, but no screen shows
    // it); Wine's console then moves it with the cursor, so that typing past
    // its right edge stays in view. A taller buffer keeps its window.
    COORD largest = GetLargestConsoleWindowSize(out);
    SHORT most = largest.X < size.X ? largest.X : size.X;
    if (GetConsoleScreenBufferInfo(out, after)) {
        SMALL_RECT window = after->srWindow;
        if (size.X > console.screen.dwSize.X && window.Right - window.Left + 1 < most) {
            if (window.Left > size.X - most) window.Left = (SHORT)(size.X - most);
            window.Right = (SHORT)(window.Left + most - 1);
            if (SetConsoleWindowInfo(out, TRUE, &window)) GetConsoleScreenBufferInfo(out, after);
        }
    } else {
        // Resized, but not to be read back: the window as the module had it.
        *after = console.screen;
        after->dwSize = size;
    }
    if (con_copied()) copy.shown_window = after->srWindow;
    return true;
}

void con_screen_clear(void) {
    con_flush();
    // 32-bit: a buffer holds far more than 2^16 cells.
    DWORD cells = (DWORD)(uint16_t)console.screen.dwSize.X * (uint16_t)console.screen.dwSize.Y;
    con_direct_clear(cells);
    if (con_copied()) con_fill(copy.cells, cells, nullptr);
}

// ---- Test hooks (console_testing.h).

int32_t con_writes_behind(void) {
    return con_copied();
}

void con_test_direct_only(uint32_t on) {
    copy.direct_only = on != 0;
}
