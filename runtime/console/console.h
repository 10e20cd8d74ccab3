// console.h: the process's text console. Output goes into the cells of the
// screen buffer at a cursor that this module keeps itself; input reads the
// console's input records one at a time, with an echo of its own.
//
// One snapshot of the screen buffer is taken at con_open. From then on the
// module keeps the cursor, the colour and the geometry itself and never asks
// the console for its state again (but for the geometry after con_widen or
// con_make_room changed it): a console resized or scrolled by the user
// afterwards is not seen. Text that runs below the window goes on in the
// buffer's rows below it, and the window's rows follow the cursor down, as
// they follow a console's own output; only text that runs below the buffer's
// last row scrolls the whole buffer up. So the rows above the window keep
// what was written, for the console's scroll bar to bring back. Text is never written through the
// console's text stream, so no byte is interpreted: every byte, control codes included, becomes one
// character cell, the character the console's output code page gives it. Text in UTF-8
// (con_print_utf8) is written as the characters it spells instead, whatever
// that code page, each UTF-16 unit of it one cell.
//
// Write-behind. Every console call is a round trip to the console host, and a
// listing would cost several per line. So con_open also reads the whole
// screen buffer into a copy in memory; output changes the copy, and the
// console is brought up to date (con_flush) only when it must be: before
// every input read or poll, before the title, locate, clear, cursor-size and
// close operations, and at least every CON_FLUSH_MS while output keeps
// coming. Whoever hands the console to other code (a called function) flushes
// first and calls con_reload afterwards. The screen then is the same, cell
// for cell, as if every operation had gone to the console at once. Where no
// copy can be had (no memory, no readable console, a multi-byte output code
// page, a buffer of one row), or no longer (a called function changed the
// buffer's size or chose such a code page, or no memory for a copy widened
// by con_widen), each operation goes straight to the console instead, as
// the calls it names.
//
// Line input and key polling produce temporary strings in the work area and
// follow its discipline (strings.h). Uses the public header of the strings
// module; no other module.
#pragma once

#include <windows.h>

#include <stdint.h>

// 1 when the program is built for the console subsystem and uses the console
// it was started with (never allocated or freed here); 0 for the tool, which
// allocates a console of its own. A compile definition may override it.
#ifndef CONSOLE_BUILD
#define CONSOLE_BUILD 0
#endif

// The one console record of the process; every field starts at zero, and
// con_open sets erase_char.
struct ConsoleState {
    DWORD event_count;   // count cell: records read, events waiting, cells cleared
    DWORD cells_written; // count cell of the two writes of con_put_cells
    CHAR_INFO fill_cell; // what a scroll puts into the row it uncovers
    uint8_t is_open;     // 1 from a successful con_open until con_close
    uint8_t is_attached; // 1 when the console is the one the process already had
    HANDLE input_handle;
    HANDLE output_handle; // the screen buffer every output call names; 0 when closed
    // The snapshot taken at open. dwCursorPosition is the module's own cursor;
    // dwSize is the buffer, srWindow.Right/Bottom the window's right column and
    // bottom row, dwMaximumWindowSize the bounds of con_locate.
    CONSOLE_SCREEN_BUFFER_INFO screen;
    SMALL_RECT scroll_rect;
    CONSOLE_CURSOR_INFO cursor_info;
    uint16_t colour; // attribute of every cell written: foreground + 16 * background
    char erase_char; // what Backspace leaves in line input: a blank
    INPUT_RECORD input_record;
    // The write-behind copy keeps a record of its own (con_screen.cpp).
};

enum : uint32_t {
    CON_PRINT_MAX = 250,      // bytes of one text that con_print writes; the rest is dropped
    CON_CURSOR_SIZE_MAX = 10, // con_set_cursor_size: 1 to 10 tenths of a cell, 0 hides it
    CON_FLUSH_MS = 25,        // longest time output stays unseen while it keeps coming
    CON_TITLE_MAX = 1023,     // UTF-16 units of a title; the rest is dropped
    CON_ALLOCATE_TRIES = 3,   // AllocConsole calls before con_open gives up
    // The widest buffer con_widen makes: the prompt and a name of 1,283
    // characters (C++ names of real DLLs run to 1,272). Wine takes buffers
    // up to 32,767 columns at every height up to 32,767 rows, but the copy
    // of a wider buffer would not fit its cap on a tall one, and resizing
    // costs the console host about 3 ms per 100,000 cells. Measured on a
    // buffer of 120 x 9001 (bench_widen): widened to 1,301 columns the tool
    // commits 46 MB at its prompt (37 MB at 1,024, 6 MB unwidened) and
    // reaches it 150 ms later than unwidened (about 60 ms at 1,024).
    CON_WIDTH_MAX = 1312,
    // The largest buffer con_make_room makes: 4,194,304 cells, a copy of
    // 16 MiB, and at most 32,766 rows, so that the cursor's row one below
    // the last still is a row number of the console's signed 16-bit fields
    // below their largest.
    CON_ROOM_CELLS_MAX = 1u << 22,
    CON_ROOM_ROWS_MAX = 32766,
};

// Creates the console (or, in a CONSOLE_BUILD, takes the one the process has)
// and takes the snapshot. A console the process holds already (a starter's
// that it shares) is let go first, so that the console is its own. Returns
// the initial colour; 0 when already open or when no console could be had,
// but also for a console of black text on black: con_is_open tells them apart.
int32_t con_open(void);
// 1 from a successful con_open until con_close, else 0.
int32_t con_is_open(void);
// The buffer's width in cells as the snapshot at open found it, or as
// con_widen made it since; 0 while closed.
int32_t con_buffer_width(void);
// Frees the console unless it is attached; the module is closed afterwards.
void con_close(void);
// Brings the console up to date with the module's output; call it before
// anything else may look at or write to the console. Nothing on the direct path.
void con_flush(void);
// Reads the console back into the copy after something else may have written
// to it (a called function), with its output code page and its cursor and
// window; pending output not flushed before is lost.
void con_reload(void);
// Makes the screen buffer at least `columns` wide (at most CON_WIDTH_MAX),
// keeping its height and every cell, and widens the window as far as the
// largest window allows; wrap, scrolling and line input use the new width
// from then on. Gives the buffer's width afterwards, unchanged when it was
// wide enough; 0 when no console is open or the console refused, and then
// nothing has changed.
int32_t con_widen(uint32_t columns);
// Makes the buffer at least `rows` tall, as far as CON_ROOM_CELLS_MAX cells
// and CON_ROOM_ROWS_MAX rows allow a buffer `columns` wide (its own width
// when it is wider; at most CON_WIDTH_MAX), so that a later con_widen to
// `columns` keeps within the cells; keeps its width, its window, the cursor
// and every cell. A buffer as tall or taller stays as it is. Gives the
// buffer's height afterwards; 0 when no console is open or the console
// refused, and then nothing has changed.
int32_t con_make_room(uint32_t rows, uint32_t columns);
// Sets the console window's title to the characters of a UTF-8 text, at
// most CON_TITLE_MAX of them (null as the empty title); nonzero when set.
int32_t con_set_title(const char* title);

// Writes up to 250 bytes of the text at the cursor, scrolling the buffer first
// as far as the text runs below its last row, and moves the cursor behind
// it; the window follows the cursor. Null or "" does nothing.
void con_print(const char* text);
// con_print, then con_new_line.
void con_print_line(const char* text);
// con_print for a text in UTF-8: each character goes into the cells as
// itself, whatever the console's output code page (a character beyond
// U+FFFF takes two cells, as the console keeps it; a byte that begins no
// UTF-8 character is one cell of U+FFFD). Writes at most `cells` cells and
// at most CON_PRINT_MAX, never half a character; the rest is dropped.
void con_print_utf8(const char* text, uint32_t cells);
// Puts the cursor at the start of the next row, scrolling the buffer on its
// last row; the window follows the cursor.
void con_new_line(void);
// The cursor's column: 0 at the start of a row.
uint32_t con_column(void);
// Moves the cursor to column x, row y (low 16 bits of each), the window with
// it; 0 when outside the maximum window size, else the console's answer
// (nonzero when set).
int32_t con_locate(uint32_t x, uint32_t y);
// Sets the colour of what is written from now on; 1 when set, 0 when either is 16 or more.
int32_t con_set_colour(uint32_t foreground, uint32_t background);
// Blanks every cell of the buffer in the current colour; the cursor goes to (0, 0).
void con_clear(void);
// Cursor size 1 to 10 (tenths of a cell), 0 hides it; 0 when above 10, else
// the console's answer (nonzero when set).
int32_t con_set_cursor_size(uint32_t size);

// Writes `count` bytes of `cells` into the buffer at the cursor, in the current
// colour, continuing on the next row at the buffer's right edge. The cursor stays.
void con_put_cells(const char* cells, uint32_t count);
// Moves the whole buffer up one row; the last row becomes blanks in the
// current colour. The cursor stays.
void con_scroll_up(void);

// Waits for and takes one input record. Returns the character in bits 0-7 and
// the low byte of the scan code in bits 8-15 for a key press, 0 for anything else.
uint32_t con_read_key(void);
// Reads a line up to Enter with echo at the cursor, Backspace as the only
// editing key; returns it as a temporary string at work_cursor, the cursor
// on its NUL. A read that fails (no console) ends the line as Enter would.
// Its keys are those of con_line_key.
char* con_read_line(void);

// A line being typed at the cursor into a block of the caller's, for a
// caller that handles some keys itself (con_read_line is the loop of
// con_line_key alone). The line never wraps: it ends at the row's end, and
// at `room` bytes; no NUL is written.
struct ConLine {
    char* text;    // the block, `room` bytes
    uint32_t size; // bytes typed
    uint32_t room;
};
enum : uint32_t { CON_KEY_BACKSPACE = 8, CON_KEY_TAB = 9, CON_KEY_ENTER = 13 };
// Waits for one input record and applies it to the line: a printable key
// (32 and up) is added and echoed, Backspace takes the last byte off and
// blanks its cell; other keys change nothing. Gives the key's character:
// CON_KEY_ENTER also when the read failed (no console), 0 for a record that
// is no key press.
uint32_t con_line_key(ConLine* line);
// Adds the bytes to the line and echoes them as typed keys are, control
// bytes included (a cell each), as far as the row's end and the room allow;
// gives the bytes added.
uint32_t con_line_type(ConLine* line, const char* bytes, uint32_t count);
// Echoes the line's bytes again at the cursor, where it goes on (behind a
// prompt printed anew, say), as far as the row's end allows: a line longer
// than the row has cells left keeps what shows.
void con_line_echo(ConLine* line);
// Takes the last `count` bytes off the line (at most its size) as as many
// Backspaces do.
void con_line_erase(ConLine* line, uint32_t count);
// Does not wait. Returns a temporary string at work_cursor: empty, or the
// character of one key press (0xFF for none) followed by its scan-code byte.
char* con_poll_key(void);
