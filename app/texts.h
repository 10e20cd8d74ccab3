// texts.h: every text the tool shows its user, in one table: the dialog's
// title and filter, the boxes, the prompt, the endings of a run, the fault
// lines and the fixed words of the reason row. A changed ending or a new
// reason is one edit here. Uses the public header of the strings module.
#pragma once

#include <stdint.h>

// X(id, text): the table's rows, in the order of their ids.
#define TEXTS_TABLE(X)                                                                             \
    X(TEXT_CHOOSE_TITLE, "Choose a DLL")                                                           \
    X(TEXT_CHOOSE_DEFAULT, "*.dll")                                                                \
    X(TEXT_CHOOSE_FILTER, "DLL Files|*.dll")                                                       \
    X(TEXT_BOX_CAPTION, "Error")                                                                   \
    X(TEXT_NO_CONSOLE, "No console could be opened")                                               \
    X(TEXT_NO_FILE, "File does not exist")                                                         \
    X(TEXT_NO_MEMORY, "Not enough memory to start")                                                \
    X(TEXT_PROMPT, "Enter the function to call: ")                                                 \
    X(TEXT_NOT_A_FUNCTION, "Error, not a function! Press enter to quit")                           \
    X(TEXT_ARGUMENT, "Error, argument ")                                                           \
    X(TEXT_ARGUMENT_UNREAD, " cannot be read! Press enter to quit")                                \
    X(TEXT_RESULT, "Result: ")                                                                     \
    X(TEXT_CALLED, "Function called! Press enter to quit")                                         \
    X(TEXT_EXCEPTION, "Error, exception ")                                                         \
    X(TEXT_EXCEPTION_IN_FUNCTION, " in the function! Press enter to quit")                         \
    X(TEXT_EXCEPTION_UNHANDLED, "! Press enter to quit")                                           \
    X(TEXT_NOT_LOADED, "Not loaded: ")                                                             \
    X(TEXT_BUILT_FOR, "it is built for ")                                                          \
    X(TEXT_NEEDS, "it needs ")                                                                     \
    X(TEXT_NOT_FOUND, ", which was not found")                                                     \
    X(TEXT_FROM, " from ")                                                                         \
    X(TEXT_A_FUNCTION, "a function")                                                               \
    X(TEXT_ERROR, "error ")                                                                        \
    X(TEXT_ERROR_TEXT, ": ")                                                                       \
    X(TEXT_ERROR_EXCEPTION, " (exception ")                                                        \
    X(TEXT_ERROR_EXCEPTION_END, ")")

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
constexpr TextsOffsets TEXTS_OFFSETS = texts_offsets();

// The text of the id.
inline const char* texts_get(TextId id) {
    return TEXTS_BLOCK + TEXTS_OFFSETS.at[id];
}

// Temporary string at work_cursor: the line that ends a run on an exception,
// "Error, exception XXXXXXXX" and then " in the function! Press enter to
// quit" for one that ended the called function, "! Press enter to quit" for
// one that nothing handled.
char* texts_exception_line(uint32_t code, bool in_function);
