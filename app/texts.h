// texts.h: every sentence and word the tool shows its user, in one table:
// the dialog's title and filter, the boxes, the row of an export without a
// name (the prompt reads the same mark before an ordinal: ARGS_ORDINAL_MARK
// in arguments.cpp), the prompt, the endings of a run and why an argument
// cannot be read, the rows below a call's result, the fault lines, the
// reason rows and the machine names in them. Each sentence is one row,
// whole, with a placeholder (format.h: %d, %u, %x, %h, %s) where a number or
// a name goes in. A changed ending or a new reason is one edit here. Uses
// the formatter.
#pragma once

#include "app/format.h"

#include <stdint.h>

// X(id, text): the table's rows, in the order of their ids.
#define TEXTS_TABLE(X)                                                                             \
    X(TEXT_CHOOSE_TITLE, "Choose a DLL")                                                           \
    X(TEXT_CHOOSE_DEFAULT, "*.dll")                                                                \
    X(TEXT_CHOOSE_FILTER, "DLL Files|*.dll|Node add-ons|*.node|All files|*.*")                     \
    X(TEXT_BOX_CAPTION, "Error")                                                                   \
    X(TEXT_NO_CONSOLE, "No console could be opened")                                               \
    X(TEXT_NO_FILE, "File does not exist")                                                         \
    X(TEXT_NO_MEMORY, "Not enough memory to start")                                                \
    X(TEXT_ORDINAL_ROW, "#%u")                                                                     \
    X(TEXT_PROMPT, "Enter the function to call: ")                                                 \
    X(TEXT_NOT_A_FUNCTION, "Error, not a function! Press enter to quit")                           \
    X(TEXT_ARGUMENT_UNREAD, "Error, argument %u cannot be read (%s)! Press enter to quit")         \
    X(TEXT_REASON_FORM, "not a number, text, floating value, buffer or cell")                      \
    X(TEXT_REASON_QUOTE, "the quote is not closed")                                                \
    X(TEXT_REASON_RANGE, "out of range")                                                           \
    X(TEXT_REASON_TOO_MANY, "too many arguments")                                                  \
    X(TEXT_REASON_BUFFER_SIZE, "a buffer holds 1 to 4096 bytes")                                   \
    X(TEXT_REASON_NO_ROOM, "no room left for it")                                                  \
    X(TEXT_RESULT, "Result: %d")                                                                   \
    X(TEXT_RESULT_64, "64-bit result: %s (0x%x%x)")                                                \
    X(TEXT_POINTS_TO, "Points to: %s")                                                             \
    X(TEXT_FLOATING, "Floating result: %s")                                                        \
    X(TEXT_ARGUMENT_HOLDS, "Argument %u: %s")                                                      \
    X(TEXT_ARGUMENT_CELL, "Argument %u: %d")                                                       \
    X(TEXT_ARGUMENT_CELL_64, "Argument %u: %d (64 bits: %s)")                                      \
    X(TEXT_CALLED, "Function called! Press enter to quit")                                         \
    X(TEXT_EXCEPTION_IN_FUNCTION, "Error, exception %x in the function! Press enter to quit")      \
    X(TEXT_EXCEPTION_UNHANDLED, "Error, exception %x! Press enter to quit")                        \
    X(TEXT_NOT_LOADED_MACHINE, "Not loaded: it is built for %s")                                   \
    X(TEXT_NOT_LOADED_MACHINE_NUMBER, "Not loaded: it is built for machine 0x%h")                  \
    X(TEXT_NOT_LOADED_NEEDS, "Not loaded: it needs %s, which was not found")                       \
    X(TEXT_NOT_LOADED_NEEDS_FUNCTION, "Not loaded: it needs %s from %s, which was not found")      \
    X(TEXT_A_FUNCTION, "a function")                                                               \
    X(TEXT_NOT_LOADED_ERROR, "Not loaded: error %u")                                               \
    X(TEXT_NOT_LOADED_ERROR_TEXT, "Not loaded: error %u: %s")                                      \
    X(TEXT_NOT_LOADED_ERROR_EXCEPTION, "Not loaded: error %u (exception %x)")                      \
    X(TEXT_MACHINE_X86, "x86")                                                                     \
    X(TEXT_MACHINE_X64, "x64")                                                                     \
    X(TEXT_MACHINE_ARM64, "ARM64")                                                                 \
    X(TEXT_MACHINE_ARM, "ARM")                                                                     \
    X(TEXT_MACHINE_IA64, "IA-64")

#define TEXTS_ID(id, text) id,
enum TextId : uint32_t { TEXTS_TABLE(TEXTS_ID) TEXT_COUNT };
#undef TEXTS_ID

// The texts one after another, each ended by its NUL, and where each one
// begins, worked out by the compiler: a text named by a constant id costs
// the image what the bare literal would, with no table of addresses (nor
// their relocations) beside it.
extern const char TEXTS_BLOCK[];
struct TextsOffsets {
    uint16_t at[TEXT_COUNT];
};
#define TEXTS_SIZE(id, text) +sizeof text
// Bytes of the whole block: every text, each with its NUL.
constexpr uint32_t TEXTS_BLOCK_SIZE = 0 TEXTS_TABLE(TEXTS_SIZE);
#undef TEXTS_SIZE
static_assert(TEXTS_BLOCK_SIZE <= 0x10000, "each text begins at an offset that 16 bits hold");
constexpr TextsOffsets texts_offsets(void) {
#define TEXTS_SIZE(id, text) sizeof text,
    const uint32_t sizes[TEXT_COUNT] = {TEXTS_TABLE(TEXTS_SIZE)};
#undef TEXTS_SIZE
    TextsOffsets offsets{};
    uint32_t at = 0;
    for (uint32_t id = 0; id < TEXT_COUNT; id++) {
        offsets.at[id] = (uint16_t)at;
        at += sizes[id];
    }
    return offsets;
}
// One table for the whole image: an inline variable, not one per source
// file that looks an id up at run time.
inline constexpr TextsOffsets TEXTS_OFFSETS = texts_offsets();

// The text of the id.
inline const char* texts_get(TextId id) {
    return TEXTS_BLOCK + TEXTS_OFFSETS.at[id];
}
// Bytes of the id's text, its NUL not counted; for a constant id a constant.
constexpr uint32_t texts_size(TextId id) {
    return (id + 1 < TEXT_COUNT ? TEXTS_OFFSETS.at[id + 1] : TEXTS_BLOCK_SIZE) -
           TEXTS_OFFSETS.at[id] - 1;
}

// Temporary string at work_cursor: the row of the id with its placeholders
// filled in from `inserts` (format.h), cut to the work area's room.
inline char* texts_fill(TextId id, const FormatInserts* inserts) {
    return format_row(texts_get(id), inserts);
}
