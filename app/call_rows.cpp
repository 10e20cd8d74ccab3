// call_rows.cpp: the rows below a call's result line. What the result
// points to is read only where VirtualQuery shows committed, readable pages
// without a guard (a guard page would be taken by the read, and the stack
// it guards would lose its warning), never below 0x10000, where no
// allocation ever lies; the bytes are copied by ReadProcessMemory, which
// fails rather than faults should a thread of the called function free
// them in between. The checks and the writing of each row are the pure
// steps of reading.cpp.
#include "app/call_rows.h"

#include "app/reading.h"
#include "app/texts.h"
#include "runtime/console/console.h"
#include "runtime/library/library.h"
#include "runtime/strings/strings.h"

#include <windows.h>

#include <string.h>

// Below this no address is read: the lowest 64 KiB are never allocated.
static const uintptr_t ROWS_LOWEST = 0x10000;
// The page protections that let a byte be read.
static const DWORD ROWS_READABLE = PAGE_READONLY | PAGE_READWRITE | PAGE_WRITECOPY |
                                   PAGE_EXECUTE_READ | PAGE_EXECUTE_READWRITE |
                                   PAGE_EXECUTE_WRITECOPY;

// Copies up to `size` bytes from `address` into `copy`, as far as the pages
// from there on are committed and readable; gives the bytes copied.
static size_t rows_copy_memory(uintptr_t address, uint8_t* copy, size_t size) {
    if (address < ROWS_LOWEST) return 0;
    size_t readable = 0;
    while (readable < size) {
        uintptr_t at = address + readable;
        if (at < address) break; // past the top of the address space
        MEMORY_BASIC_INFORMATION info;
        if (!VirtualQuery((const void*)at, &info, sizeof info)) break;
        if (info.State != MEM_COMMIT || (info.Protect & (PAGE_GUARD | PAGE_NOACCESS)) ||
            !(info.Protect & ROWS_READABLE))
            break;
        uintptr_t end = (uintptr_t)info.BaseAddress + info.RegionSize;
        if (end <= at) break;
        size_t span = end - at < size - readable ? (size_t)(end - at) : size - readable;
        readable += span;
    }
    SIZE_T copied = 0;
    if (!readable ||
        !ReadProcessMemory(GetCurrentProcess(), (const void*)address, copy, readable, &copied))
        return 0;
    return (size_t)copied;
}

// The cells a row may fill: the buffer's width less one, so that the cursor
// stays on the row, and no more than a print writes.
static uint32_t rows_cells(void) {
    int32_t width = con_buffer_width();
    uint32_t cells = width > 1 ? (uint32_t)width - 1 : CON_PRINT_MAX;
    return cells < CON_PRINT_MAX ? cells : CON_PRINT_MAX;
}

// Prints the row at `start`, UTF-8, cut to the row's cells, and gives the
// work area back.
static void rows_print_from(char* start) {
    str_protect();
    con_print_utf8(start, rows_cells());
    con_new_line();
    work_cursor = start;
}

// The cells that the row of `id` leaves for its text (its %s): the row's
// cells less those of the row filled in with an empty text, which is ASCII.
static uint32_t rows_cells_for_text(TextId id, const FormatInserts* inserts) {
    FormatInserts empty = *inserts;
    empty.texts[0] = "";
    char* start = texts_fill(id, &empty);
    size_t used = (size_t)(work_cursor - start);
    work_cursor = start;
    uint32_t cells = rows_cells();
    return used < cells ? cells - (uint32_t)used : 0;
}

// Prints the row of `id` with the text at `text` (a temporary string, the
// cursor on its NUL) as its %s, and gives the work area back from `text` on.
static void rows_print_with_text(TextId id, FormatInserts* inserts, char* text) {
    str_protect();
    inserts->texts[0] = text;
    rows_print_from(texts_fill(id, inserts));
    work_cursor = text;
}

#if defined(__x86_64__)
// True when the 64 bits say more than their low half: the upper half is
// neither 0 nor the sign extension of the lower.
static bool rows_wide_value(uint64_t value) {
    uint32_t high = (uint32_t)(value >> 32);
    return high != 0 && (int64_t)value != (int64_t)(int32_t)(uint32_t)value;
}

// Temporary string: the signed decimal of all 64 bits.
static char* rows_int64(uint64_t value) {
    char* start = work_cursor;
    if (str_room() >= READING_DECIMAL_MAX)
        work_cursor += reading_int64(work_cursor, (int64_t)value);
    *work_cursor = '\0';
    return start;
}
#endif

// "Points to:" and the text at the result's address, when there is one.
static void rows_points_to(uintptr_t address) {
    char* start = work_cursor;
    if (str_room() < 2 * READING_TEXT_MAX) return;
    uint8_t* copy = (uint8_t*)start;
    size_t size = rows_copy_memory(address, copy, READING_TEXT_MAX);
    size_t narrow = reading_text8(copy, size);
    size_t wide = narrow >= 2 ? 0 : reading_text16(copy, size);
    if (!narrow && !wide) return;
    // The row goes behind the copy.
    work_cursor = start + READING_TEXT_MAX;
    FormatInserts inserts = {};
    uint32_t cells = rows_cells_for_text(TEXT_POINTS_TO, &inserts);
    char* text = work_cursor;
    work_cursor += reading_quote(text, str_room(), cells, copy, wide ? wide : narrow, wide != 0);
    rows_print_with_text(TEXT_POINTS_TO, &inserts, text);
    work_cursor = start;
}

// "Argument K: " and what the buffer or cell holds.
static void rows_argument(const ArgumentRoom* room) {
    FormatInserts inserts = {};
    inserts.numbers[0] = room->argument;
    if (room->kind == ARGS_KIND_CELL) {
        uint64_t value;
        memcpy(&value, room->bytes, 8);
        inserts.numbers[1] = (uint32_t)value;
#if defined(__x86_64__)
        if (rows_wide_value(value)) {
            rows_print_with_text(TEXT_ARGUMENT_CELL_64, &inserts, rows_int64(value));
            return;
        }
#endif
        rows_print_from(texts_fill(TEXT_ARGUMENT_CELL, &inserts));
        return;
    }
    uint32_t cells = rows_cells_for_text(TEXT_ARGUMENT_HOLDS, &inserts);
    char* text = work_cursor;
    size_t size = reading_text8(room->bytes, room->size);
    if (size)
        work_cursor += reading_quote(text, str_room(), cells, room->bytes, size, false);
    else
        work_cursor += reading_hex(text, str_room(), cells, room->bytes, room->size);
    rows_print_with_text(TEXT_ARGUMENT_HOLDS, &inserts, text);
}

void rows_print(const ArgumentLine* line) {
    uintptr_t result = lib_call_result();
#if defined(__x86_64__)
    if (rows_wide_value(result)) {
        FormatInserts inserts = {};
        inserts.numbers[0] = (uint32_t)(result >> 32);
        inserts.numbers[1] = (uint32_t)result;
        rows_print_with_text(TEXT_RESULT_64, &inserts, rows_int64(result));
    }
#endif
    rows_points_to(result);
#if defined(__i386__)
    // Only the x87 stack tells a floating result (lib_call_floating): the
    // 64-bit exe has none to show, nor the decimal's code to carry.
    double floating;
    if (lib_call_floating(&floating) && str_room() > READING_DECIMAL_MAX) {
        FormatInserts inserts = {};
        char* text = work_cursor;
        work_cursor += reading_shortest(text, floating);
        rows_print_with_text(TEXT_FLOATING, &inserts, text);
    }
#endif
    for (uint32_t i = 0; i < line->rooms; i++) rows_argument(&line->room[i]);
}
