// string_functions.cpp: lengths, slices, search, case change, trimming and
// characters. Pure logic on the work area of work_area.cpp, with no platform
// calls; the number formatters live in strings.cpp.
//
// Every producer here measures the bytes it copies before it writes and then
// hands them to str_write, which moves them with memmove and cuts them to the
// room left. A text that lies in the work area, even one whose NUL is the byte
// under work_cursor, where the result begins, is therefore read before any of
// it is overwritten.
#include "runtime/strings/strings.h"

#include <string.h>

struct StringFunctionsState {
    bool to_int_negative; // the sign that str_to_int has read
};

static StringFunctionsState string_functions;

// A count of bytes asked for, limited to the room left: anything longer is cut
// by str_write anyway, so measuring a long text can stop there.
static size_t str_cap(int32_t count) {
    size_t room = str_room();
    return (size_t)count < room ? (size_t)count : room;
}

static char* str_empty(void) {
    return str_write("", 0);
}

static char* str_copy(const char* text) {
    if (!text) return str_empty();
    return str_write(text, str_length_upto(text, str_room()));
}

intptr_t str_len(const char* text) {
    return text ? (intptr_t)strlen(text) : 0;
}

char* str_left(const char* text, int32_t count) {
    if (!text || count <= 0) return str_empty();
    return str_write(text, str_length_upto(text, str_cap(count)));
}

char* str_mid(const char* text, int32_t start, int32_t length) {
    if (!text || length <= 0) return str_empty();
    const char* p = text;
    for (int32_t i = 1; i < start && *p; i++) p++;
    return str_write(p, str_length_upto(p, str_cap(length)));
}

char* str_right(const char* text, int32_t count) {
    if (!text || count <= 0) return str_empty();
    size_t len = strlen(text);
    size_t n = (size_t)count < len ? (size_t)count : len;
    return str_write(text + len - n, n);
}

intptr_t str_find(const char* text, const char* sub, intptr_t start) {
    if (!text || !sub) return 0;
    const char* p = text;
    for (intptr_t i = 1; i < start; i++, p++)
        if (!*p) return 0; // the text is shorter than start - 1 bytes
    // From here on only the empty substring can match at the text's NUL, and
    // once the text ends inside a comparison no later candidate can match.
    for (;; p++) {
        size_t i = 0;
        while (sub[i] && p[i] == sub[i]) i++;
        if (!sub[i]) return (p - text) + 1;
        if (!p[i]) return 0;
    }
}

// The case ranges are plain byte ranges of the ANSI code page, applied
// without exceptions: 0xD7 and 0xF7 pair up like letters, and so do 0xDF
// and 0xFF.
static bool str_is_capital(unsigned char c) {
    return (c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDF);
}
static bool str_is_small(unsigned char c) {
    return (c >= 0x61 && c <= 0x7A) || c >= 0xE0;
}

char* str_lower(const char* text) {
    char* dest = str_copy(text);
    for (char* p = dest; p < work_cursor; p++)
        if (str_is_capital((unsigned char)*p)) *p = (char)(*p + 0x20);
    return dest;
}

char* str_upper(const char* text) {
    char* dest = str_copy(text);
    for (char* p = dest; p < work_cursor; p++)
        if (str_is_small((unsigned char)*p)) *p = (char)(*p - 0x20);
    return dest;
}

char* str_trim_left(const char* text) {
    if (!text) return str_empty();
    // A text that begins behind the cursor is read no further than the
    // cursor: that is where the result goes, and a temporary string still
    // under construction ends there. Texts elsewhere (variables, literals, or
    // the area beyond the cursor) are read up to their NUL.
    const char* p = text;
    size_t max = str_room();
    if ((uintptr_t)text < (uintptr_t)work_cursor) {
        size_t before = (size_t)((uintptr_t)work_cursor - (uintptr_t)text);
        while (before && *p == ' ') p++, before--;
        if (before < max) max = before;
    } else {
        while (*p == ' ') p++;
    }
    return str_write(p, str_length_upto(p, max));
}

char* str_trim_right(const char* text) {
    if (!text) return str_empty();
    size_t len = strlen(text);
    while (len && text[len - 1] == ' ') len--;
    return str_write(text, len);
}

char* str_trim(const char* text) {
    if (!text) return str_empty();
    while (*text == ' ') text++;
    return str_trim_right(text);
}

char* str_spaces(int32_t count) {
    char* dest = work_cursor;
    size_t room = str_room();
    if (room == 0) return dest;
    size_t n = count > 0 ? (size_t)count : 0;
    if (n >= room) n = room - 1; // keep what fits, still terminated
    memset(dest, ' ', n);
    dest[n] = 0;
    work_cursor = dest + n;
    return dest;
}

char* str_from_char(int32_t code) {
    char c = (char)(code & 0xFF);
    return str_write(&c, c ? 1 : 0);
}

int32_t str_char_code(const char* text) {
    return text ? (unsigned char)text[0] : 0;
}

int32_t str_to_int(const char* text) {
    if (!text) return 0;
    const unsigned char* p = (const unsigned char*)text;
    while (*p == ' ') p++;
    string_functions.to_int_negative = *p == '-';
    if (*p == '-' || *p == '+') p++;
    // Unsigned, so that a number too large for 32 bits wraps around instead
    // of overflowing: the result is the number modulo 2^32.
    uint32_t value = 0;
    for (; *p >= '0' && *p <= '9'; p++) value = value * 10u + (uint32_t)(*p - '0');
    if (string_functions.to_int_negative) value = 0u - value;
    return (int32_t)value;
}
