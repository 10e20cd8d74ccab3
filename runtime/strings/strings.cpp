// strings.cpp: string variables, number formatting and reading, comparisons
// and the release of strings held in records. Uses the main heap of runtime.h
// and the work area of work_area.cpp; no other module.
#include "runtime/strings/strings.h"

#include "runtime/runtime.h"

#include <windows.h>

#include <string.h>

struct StringsState {
    uintptr_t format_cell; // the one argument slot handed to wvsprintfA: address-wide
};

static StringsState strings;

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

char* str_hex8(uint32_t value) {
    return str_format_value("%08lX", value);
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
