// arguments.cpp: the name and the arguments of a line typed at the prompt.
// Everything is read within the line's size, and the only writes (the NUL
// behind the name, the texts unescaped) land on bytes already read: a text
// never grows when unescaped, and its opening quote gives the room for its NUL.
#include "app/arguments.h"

static const char ARGS_BLANK = ' ';
static const char ARGS_ORDINAL_MARK = '#';

// The value of one hexadecimal digit, or -1.
static int args_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The number in [at, end) into *value, within `top` (all ones in the values'
// width); false when it is no number or out of range. Each step checks the
// room before it multiplies or adds, so a number of any length ends at its
// first digit too many.
static bool args_number(const char* at, const char* end, uint64_t top, uintptr_t* value) {
    uint64_t v = 0;
    if (end - at > 2 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
        for (at += 2; at < end; at++) {
            int digit = args_hex_digit(*at);
            if (digit < 0 || v > top >> 4) return false;
            v = v << 4 | (uint64_t)digit;
        }
        *value = (uintptr_t)v;
        return true;
    }
    bool negative = *at == '-';
    if (*at == '-' || *at == '+') at++;
    if (at == end) return false;
    // A negative number reaches one past the highest signed value.
    uint64_t limit = negative ? (top >> 1) + 1 : top;
    for (; at < end; at++) {
        if (*at < '0' || *at > '9') return false;
        uint64_t digit = (uint64_t)(*at - '0');
        // Only a constant is divided: the 32-bit exe has no 64-bit division.
        if (v > UINT64_MAX / 10) return false;
        v *= 10;
        if (v > limit - digit) return false;
        v += digit;
    }
    if (negative) v = (0 - v) & top; // two's complement in the values' width
    *value = (uintptr_t)v;
    return true;
}

// The text whose opening quote is at line[*at], unescaped over the line from
// that quote on, with its NUL; *at moves past the closing quote. False when
// no closing quote follows.
static bool args_text(char* line, size_t size, size_t* at) {
    char* text = line + *at;
    size_t put = 0, get = *at + 1;
    while (get < size) {
        char c = line[get++];
        if (c == '"') {
            text[put] = '\0';
            *at = get;
            return true;
        }
        if (c == '\\' && get < size && (line[get] == '"' || line[get] == '\\')) c = line[get++];
        text[put++] = c;
    }
    return false;
}

void args_read(char* line, size_t size, uint32_t width, ArgumentLine* out) {
    const uint64_t top = width >= 64 && sizeof(uintptr_t) >= 8 ? UINT64_MAX : UINT32_MAX;
    out->count = 0;
    out->bad = 0;
    size_t at = 0;
    while (at < size && line[at] != ARGS_BLANK) at++;
    out->name_size = at;
    if (at == size) return;
    line[at++] = '\0';
    for (;;) {
        while (at < size && line[at] == ARGS_BLANK) at++;
        if (at == size) return;
        if (out->count == ARGS_MAX) {
            out->bad = ARGS_MAX + 1;
            return;
        }
        size_t start = at;
        uintptr_t value = 0;
        bool read;
        if (line[at] == '"') {
            // A closing quote ends the argument only where a blank or the
            // line's end follows it.
            read = args_text(line, size, &at) && (at == size || line[at] == ARGS_BLANK);
            value = (uintptr_t)(line + start);
        } else {
            while (at < size && line[at] != ARGS_BLANK) at++;
            read = args_number(line + start, line + at, top, &value);
        }
        if (!read) {
            out->bad = out->count + 1;
            return;
        }
        out->values[out->count++] = value;
    }
}

uint32_t args_ordinal(const char* name, size_t size) {
    if (size < 2 || name[0] != ARGS_ORDINAL_MARK) return 0;
    uint32_t value = 0;
    for (size_t at = 1; at < size; at++) {
        if (name[at] < '0' || name[at] > '9') return 0;
        value = value * 10 + (uint32_t)(name[at] - '0');
        // Checked at each digit, so that no number of any length wraps.
        if (value > ARGS_ORDINAL_MAX) return 0;
    }
    return value;
}
