// reading.cpp: bytes read as a text, as hex or as a number for the rows
// below a call's result. Every loop is bounded by the size it was handed,
// and every write checks its room first.
#include "app/reading.h"

#include "app/conversions.h"

#include <string.h>

// The bytes of the UTF-8 character at `at` (of `left` bytes) that is valid
// and at or above U+0020 but not U+007F, or 0; *cells is 1, or 2 for one
// beyond U+FFFF.
static size_t reading_utf8_char(const uint8_t* at, size_t left, uint32_t* cells) {
    uint8_t b = at[0];
    *cells = 1;
    if (b < 0x80) return b >= 0x20 && b != 0x7F ? 1 : 0;
    size_t n;
    uint8_t low = 0x80, high = 0xBF; // the second byte's range
    if (b >= 0xC2 && b <= 0xDF) {
        n = 2;
    } else if (b >= 0xE0 && b <= 0xEF) {
        n = 3;
        if (b == 0xE0) low = 0xA0;  // no overlong form
        if (b == 0xED) high = 0x9F; // no surrogate
    } else if (b >= 0xF0 && b <= 0xF4) {
        n = 4;
        *cells = 2;
        if (b == 0xF0) low = 0x90;
        if (b == 0xF4) high = 0x8F; // nothing beyond U+10FFFF
    } else {
        return 0;
    }
    if (n > left || at[1] < low || at[1] > high) return 0;
    for (size_t i = 2; i < n; i++)
        if (at[i] < 0x80 || at[i] > 0xBF) return 0;
    return n;
}

size_t reading_text8(const uint8_t* bytes, size_t size) {
    if (size > READING_TEXT_MAX) size = READING_TEXT_MAX;
    size_t at = 0;
    uint32_t cells;
    while (at < size && bytes[at]) {
        size_t n = reading_utf8_char(bytes + at, size - at, &cells);
        if (!n) return 0;
        at += n;
    }
    return at < size && at > 0 ? at : 0;
}

static uint32_t reading_unit(const uint8_t* bytes, size_t i) {
    return (uint32_t)bytes[2 * i] | (uint32_t)bytes[2 * i + 1] << 8;
}

// The units of the UTF-16 character at unit i (of `units`) that is valid and
// at or above U+0020 but not U+007F: 1, 2 for a surrogate pair, or 0.
static size_t reading_utf16_char(const uint8_t* bytes, size_t i, size_t units) {
    uint32_t u = reading_unit(bytes, i);
    if (u < 0x20 || u == 0x7F || (u >= 0xDC00 && u <= 0xDFFF)) return 0;
    if (u < 0xD800 || u > 0xDBFF) return 1;
    if (i + 1 >= units) return 0;
    uint32_t next = reading_unit(bytes, i + 1);
    return next >= 0xDC00 && next <= 0xDFFF ? 2 : 0;
}

size_t reading_text16(const uint8_t* bytes, size_t size) {
    if (size > READING_TEXT_MAX) size = READING_TEXT_MAX;
    size_t units = size / 2, at = 0;
    while (at < units && reading_unit(bytes, at)) {
        size_t n = reading_utf16_char(bytes, at, units);
        if (!n) return 0;
        at += n;
    }
    return at < units && at >= 2 ? at : 0;
}

// Puts the UTF-8 bytes of the code point into `put` (4 bytes of room).
static size_t reading_encode(uint32_t c, char* put) {
    if (c < 0x80) {
        put[0] = (char)c;
        return 1;
    }
    if (c < 0x800) {
        put[0] = (char)(0xC0 | c >> 6);
        put[1] = (char)(0x80 | (c & 0x3F));
        return 2;
    }
    if (c < 0x10000) {
        put[0] = (char)(0xE0 | c >> 12);
        put[1] = (char)(0x80 | (c >> 6 & 0x3F));
        put[2] = (char)(0x80 | (c & 0x3F));
        return 3;
    }
    put[0] = (char)(0xF0 | c >> 18);
    put[1] = (char)(0x80 | (c >> 12 & 0x3F));
    put[2] = (char)(0x80 | (c >> 6 & 0x3F));
    put[3] = (char)(0x80 | (c & 0x3F));
    return 4;
}

// One character of the text at unit or byte *at: its UTF-8 bytes into
// `put`, its cells into *cells; *at moves past it. Gives its bytes.
static size_t reading_next(const uint8_t* bytes, size_t units, bool wide, size_t* at, char* put,
                           uint32_t* cells) {
    if (!wide) {
        size_t n = reading_utf8_char(bytes + *at, units - *at, cells);
        if (!n) n = 1; // unchecked bytes go one by one, never past the text
        memcpy(put, bytes + *at, n);
        *at += n;
        return n;
    }
    uint32_t c = reading_unit(bytes, *at);
    *cells = 1;
    (*at)++;
    if (c >= 0xD800 && c <= 0xDBFF && *at < units) {
        uint32_t next = reading_unit(bytes, *at);
        if (next >= 0xDC00 && next <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (next - 0xDC00);
            *cells = 2;
            (*at)++;
        }
    }
    return reading_encode(c, put);
}

size_t reading_quote(char* out, size_t room, uint32_t cells, const uint8_t* bytes, size_t units,
                     bool wide) {
    if (room == 0) return 0;
    // The whole text first: does it fit with both quotes, in cells and bytes?
    const char* open = wide ? "L\"" : "\"";
    const size_t opening = wide ? 2 : 1;
    uint64_t whole_cells = opening + 1, whole_bytes = opening + 1;
    char scratch[4];
    uint32_t c;
    for (size_t at = 0; at < units;) {
        whole_bytes += reading_next(bytes, units, wide, &at, scratch, &c);
        whole_cells += c;
    }
    bool cut = whole_cells > cells || whole_bytes > room - 1;
    // What is left for the text itself, the opening and the closing quote
    // or the three dots kept back; a row too narrow even for those gets
    // what fits of them.
    const char* close = cut ? "..." : "\"";
    const size_t tail = cut ? 3 : 1;
    size_t limit = room - 1 < cells ? room - 1 : cells; // cells and bytes alike, for the marks
    size_t put = 0;
    for (size_t i = 0; i < opening && put < limit; i++) out[put++] = open[i];
    if (put < opening) {
        out[put] = '\0';
        return put;
    }
    uint64_t cells_left = cells >= opening + tail ? cells - opening - tail : 0;
    size_t bytes_left = room - 1 >= opening + tail ? room - 1 - opening - tail : 0;
    for (size_t at = 0; at < units;) {
        size_t n = reading_next(bytes, units, wide, &at, scratch, &c);
        if (c > cells_left || n > bytes_left) break;
        memcpy(out + put, scratch, n);
        put += n;
        cells_left -= c;
        bytes_left -= n;
    }
    // The marks' cells: those of the opening and the text written so far.
    uint64_t used = opening;
    for (size_t i = opening; i < put; i++) used += ((uint8_t)out[i] & 0xC0) != 0x80;
    for (size_t i = opening; i < put; i++) used += ((uint8_t)out[i] & 0xF8) == 0xF0;
    for (size_t i = 0; i < tail && used < cells && put < room - 1; i++, used++)
        out[put++] = close[i];
    out[put] = '\0';
    return put;
}

size_t reading_hex(char* out, size_t room, uint32_t cells, const uint8_t* bytes, size_t size) {
    static const char DIGITS[] = "0123456789ABCDEF";
    if (room == 0) return 0;
    // All of them take 3 * size - 1 cells; a cut row keeps k of them and
    // " ...", 3 * k + 3 cells.
    size_t shown = size;
    bool cut = size > 0 && 3 * size - 1 > cells;
    if (cut) shown = cells >= 3 ? (cells - 3) / 3 : 0;
    size_t put = 0;
    for (size_t i = 0; i < shown && put + (i ? 3 : 2) < room; i++) {
        if (i) out[put++] = ' ';
        out[put++] = DIGITS[bytes[i] >> 4];
        out[put++] = DIGITS[bytes[i] & 15];
    }
    if (cut && cells >= 3) {
        const char* dots = shown ? " ..." : "...";
        size_t n = strlen(dots);
        if (put + n < room) {
            memcpy(out + put, dots, n);
            put += n;
        }
    }
    out[put] = '\0';
    return put;
}

size_t reading_shortest(char* out, double value) {
    uint64_t bits;
    memcpy(&bits, &value, 8);
    bool negative = bits >> 63;
    size_t put = 0;
    if (value != value) {
        memcpy(out, "nan", 4);
        return 3;
    }
    if (negative) out[put++] = '-';
    double magnitude = negative ? -value : value;
    if (magnitude - magnitude != 0) {
        memcpy(out + put, "inf", 4);
        return put + 3;
    }
    // The fewest significant digits that read back as the value: at most
    // 17 for any double. The C library rounds each try correctly.
    char digits[40];
    for (int precision = 0; precision < 17; precision++) {
        conv_sprintf(digits, "%.*e", precision, magnitude);
        if (conv_strtod(digits, nullptr) == magnitude) break;
    }
    // digits: "D.DDDe+XX" (msvcrt writes three exponent digits).
    const char* e = strchr(digits, 'e');
    if (!e) e = digits + strlen(digits);
    int exponent = (int)conv_strtol(e + 1, nullptr, 10);
    char significant[20];
    size_t count = 0;
    for (const char* at = digits; at < e && count < sizeof significant; at++)
        if (*at >= '0' && *at <= '9') significant[count++] = *at;
    while (count > 1 && significant[count - 1] == '0') count--;
    if (exponent >= -4 && exponent <= 16) {
        // As a plain decimal: 0.000D..., D...D000 or D.DDD.
        if (exponent < 0) {
            memcpy(out + put, "0.", 2);
            put += 2;
            for (int i = -1; i > exponent; i--) out[put++] = '0';
            memcpy(out + put, significant, count);
            put += count;
        } else {
            for (size_t i = 0; i < count || (int)i <= exponent; i++) {
                if ((int)i == exponent + 1) out[put++] = '.';
                out[put++] = i < count ? significant[i] : '0';
            }
        }
    } else {
        out[put++] = significant[0];
        if (count > 1) {
            out[put++] = '.';
            memcpy(out + put, significant + 1, count - 1);
            put += count - 1;
        }
        out[put++] = 'e';
        out[put++] = exponent < 0 ? '-' : '+';
        int magnitude_e = exponent < 0 ? -exponent : exponent;
        if (magnitude_e >= 100) out[put++] = (char)('0' + magnitude_e / 100);
        out[put++] = (char)('0' + magnitude_e / 10 % 10);
        out[put++] = (char)('0' + magnitude_e % 10);
    }
    out[put] = '\0';
    return put;
}

size_t reading_int64(char* out, int64_t value) {
    uint64_t v = value < 0 ? 0 - (uint64_t)value : (uint64_t)value;
    char reversed[24];
    size_t n = 0;
    do {
        // v / 10 in four 16-bit steps, each a 32-bit division.
        uint32_t rest = 0;
        uint64_t quotient = 0;
        for (int shift = 48; shift >= 0; shift -= 16) {
            uint32_t part = rest << 16 | (uint32_t)(v >> shift & 0xFFFF);
            quotient |= (uint64_t)(part / 10) << shift;
            rest = part % 10;
        }
        reversed[n++] = (char)('0' + rest);
        v = quotient;
    } while (v);
    size_t put = 0;
    if (value < 0) out[put++] = '-';
    while (n) out[put++] = reversed[--n];
    out[put] = '\0';
    return put;
}
