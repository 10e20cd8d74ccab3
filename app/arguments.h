// arguments.h: the arguments typed after a function's name at the prompt.
// Pure text steps without any platform header, so that they also build
// natively for tests and fuzzing.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Most arguments a line may give; one more is an argument that cannot be read.
// The highest ordinal a name may give: ordinals are 16-bit numbers.
enum : uint32_t { ARGS_MAX = 16, ARGS_ORDINAL_MAX = 0xFFFF };

// What a line holds: the name, up to the first blank, and the values of its
// arguments, each as wide as an address.
struct ArgumentLine {
    size_t name_size;           // bytes of the name
    uint32_t count;             // arguments read, at most ARGS_MAX
    uint32_t bad;               // 0, or the number (from 1) of the first one unread
    uintptr_t values[ARGS_MAX]; // values[0] is the first argument
};

// Reads the `size` bytes of `line` as a name and its arguments, separated by
// one or more blanks, blanks before and behind them counting for nothing. An
// argument is a decimal integer with an optional sign, a hexadecimal one
// (0x or 0X, digits of either case), or a text in double quotes in which \"
// is a quote, \\ a backslash and every other byte itself. `width` is the
// values' width in bits, 32 or 64 (more than an address holds counts as an
// address's): a decimal may run from the lowest signed value to the highest
// unsigned one, a negative one stored as its two's complement in `width`
// bits; a hexadecimal one up to the highest unsigned one. A text's value is
// the address of its bytes, which the step writes unescaped, with a NUL
// behind, over the line where the text stood; a NUL also goes over the blank
// that ends the name. So the line must be writable for `size` bytes, and
// must live as long as the values are used. Reading stops at the first
// argument that is none of these, or at the one after ARGS_MAX; its number
// goes to `bad`, and the values read before it stay. Nothing outside the
// line's `size` bytes is read or written.
void args_read(char* line, size_t size, uint32_t width, ArgumentLine* out);
// The ordinal that the `size` bytes of a name (args_read's name_size) give:
// '#' and then decimal digits alone (leading zeros among them), of value 1
// to ARGS_ORDINAL_MAX; 0 for every other name, '#' alone, '#' with anything
// but digits behind it, and the values 0 and above ARGS_ORDINAL_MAX. Nothing
// outside the `size` bytes is read.
uint32_t args_ordinal(const char* name, size_t size);
