// strings.cpp: string variables, number formatting and reading, comparisons
// and the release of strings held in records. Uses the main heap of heap.h
// and the work area of work_area.cpp; no other module.
#include "runtime/strings/strings.h"

#include "runtime/heap.h"

#include <windows.h>

#include <string.h>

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

// Every number formatter writes its digits into a local buffer, last digit
// first, and then the text at work_cursor: the work area may have less room
// left than the 11 bytes that the longest 32-bit number needs. The digits are
// made here rather than by the system's formatter, which lives in user32: the
// tool loads that DLL only for its windows, and a run may show none.
static char* str_format_value(uint32_t value, uint32_t base, size_t min_digits, bool negative) {
    static const char DIGITS[] = "0123456789ABCDEF";
    char text[16];
    size_t at = sizeof text;
    do {
        text[--at] = DIGITS[value % base];
        value /= base;
    } while (value || sizeof text - at < min_digits);
    if (negative) text[--at] = '-';
    return str_write(text + at, sizeof text - at);
}

char* str_from_int(int32_t value, char* dest) {
    work_cursor = dest;
    // The magnitude in unsigned arithmetic: -INT32_MIN has no int32_t.
    uint32_t magnitude = value < 0 ? 0u - (uint32_t)value : (uint32_t)value;
    return str_format_value(magnitude, 10, 1, value < 0);
}

char* str_from_uint(uint32_t value, int32_t size) {
    if (size == 0)
        value &= 0xFFu;
    else if (size == 1)
        value &= 0xFFFFu;
    return str_format_value(value, 10, 1, false);
}

char* str_hex(uint32_t value) {
    return str_format_value(value, 16, 1, false);
}

char* str_hex8(uint32_t value) {
    return str_format_value(value, 16, 8, false);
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
