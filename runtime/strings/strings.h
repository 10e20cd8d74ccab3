// strings.h: the work area for temporary strings, string variables, number
// formatting, comparisons and the release of strings held in records.
//
// The work-area discipline. Every operation that produces a string writes it
// at work_cursor and leaves work_cursor on the result's terminating NUL;
// producers run one after another therefore concatenate. A caller keeps the
// cursor as S before an expression, hands S to a consumer after stepping the
// cursor past the NUL (str_protect), and sets the cursor back to S afterwards;
// str_assign copies the text at S into a variable and sets the cursor back itself.
//
// The end of the work area. Nothing is ever written past the last byte of the
// work area. A producer whose text does not fit keeps what fits and is still
// NUL-terminated: it writes at most str_room() - 1 bytes of text and its NUL,
// so work_cursor never leaves the block and at worst stands on its last byte.
// Every producer in every module follows that rule, through str_write or by
// measuring str_room() itself before it writes.
#pragma once

#include <stddef.h>
#include <stdint.h>

// A string variable: null for the empty string before its first assignment,
// else the address of a main-heap block that it owns, holding a copy of its text.
typedef char* StringVar;

// A field descriptor is a sequence of address-wide words, read from the first:
// FIELD_END ends it; FIELD_ARRAY is followed by count, offset, stride and the
// address of the element record's descriptor; any other word is the byte
// offset of one StringVar field of the record.
typedef intptr_t FieldWord;
enum : intptr_t { FIELD_END = -1, FIELD_ARRAY = -2 };

// The write position for temporary strings, inside the work area.
extern char* work_cursor;

// Takes a block of `size` bytes as the work area and puts work_cursor at its start.
void str_work_area(char* block, size_t size);
// Bytes from work_cursor to the end of the work area, the byte under the cursor
// included; at least 1 while the cursor is inside the area, 0 without one.
size_t str_room(void);
// Protect step of the discipline: steps work_cursor one byte past the NUL it
// stands on, so a consumer's own temporary strings land behind its argument.
// On the area's last byte the cursor stays: the room there holds only a NUL.
void str_protect(void);

// Writes up to `len` bytes of `text` and a NUL at work_cursor, cut to the room
// left; the cursor ends on the NUL. Returns the start of the written text.
char* str_write(const char* text, size_t len);
// Bytes of `text` before its NUL, counting no further than `max`: the measure
// for texts whose end is not trusted, or that are cut anyway.
size_t str_length_upto(const char* text, size_t max);
// Where a cut of UTF-8 text after its first `len` bytes keeps no half of a
// character: `len`, or the start of the character that the cut would split
// (never more than three bytes back). Reads the byte at `len` too (a NUL
// there is no character).
// Inline: the console's one caller takes it into its conversion.
inline size_t str_utf8_cut(const char* text, size_t len) {
    // A character takes four bytes at most, so its lead byte stands at most
    // three before the cut. A run of continuation bytes with no lead byte
    // that near is no character at all: each byte stays as the stray byte
    // it is, rather than the cut backing off over the whole run.
    if (((uint8_t)text[len] & 0xC0) != 0x80) return len; // no character goes on past the cut
    // A lead byte's leading ones count its character's bytes: the cut splits
    // it when more than `back` of them lead, so the least lead that a cut
    // `back` bytes behind splits is 0xC0, then 0xE0, then 0xF0.
    uint8_t least = 0xC0;
    for (size_t back = 1; back <= 3 && back <= len; back++) {
        uint8_t byte = (uint8_t)text[len - back];
        if ((byte & 0xC0) != 0x80) return byte >= least ? len - back : len;
        least = (uint8_t)(least >> 1 | 0x80);
    }
    return len;
}

// Like str_write, but copies only up to the first NUL within `max` bytes.
char* str_push_bounded(const char* text, size_t max);

// Frees the variable's old block, copies the temporary string at `start` into a
// new block owned by the variable and sets work_cursor back to `start`.
void str_assign(StringVar* var, const char* start);
// Copies `text` at work_cursor; null appends nothing but still stores a NUL there.
void str_append(const char* text);
// The same copy as str_append, returning where it began; null counts as empty.
char* str_push(const char* text);
// Writes the signed decimal text of `value` at `dest`, which must be
// work_cursor; returns `dest` with the cursor on the NUL.
char* str_from_int(int32_t value, char* dest);
// Frees the variable's block and sets it to null; for a non-null source gives
// it a copy. Returns the bytes copied, the NUL included (0 for a null source).
intptr_t str_set(StringVar* var, const char* text);
// Frees the block of a variable's value if not null; the variable is not changed.
void str_release(StringVar value);

// Byte-wise comparisons, bytes unsigned, null as the empty string; 1 or 0.
int32_t str_equal(const char* left, const char* right);
int32_t str_greater(const char* left, const char* right);
int32_t str_less(const char* left, const char* right);

// Frees every non-null StringVar field that the descriptor names, through
// embedded arrays of records to any depth. The fields are not cleared.
void struct_release_strings(void* record, const FieldWord* descriptor);
// An array is named by the address of element 0; four address-wide header
// words lie before it: word 1 the descriptor's address, word 3 the count.
// Frees the array's block, header included; null does nothing.
void array_release(void* array);
// Releases the strings of every element with the header's descriptor, then the block.
void struct_array_release(void* array, intptr_t element_size);

// String functions. Texts may be null and then read as empty; positions count
// from 1; a count or length of 0 or less asks for nothing; a blank is the byte
// 0x20 alone. A string result is written at work_cursor under the discipline
// above and its start returned; an empty result is a NUL at the unmoved cursor.
// Each one measures what it copies before it writes, so a text lying in the
// work area, even one whose NUL is under the cursor, is copied whole.
// Operations that return a number leave the work area untouched.

// Number of bytes before the NUL; null gives 0. Lengths and positions that
// come from a text are address-wide: a text may be as long as memory allows.
intptr_t str_len(const char* text);
// The first min(count, length) bytes of text.
char* str_left(const char* text, int32_t count);
// Up to `length` bytes from the 1-based `start` (1 or less: the first byte);
// empty when the text is shorter than `start`.
char* str_mid(const char* text, int32_t start, int32_t length);
// The last min(count, length) bytes of text.
char* str_right(const char* text, int32_t count);
// 1-based position in the whole text of the first `sub` at `start` or later
// (0 or less counts as 1); an empty `sub` gives that start while it lies within
// the text or on its NUL; 0 when not found or either text is null.
intptr_t str_find(const char* text, const char* sub, intptr_t start);
// A copy with 0x41..0x5A and 0xC0..0xDF raised by 0x20; no locale.
char* str_lower(const char* text);
// A copy with 0x61..0x7A and 0xE0..0xFF lowered by 0x20; no locale.
char* str_upper(const char* text);
// The text without leading blanks; a text that begins behind work_cursor is
// read only up to the cursor, where this result begins.
char* str_trim_left(const char* text);
// The text without trailing blanks.
char* str_trim_right(const char* text);
// The text without leading and trailing blanks; inner blanks stay.
char* str_trim(const char* text);
// `count` blanks.
char* str_spaces(int32_t count);
// One byte, the low 8 bits of `code`; a low byte of 0 gives the empty result.
char* str_from_char(int32_t code);
// The first byte as unsigned, 0 to 255; empty or null text gives 0.
int32_t str_char_code(const char* text);
// Unsigned decimal of the low 8 bits of value (size 0), the low 16 (size 1)
// or all 32 bits (any other size).
char* str_from_uint(uint32_t value, int32_t size);
// Upper-case hexadecimal of all 32 bits, no prefix, no leading zeros.
char* str_hex(uint32_t value);
// The same in 8 digits, leading zeros included.
char* str_hex8(uint32_t value);
// The decimal number at the start of text after blanks and one optional sign,
// reduced modulo 2^32 and read as signed; 0 without digits.
int32_t str_to_int(const char* text);
