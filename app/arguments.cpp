// arguments.cpp: the name and the arguments of a line typed at the prompt.
// Everything is read within the line's size, and the only writes to the
// line (the NUL behind the name, the texts unescaped) land on bytes already
// read: a text never grows when unescaped, and its opening quote gives the
// room for its NUL. Buffers and cells are laid out in the room the caller
// hands in, each checked against the room's end before it is written.
#include "app/arguments.h"

#include "app/conversions.h"

#include <string.h>

static const char ARGS_BLANK = ' ';
static const char ARGS_ORDINAL_MARK = '#';

// Significant digits of a floating value handed to the conversion; the
// digits behind them count only as one more that is not zero. A double is
// decided within 768 digits, so a value that differs only further down
// rounds the same.
enum : uint32_t { ARGS_FLOAT_DIGITS = 800 };
// Beyond this a decimal exponent makes every value infinite or zero; it is
// held there, so that adding to it never overflows.
static const int32_t ARGS_EXPONENT_CAP = 100000;

// The value of one hexadecimal digit, or -1.
static int args_hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

static bool args_is_digit(char c) {
    return c >= '0' && c <= '9';
}

// The integer in [at, end) into *value, within `top` (all ones in the
// values' width): ARGS_FINE, ARGS_BAD_FORM when it is no integer, or
// ARGS_BAD_RANGE when it is one beyond the width. Each step checks the room
// before it multiplies or adds, so a number of any length is read in one
// pass without overflowing.
static uint32_t args_number(const char* at, const char* end, uint64_t top, uint64_t* value) {
    uint64_t v = 0;
    bool over = false;
    if (end - at >= 2 && at[0] == '0' && (at[1] == 'x' || at[1] == 'X')) {
        if (end - at == 2) return ARGS_BAD_FORM;
        for (at += 2; at < end; at++) {
            int digit = args_hex_digit(*at);
            if (digit < 0) return ARGS_BAD_FORM;
            if (v > top >> 4) over = true;
            v = v << 4 | (uint64_t)digit;
        }
        *value = v;
        return over ? ARGS_BAD_RANGE : ARGS_FINE;
    }
    bool negative = *at == '-';
    if (at < end && (*at == '-' || *at == '+')) at++;
    if (at == end) return ARGS_BAD_FORM;
    // A negative number reaches one past the highest signed value.
    uint64_t limit = negative ? (top >> 1) + 1 : top;
    for (; at < end; at++) {
        if (!args_is_digit(*at)) return ARGS_BAD_FORM;
        uint64_t digit = (uint64_t)(*at - '0');
        // Only a constant is divided: the 32-bit exe has no 64-bit division.
        if (over || v > UINT64_MAX / 10 || v * 10 > limit - digit) {
            over = true;
            continue;
        }
        v = v * 10 + digit;
    }
    if (over) return ARGS_BAD_RANGE;
    if (negative) v = (0 - v) & top; // two's complement in the values' width
    *value = v;
    return ARGS_FINE;
}

// A decimal in canonical form for the conversion: an optional minus, the
// significant digits without leading zeros, and the power of ten they are
// scaled by.
struct ArgsDecimal {
    char text[ARGS_FLOAT_DIGITS + 24]; // sign, digits, the sticky digit, "e-100000", NUL
    const char* digits;                // the significant digits in `text`
    uint32_t digit_count;
    int32_t exponent; // value = digits * 10^exponent
};

// Reads [at, end) as a floating value's form: sign, digits with a point
// or an exponent or both, at least one digit before the exponent. *single
// says whether the suffix f or F made it a float. False when it is no such
// form.
static bool args_decimal(const char* at, const char* end, ArgsDecimal* d, bool* single) {
    *single = false;
    if (end > at && (end[-1] == 'f' || end[-1] == 'F')) {
        *single = true;
        end--;
    }
    char* put = d->text;
    if (at < end && (*at == '-' || *at == '+')) {
        if (*at == '-') *put++ = '-';
        at++;
    }
    d->digits = put;
    d->digit_count = 0;
    int32_t scale = 0; // the power of ten of the last digit kept, the exponent aside
    bool point = false, any = false, sticky = false;
    for (; at < end; at++) {
        char c = *at;
        if (c == '.') {
            if (point) return false;
            point = true;
            continue;
        }
        if (!args_is_digit(c)) break;
        any = true;
        if (point) scale--; // a digit behind the point is a tenth of the one before
        if (d->digit_count == 0 && c == '0') continue;
        if (d->digit_count < ARGS_FLOAT_DIGITS) {
            *put++ = c;
            d->digit_count++;
        } else {
            // Dropped: the kept digits stand one place higher for it (which
            // makes up for the tenth a digit behind the point took).
            scale++;
            if (c != '0') sticky = true;
        }
    }
    if (!any) return false;
    bool exponent = false;
    int32_t e = 0;
    if (at < end && (*at == 'e' || *at == 'E')) {
        exponent = true;
        at++;
        bool negative = at < end && *at == '-';
        if (at < end && (*at == '-' || *at == '+')) at++;
        if (at == end) return false;
        for (; at < end; at++) {
            if (!args_is_digit(*at)) return false;
            if (e < ARGS_EXPONENT_CAP) e = e * 10 + (*at - '0');
        }
        if (negative) e = -e;
    }
    if (at != end || !(point || exponent)) return false;
    if (sticky) {
        // One more digit, not zero, stands for all that were dropped.
        *put++ = '1';
        d->digit_count++;
        scale--;
    }
    if (d->digit_count == 0) {
        *put++ = '0';
        scale = 0;
        e = 0;
    }
    int32_t total = scale + e; // both within a few times the cap
    if (total > ARGS_EXPONENT_CAP) total = ARGS_EXPONENT_CAP;
    if (total < -ARGS_EXPONENT_CAP) total = -ARGS_EXPONENT_CAP;
    d->exponent = total;
    conv_sprintf(put, "e%d", (int)total);
    return true;
}

// The sign of (digits * 10^exponent) - m for a positive double m: the digits
// against m's exact decimal, which the C library prints (m here is a
// float's midpoint, whose expansion ends within 160 digits).
static int args_compare_decimal(const ArgsDecimal* d, double m) {
    char exact[200];
    conv_sprintf(exact, "%.160e", m); // at most 168 bytes for a finite m
    // exact: "D.DDDD...e+YYY"; both sides as 0.DDD times a power of ten.
    const char* e = strchr(exact, 'e');
    if (!e) return 0;
    int32_t m_power = (int32_t)conv_strtol(e + 1, nullptr, 10) + 1;
    int32_t d_power = d->exponent + (int32_t)d->digit_count;
    if (d_power != m_power) return d_power > m_power ? 1 : -1;
    char m_digits[200];
    uint32_t m_count = 0;
    for (const char* at = exact; at < e; at++)
        if (args_is_digit(*at)) m_digits[m_count++] = *at;
    uint32_t longest = m_count > d->digit_count ? m_count : d->digit_count;
    for (uint32_t i = 0; i < longest; i++) {
        char a = i < d->digit_count ? d->digits[i] : '0';
        char b = i < m_count ? m_digits[i] : '0';
        if (a != b) return a > b ? 1 : -1;
    }
    return 0;
}

// The float nearest to the decimal, from the double nearest to it. Rounding
// twice goes wrong only where the double lies exactly halfway between two
// floats while the decimal does not: then the decimal itself decides.
static float args_float(const ArgsDecimal* d, double value) {
    // Through memory: on i686 the compiler may keep a float in an x87
    // register at a double's precision or more.
    volatile float rounded = (float)value;
    float f = rounded;
    double magnitude = value < 0 ? -value : value;
    float low = f < 0 ? -f : f;
    if ((double)low == magnitude) return f;
    // The two floats around the magnitude, and their midpoint.
    uint32_t bits;
    memcpy(&bits, &low, 4);
    if ((double)low > magnitude) bits--;
    float below;
    memcpy(&below, &bits, 4);
    bits++;
    float above;
    memcpy(&above, &bits, 4);
    double mid = (double)below + ((double)above - (double)below) / 2; // above may be infinite
    if (above > 3.4028234663852886e38f) mid = 3.4028234663852886e38 + 0x1p103;
    if (mid != magnitude) return f;
    int side = args_compare_decimal(d, magnitude);
    if (side == 0) return f; // a true tie: to even, as the conversion did
    float r = side > 0 ? above : below;
    return value < 0 ? -r : r;
}

// The floating value in [at, end) into its place bits: ARGS_FINE with
// *places 1 or 2, ARGS_BAD_FORM when it is no such form, ARGS_BAD_RANGE when
// it lies beyond its type's range.
static uint32_t args_floating(const char* at, const char* end, uint32_t width, uint64_t* bits,
                              uint32_t* places) {
    ArgsDecimal d;
    bool single;
    if (!args_decimal(at, end, &d, &single)) return ARGS_BAD_FORM;
    double value = conv_strtod(d.text, nullptr);
    if (value - value != 0) return ARGS_BAD_RANGE; // infinite
    if (single) {
        float f = args_float(&d, value);
        if (f - f != 0) return ARGS_BAD_RANGE;
        uint32_t b;
        memcpy(&b, &f, 4);
        *bits = b;
        *places = 1;
        return ARGS_FINE;
    }
    memcpy(bits, &value, 8);
    *places = width >= 64 ? 1 : 2;
    return ARGS_FINE;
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

// The room's bytes in use, and where they end.
struct ArgsRoom {
    uint8_t* at;
    size_t used;
    size_t size;
};

// `size` bytes of the room, aligned, or null when they do not fit.
static uint8_t* args_take_room(ArgsRoom* room, size_t size) {
    uintptr_t start = (uintptr_t)(room->at + room->used);
    size_t pad = (size_t)((ARGS_ROOM_ALIGN - start % ARGS_ROOM_ALIGN) % ARGS_ROOM_ALIGN);
    if (pad > room->size - room->used || size > room->size - room->used - pad) return nullptr;
    uint8_t* bytes = room->at + room->used + pad;
    room->used += pad + size;
    return bytes;
}

// One argument without quotes in [at, end): a number, a floating value, a
// buffer or a cell. Its places go to bits[0] and bits[1], their count to
// *places; a buffer or cell is noted in *taken.
static uint32_t args_word(const char* at, const char* end, uint64_t top, uint32_t width,
                          ArgsRoom* room, ArgumentRoom* taken, uint64_t* bits, uint32_t* places) {
    *places = 1;
    taken->bytes = nullptr;
    if (*at == '[') {
        if (end - at < 3 || end[-1] != ']') return ARGS_BAD_FORM;
        uint64_t n = 0;
        uint32_t reason = args_number(at + 1, end - 1, UINT64_MAX, &n);
        if (reason == ARGS_BAD_FORM) return reason;
        if (reason == ARGS_BAD_RANGE || n < 1 || n > ARGS_BUFFER_MAX) return ARGS_BAD_BUFFER_SIZE;
        uint8_t* bytes = args_take_room(room, (size_t)n);
        if (!bytes) return ARGS_BAD_NO_ROOM;
        memset(bytes, 0, (size_t)n);
        *taken = {0, ARGS_KIND_BUFFER, bytes, (uint32_t)n};
        *bits = (uintptr_t)bytes;
        return ARGS_FINE;
    }
    if (*at == '&') {
        uint64_t n = 0;
        if (end - at < 2) return ARGS_BAD_FORM;
        uint32_t reason = args_number(at + 1, end, UINT64_MAX, &n);
        if (reason) return reason;
        uint8_t* bytes = args_take_room(room, ARGS_CELL_SIZE);
        if (!bytes) return ARGS_BAD_NO_ROOM;
        memcpy(bytes, &n, ARGS_CELL_SIZE);
        *taken = {0, ARGS_KIND_CELL, bytes, ARGS_CELL_SIZE};
        *bits = (uintptr_t)bytes;
        return ARGS_FINE;
    }
    uint32_t reason = args_number(at, end, top, bits);
    if (reason != ARGS_BAD_FORM) return reason;
    return args_floating(at, end, width, bits, places);
}

void args_read(char* line, size_t size, uint32_t width, uint8_t* room, size_t room_size,
               ArgumentLine* out) {
    const bool wide = width >= 64 && sizeof(uintptr_t) >= 8;
    const uint64_t top = wide ? UINT64_MAX : UINT32_MAX;
    size_t usable = room_size < ARGS_ROOM_MAX ? room_size : (size_t)ARGS_ROOM_MAX;
    ArgsRoom rooms = {room, 0, room ? usable : 0};
    out->arguments = 0;
    out->count = 0;
    out->bad = 0;
    out->reason = ARGS_FINE;
    out->rooms = 0;
    size_t at = 0;
    while (at < size && line[at] != ARGS_BLANK) at++;
    out->name_size = at;
    if (at == size) return;
    line[at++] = '\0';
    for (;;) {
        while (at < size && line[at] == ARGS_BLANK) at++;
        if (at == size) return;
        uint32_t reason = ARGS_FINE, places = 1;
        uint64_t bits = 0;
        ArgumentRoom taken = {0, 0, nullptr, 0};
        if (out->count == ARGS_MAX) {
            reason = ARGS_BAD_TOO_MANY;
        } else if (line[at] == '"') {
            size_t start = at;
            // A closing quote ends the argument only where a blank or the
            // line's end follows it.
            if (!args_text(line, size, &at))
                reason = ARGS_BAD_QUOTE;
            else if (at < size && line[at] != ARGS_BLANK)
                reason = ARGS_BAD_FORM;
            bits = (uintptr_t)(line + start);
        } else {
            size_t start = at;
            while (at < size && line[at] != ARGS_BLANK) at++;
            size_t used = rooms.used;
            reason = args_word(line + start, line + at, top, width, &rooms, &taken, &bits, &places);
            if (reason == ARGS_FINE && places > ARGS_MAX - out->count) {
                reason = ARGS_BAD_TOO_MANY;
                rooms.used = used;
            }
        }
        if (reason) {
            out->bad = out->arguments + 1;
            out->reason = reason;
            return;
        }
        out->arguments++;
        out->values[out->count++] = (uintptr_t)bits;
        if (places == 2) out->values[out->count++] = (uintptr_t)(bits >> 32);
        if (taken.bytes) {
            taken.argument = out->arguments;
            out->room[out->rooms++] = taken;
        }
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
