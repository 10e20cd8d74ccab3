// arguments.h: the arguments typed after a function's name at the prompt.
// Pure text steps without any platform header, so that they also build
// natively for tests and fuzzing (the floating values go through the C
// library's conversion).
#pragma once

#include <stddef.h>
#include <stdint.h>

enum : uint32_t {
    ARGS_MAX = 16,             // places a call takes; an argument needing one more is too many
    ARGS_BUFFER_MAX = 4096,    // bytes of one buffer [N]
    ARGS_CELL_SIZE = 8,        // bytes of one cell &N, on both exes
    ARGS_ROOM_MAX = 16384,     // bytes all of a line's buffers and cells take together
    ARGS_ROOM_ALIGN = 16,      // where each buffer and cell begins
    ARGS_ORDINAL_MAX = 0xFFFF, // the highest ordinal a name may give: a 16-bit number
};

// Why an argument cannot be read; ARGS_FINE while every one can.
enum ArgsReason : uint32_t {
    ARGS_FINE,
    ARGS_BAD_FORM,        // no number, text, floating value, buffer or cell
    ARGS_BAD_QUOTE,       // a text whose quote is not closed
    ARGS_BAD_RANGE,       // a number or floating value beyond its type
    ARGS_BAD_TOO_MANY,    // it would take a place past ARGS_MAX
    ARGS_BAD_BUFFER_SIZE, // a buffer of 0 or more than ARGS_BUFFER_MAX bytes
    ARGS_BAD_NO_ROOM,     // past the room of the line's buffers and cells
};

// What an argument is, as far as the call's rows need to know.
enum ArgsKind : uint32_t { ARGS_KIND_BUFFER, ARGS_KIND_CELL };

// A buffer or a cell of the line: which argument (from 1), where its bytes
// lie in the room and how many.
struct ArgumentRoom {
    uint32_t argument;
    uint32_t kind; // ArgsKind
    uint8_t* bytes;
    uint32_t size;
};

// What a line holds: the name, up to the first blank, and the places of its
// arguments, each as wide as the values' width.
struct ArgumentLine {
    size_t name_size;           // bytes of the name
    uint32_t arguments;         // arguments read
    uint32_t count;             // places filled, at most ARGS_MAX
    uint32_t bad;               // 0, or the number (from 1) of the first argument unread
    uint32_t reason;            // why it is unread (ArgsReason)
    uint32_t rooms;             // buffers and cells read, in the order typed
    uintptr_t values[ARGS_MAX]; // values[0] is the first place
    ArgumentRoom room[ARGS_MAX];
};

// Reads the `size` bytes of `line` as a name and its arguments, separated by
// one or more blanks, blanks before and behind them counting for nothing.
// `width` is the places' width in bits, 32 or 64 (more than an address
// holds counts as an address's). An argument is
// - a decimal integer with an optional sign, or a hexadecimal one (0x or 0X,
//   digits of either case): a decimal from the lowest signed value to the
//   highest unsigned one of the width, a negative one as its two's
//   complement; a hexadecimal one up to the highest unsigned one;
// - a text in double quotes in which \" is a quote, \\ a backslash and every
//   other byte itself: its value is the address of its bytes, which the
//   step writes unescaped, with a NUL behind, over the line where the text
//   stood (a NUL also goes over the blank that ends the name);
// - a floating value, a decimal with a point or an exponent or both, read
//   correctly rounded as a double, or with the suffix f or F as a float; at
//   width 32 a double takes two places, its low half first;
// - a buffer [N] of N zero bytes, 1 to ARGS_BUFFER_MAX, or a cell &N of
//   ARGS_CELL_SIZE bytes holding the integer N sign-extended to 64 bits:
//   each laid out in `room` (`room_size` bytes, of which at most
//   ARGS_ROOM_MAX are used), ARGS_ROOM_ALIGN-aligned, its address the value.
// So the line must be writable for `size` bytes and live, as the room does,
// as long as the values are used. Reading stops at the first argument that
// cannot be read; its number goes to `bad` and why to `reason`, and the
// places read before it stay. Nothing outside the line's `size` bytes and
// the room's `room_size` is read or written.
void args_read(char* line, size_t size, uint32_t width, uint8_t* room, size_t room_size,
               ArgumentLine* out);
// The ordinal that the `size` bytes of a name (args_read's name_size) give:
// '#' and then decimal digits alone (leading zeros among them), of value 1
// to ARGS_ORDINAL_MAX; 0 for every other name, '#' alone, '#' with anything
// but digits behind it, and the values 0 and above ARGS_ORDINAL_MAX. Nothing
// outside the `size` bytes is read.
uint32_t args_ordinal(const char* name, size_t size);
