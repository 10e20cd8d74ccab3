// con_screen.h: the console module's way to the screen, for the module's own
// sources only. Output reaches the screen buffer one of two ways: into the
// write-behind copy, which con_flush brings to the console, or straight to
// the console as the calls the operations name (the direct path, where no
// copy can be had). con_open chooses once; con_reload may fall back to the
// direct path. Every operation below, and con_put_cells, con_scroll_up,
// con_flush and con_reload of console.h, acts on whichever way is taken, so
// that the rest of the module never asks which it is.
//
// The layer reads the module's record (handles, the snapshot with the
// module's cursor, the colour) and fills its count cells, fill cell and
// scroll rectangle; its own state is a record of its own in con_screen.cpp.
#pragma once

#include "runtime/console/console.h"

// The one console record of the process, kept by console.cpp.
extern ConsoleState console;

// The module's cursor is the snapshot's cursor field.
inline COORD& con_cursor(void) {
    return console.screen.dwCursorPosition;
}

// Takes the copy for the console just opened, when it allows one: a code
// page of one byte per character and a buffer of at least two rows.
void con_screen_open(void);
// Brings the console up to date and drops the copy; on to the direct path.
void con_screen_close(void);
// Hands the module's cursor to the console after an operation moved it: at
// once on the direct path, with the next flush through the copy.
void con_screen_show_cursor(void);
// Hands `cursor` to the console at once, after everything pending; the
// console's answer (nonzero when set).
BOOL con_screen_set_cursor(COORD cursor);
// Makes the buffer `size` (neither narrower nor shorter than it is), after
// everything pending; a wider buffer's window widens as far as the largest
// window allows. The copy takes the new size, keeping its cells. True with
// the console's geometry afterwards in `after`; false when the console
// refused the size, and nothing changed. The module's geometry is the
// caller's to set.
bool con_screen_resize(COORD size, CONSOLE_SCREEN_BUFFER_INFO* after);
// Moves the console's window `rows` down (up when negative), as the module
// has moved its own: at once on the direct path, with the next flush
// through the copy.
void con_screen_move_window(int32_t rows);
// As con_put_cells, for `count` UTF-16 units, each one cell as it is.
void con_put_wide_cells(const WCHAR* cells, uint32_t count);
// Blanks every cell of the buffer in the current colour, after everything
// pending; the cursor stays.
void con_screen_clear(void);
