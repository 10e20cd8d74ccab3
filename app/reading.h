// reading.h: what a call's result and its buffers hold, read as the rows
// below the result line show it: bytes checked as a text (8-bit UTF-8 or
// UTF-16), a text quoted and cut to a row, bytes as hex, a floating value
// as its shortest decimal, a 64-bit integer in decimal. Pure steps on plain
// memory without any platform header (the decimal goes through the C
// library's conversions), so that they also build natively for tests and
// fuzzing; which memory may be read at all is the caller's to know.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum : uint32_t {
    READING_TEXT_MAX = 4096,  // bytes within which a text's NUL must lie
    READING_DECIMAL_MAX = 32, // bytes of a shortest decimal or a 64-bit one, with the NUL
};

// The bytes before the NUL of the 8-bit text at the start of `bytes`, of
// which `size` may be read; 0 when they are no text: a NUL within the first
// READING_TEXT_MAX bytes and `size`, at least one byte before it, every
// byte before it valid UTF-8 for characters at or above U+0020 other than
// U+007F.
size_t reading_text8(const uint8_t* bytes, size_t size);
// The same for UTF-16 (little-endian units): the units before the NUL unit,
// at least two of them; every unit a character at or above U+0020 other
// than U+007F, surrogates paired; else 0.
size_t reading_text16(const uint8_t* bytes, size_t size);

// Writes the text of `units` bytes (8-bit) or 16-bit units (`wide`, then
// with an L before it) at `bytes` in quotes into `out`, NUL-terminated, in
// at most `cells` console cells (a character beyond U+FFFF takes two) and
// `room` bytes; one too long is cut after its last whole character that
// leaves room for "...", which stands in place of the closing quote. A wide
// text is written as UTF-8. Needs the text checked by reading_text8 or
// reading_text16. Gives the bytes written, the NUL not counted.
size_t reading_quote(char* out, size_t room, uint32_t cells, const uint8_t* bytes, size_t units,
                     bool wide);
// Writes the `size` bytes as two upper-case hex digits each, one blank
// between them, as many as `cells` hold with " ..." behind them when not
// all do; NUL-terminated within `room`. Gives the bytes written.
size_t reading_hex(char* out, size_t room, uint32_t cells, const uint8_t* bytes, size_t size);
// Writes the shortest decimal that reads back as `value` (3.5, 0.1,
// -2.5e-07, 1e+21, inf, -inf, nan) into `out`, which holds
// READING_DECIMAL_MAX bytes. Gives the bytes written.
size_t reading_shortest(char* out, double value);
// Writes the signed decimal of `value` into `out`, which holds
// READING_DECIMAL_MAX bytes, dividing by constants only. Gives the bytes.
size_t reading_int64(char* out, int64_t value);
