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
int32_t str_set(StringVar* var, const char* text);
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
void struct_array_release(void* array, int32_t element_size);
