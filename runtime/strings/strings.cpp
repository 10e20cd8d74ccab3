// strings.cpp: work area, string variables, number formatting and reading, comparisons.
// Uses the main heap of runtime.h; no other module.
#include "runtime/strings/strings.h"

#include "runtime/runtime.h"

#include <windows.h>

#include <string.h>

char* work_cursor;

struct StringsState {
    char* work_start;
    char* work_end;        // one past the last byte of the work area
    uintptr_t format_cell; // the one argument slot handed to wvsprintfA: address-wide
    bool to_int_negative;  // the sign that str_to_int has read
};

static StringsState strings;

void str_work_area(char* block, size_t size) {
    strings.work_start = block;
    strings.work_end = block ? block + size : nullptr;
    work_cursor = block;
}

size_t str_room(void) {
    if (!work_cursor || work_cursor >= strings.work_end) return 0;
    return (size_t)(strings.work_end - work_cursor);
}

void str_protect(void) {
    if (str_room() > 1) work_cursor++;
}

char* str_write(const char* text, size_t len) {
    char* dest = work_cursor;
    size_t room = str_room();
    if (room == 0) return dest; // no work area: nothing can be written
    if (len >= room) len = room - 1;
    if (len) memmove(dest, text, len);
    dest[len] = 0;
    work_cursor = dest + len;
    return dest;
}

// strnlen is not in every msvcrt; this one stops at `max` whatever follows.
size_t str_length_upto(const char* text, size_t max) {
    size_t n = 0;
    while (n < max && text[n]) n++;
    return n;
}

char* str_push_bounded(const char* text, size_t max) {
    if (!text) return str_write("", 0);
    // A text longer than the room is cut anyway, so measuring stops there.
    size_t room = str_room();
    if (room == 0) return work_cursor;
    if (max > room) max = room;
    return str_write(text, str_length_upto(text, max));
}

char* str_push(const char* text) {
    return str_push_bounded(text, (size_t)-1);
}

void str_append(const char* text) {
    str_push(text);
}

void str_assign(StringVar* var, const char* start) {
    if (*var) HeapFree(main_heap, 0, *var);
    // The size comes from the cursor, not from the text: the cursor stands on
    // or beyond the NUL of the text at start, as the discipline leaves it.
    size_t size = (size_t)(work_cursor - start) + 1;
    char* block = (char*)HeapAlloc(main_heap, 0, size);
    *var = block;
    work_cursor = (char*)start;
    if (!block) return; // out of memory: the variable reads as empty
    size_t n = str_length_upto(start, size - 1);
    memcpy(block, start, n);
    block[n] = 0;
}

// Every number formatter hands its value to wvsprintfA through the one cell
// of the module and writes the text at work_cursor. The text is formatted into
// a local buffer first: the work area may have less room left than the 12
// bytes that the longest 32-bit number needs.
static char* str_format_value(const char* format, uint32_t value) {
    char text[16];
    strings.format_cell = value;
    int n = wvsprintfA(text, format, (va_list)&strings.format_cell);
    return str_write(text, n > 0 ? (size_t)n : 0);
}

char* str_from_int(int32_t value, char* dest) {
    work_cursor = dest;
    return str_format_value("%ld", (uint32_t)value);
}

char* str_from_uint(uint32_t value, int32_t size) {
    if (size == 0)
        value &= 0xFFu;
    else if (size == 1)
        value &= 0xFFFFu;
    return str_format_value("%lu", value);
}

char* str_hex(uint32_t value) {
    return str_format_value("%lX", value);
}

int32_t str_to_int(const char* text) {
    if (!text) return 0;
    const unsigned char* p = (const unsigned char*)text;
    while (*p == ' ') p++;
    strings.to_int_negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    // Unsigned, so that a number too large for 32 bits wraps around instead
    // of overflowing: the result is the number modulo 2^32.
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++) value = value * 10u + (uint32_t)(*p - '0');
    if (strings.to_int_negative) value = 0u - value;
    return (int32_t)value;
}

intptr_t str_set(StringVar* var, const char* text) {
    if (*var) HeapFree(main_heap, 0, *var);
    *var = nullptr;
    if (!text) return 0;
    size_t size = strlen(text) + 1;
    char* block = (char*)HeapAlloc(main_heap, 0, size);
    if (!block) return 0;
    memcpy(block, text, size);
    *var = block;
    return (intptr_t)size;
}

void str_release(StringVar value) {
    if (value) HeapFree(main_heap, 0, value);
}

// The first differing byte, compared unsigned, decides; a NUL ends a text first.
static int str_compare(const char* left, const char* right) {
    const unsigned char* a = (const unsigned char*)(left ? left : "");
    const unsigned char* b = (const unsigned char*)(right ? right : "");
    while (*a && *a == *b) a++, b++;
    return (int)*a - (int)*b;
}

int32_t str_equal(const char* left, const char* right) {
    return str_compare(left, right) == 0;
}
int32_t str_greater(const char* left, const char* right) {
    return str_compare(left, right) > 0;
}
int32_t str_less(const char* left, const char* right) {
    return str_compare(left, right) < 0;
}

void struct_release_strings(void* record, const FieldWord* descriptor) {
    char* base = (char*)record;
    for (const FieldWord* word = descriptor; *word != FIELD_END; word++) {
        if (*word == FIELD_ARRAY) {
            intptr_t count = word[1], offset = word[2], stride = word[3];
            const FieldWord* element = (const FieldWord*)word[4];
            for (intptr_t i = 0; i < count; i++)
                struct_release_strings(base + offset + i * stride, element);
            word += 4;
            continue;
        }
        StringVar field = *(StringVar*)(base + *word);
        if (field) HeapFree(main_heap, 0, field);
    }
}

enum { ARRAY_HEADER_WORDS = 4 };

void array_release(void* array) {
    if (array) HeapFree(main_heap, 0, (intptr_t*)array - ARRAY_HEADER_WORDS);
}

void struct_array_release(void* array, intptr_t element_size) {
    if (!array) return;
    intptr_t* header = (intptr_t*)array - ARRAY_HEADER_WORDS;
    const FieldWord* descriptor = (const FieldWord*)header[0];
    intptr_t count = header[2];
    for (intptr_t i = 0; i < count; i++)
        struct_release_strings((char*)array + i * element_size, descriptor);
    HeapFree(main_heap, 0, header);
}
