// libFuzzer target: the arguments typed after a function's name, over
// arbitrary lines, built natively under the sanitizers. The first byte picks
// the values' width (odd: 64 bits, even: 32), the rest is the line, in a
// block of exactly its size, and the room for buffers and cells is a block
// of exactly ARGS_ROOM_MAX bytes, so a read or write past either is caught.
// Besides that it checks what the step promises: the counts within their
// bounds, each text inside the line with its NUL, each buffer and cell
// inside the room, aligned, apart from the others, zeroed or holding its
// number; and, for a line without quotes, every argument against a model
// built on the C library's conversions (strtoull for integers, strtod and
// strtof, each correctly rounded, for floating values): its places' bits,
// or the reason it cannot be read. The same bytes, read as a name, must
// give the ordinal that a plain model of '#' and decimal digits gives.
#include "app/arguments.h"

#include <ctype.h>
#include <errno.h>
#include <math.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The integer in `t` as the C library converts it: ARGS_FINE with *value,
// ARGS_BAD_FORM when it is no integer, ARGS_BAD_RANGE when beyond the width.
uint32_t reference_number(const std::string& t, uint32_t width, uint64_t* value) {
    const uint64_t top = width == 64 ? UINT64_MAX : UINT32_MAX;
    if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        if (t.size() == 2) return ARGS_BAD_FORM;
        for (size_t i = 2; i < t.size(); i++)
            if (!isxdigit((unsigned char)t[i])) return ARGS_BAD_FORM;
        errno = 0;
        unsigned long long v = strtoull(t.c_str() + 2, nullptr, 16);
        if (errno == ERANGE || v > top) return ARGS_BAD_RANGE;
        *value = v;
        return ARGS_FINE;
    }
    size_t digits = !t.empty() && (t[0] == '-' || t[0] == '+') ? 1 : 0;
    if (digits == t.size()) return ARGS_BAD_FORM;
    for (size_t i = digits; i < t.size(); i++)
        if (!isdigit((unsigned char)t[i])) return ARGS_BAD_FORM;
    errno = 0;
    unsigned long long v = strtoull(t.c_str() + digits, nullptr, 10);
    if (errno == ERANGE) return ARGS_BAD_RANGE;
    if (t[0] == '-') {
        if (v > top / 2 + 1) return ARGS_BAD_RANGE;
        *value = (0 - (uint64_t)v) & top;
    } else {
        if (v > top) return ARGS_BAD_RANGE;
        *value = v;
    }
    return ARGS_FINE;
}

// A floating value's form: sign, digits with a point, an exponent or both,
// at least one digit before the exponent, an optional f or F.
bool reference_float_form(const std::string& t, bool* single) {
    size_t i = 0, n = t.size();
    *single = n && (t[n - 1] == 'f' || t[n - 1] == 'F');
    if (*single) n--;
    if (i < n && (t[i] == '-' || t[i] == '+')) i++;
    size_t digits = 0;
    bool point = false;
    for (; i < n && (isdigit((unsigned char)t[i]) || t[i] == '.'); i++) {
        if (t[i] == '.') {
            if (point) return false;
            point = true;
        } else {
            digits++;
        }
    }
    if (!digits) return false;
    bool exponent = false;
    if (i < n && (t[i] == 'e' || t[i] == 'E')) {
        exponent = true;
        i++;
        if (i < n && (t[i] == '-' || t[i] == '+')) i++;
        size_t e = 0;
        for (; i < n && isdigit((unsigned char)t[i]); i++) e++;
        if (!e) return false;
    }
    return i == n && (point || exponent);
}

// What the model expects of one word: a reason, or its places' bits.
struct Expected {
    uint32_t reason;
    uint32_t places;
    uint64_t bits;
    int room;      // -1: none; else ARGS_KIND_BUFFER or ARGS_KIND_CELL
    uint64_t size; // a buffer's bytes, or a cell's value
};

Expected reference_word(const std::string& w, uint32_t width) {
    Expected e = {ARGS_FINE, 1, 0, -1, 0};
    if (w[0] == '[') {
        uint64_t n = 0;
        if (w.size() < 3 || w.back() != ']') return {ARGS_BAD_FORM, 0, 0, -1, 0};
        uint32_t r = reference_number(w.substr(1, w.size() - 2), 64, &n);
        if (r == ARGS_BAD_FORM) return {r, 0, 0, -1, 0};
        if (r == ARGS_BAD_RANGE || n < 1 || n > ARGS_BUFFER_MAX)
            return {ARGS_BAD_BUFFER_SIZE, 0, 0, -1, 0};
        e.room = ARGS_KIND_BUFFER;
        e.size = n;
        return e;
    }
    if (w[0] == '&') {
        uint64_t n = 0;
        if (w.size() < 2) return {ARGS_BAD_FORM, 0, 0, -1, 0};
        uint32_t r = reference_number(w.substr(1), 64, &n);
        if (r) return {r, 0, 0, -1, 0};
        e.room = ARGS_KIND_CELL;
        e.size = n;
        return e;
    }
    uint32_t r = reference_number(w, width, &e.bits);
    if (r != ARGS_BAD_FORM) {
        e.reason = r;
        return e;
    }
    bool single;
    if (!reference_float_form(w, &single)) return {ARGS_BAD_FORM, 0, 0, -1, 0};
    std::string digits = single ? w.substr(0, w.size() - 1) : w;
    if (single) {
        float f = strtof(digits.c_str(), nullptr);
        if (isinf(f)) return {ARGS_BAD_RANGE, 0, 0, -1, 0};
        uint32_t b;
        memcpy(&b, &f, 4);
        e.bits = b;
        return e;
    }
    double d = strtod(digits.c_str(), nullptr);
    if (isinf(d)) return {ARGS_BAD_RANGE, 0, 0, -1, 0};
    memcpy(&e.bits, &d, 8);
    e.places = width == 64 ? 1 : 2;
    return e;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint32_t width = data[0] & 1 ? 64 : 32;
    data++;
    size--;
    // The line as a name for a call by ordinal, read where libFuzzer put it:
    // '#' and digits alone, of value 1 to 65,535, whatever their number.
    uint64_t ordinal = size >= 2 && data[0] == '#' ? 0 : UINT64_MAX;
    for (size_t i = 1; i < size && ordinal != UINT64_MAX; i++) {
        if (!isdigit(data[i]))
            ordinal = UINT64_MAX;
        else if (ordinal <= ARGS_ORDINAL_MAX)
            ordinal = ordinal * 10 + (uint64_t)(data[i] - '0');
    }
    uint32_t want = ordinal >= 1 && ordinal <= ARGS_ORDINAL_MAX ? (uint32_t)ordinal : 0;
    if (args_ordinal((const char*)data, size) != want) abort();
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    char* line = block.get();
    memcpy(line, data, size);
    std::unique_ptr<uint8_t[]> room_block(new uint8_t[ARGS_ROOM_MAX]);
    uint8_t* room = room_block.get();
    memset(room, 0xA5, ARGS_ROOM_MAX);
    ArgumentLine got;
    args_read(line, size, width, room, ARGS_ROOM_MAX, &got);
    if (got.name_size > size || got.count > ARGS_MAX || got.arguments > got.count ||
        got.rooms > got.arguments || got.bad > ARGS_MAX + 1)
        abort();
    if (got.bad ? got.bad != got.arguments + 1 || got.reason == ARGS_FINE : got.reason != ARGS_FINE)
        abort();
    if (got.reason > ARGS_BAD_NO_ROOM) abort();
    const uint8_t* room_end = room;
    for (uint32_t i = 0; i < got.rooms; i++) {
        const ArgumentRoom& r = got.room[i];
        if (r.bytes < room_end || r.size > (size_t)(room + ARGS_ROOM_MAX - r.bytes)) abort();
        if ((uintptr_t)r.bytes % ARGS_ROOM_ALIGN || r.argument == 0 || r.argument > got.arguments)
            abort();
        if (r.kind == ARGS_KIND_BUFFER) {
            for (uint32_t b = 0; b < r.size; b++)
                if (r.bytes[b]) abort();
        } else if (r.kind != ARGS_KIND_CELL || r.size != ARGS_CELL_SIZE) {
            abort();
        }
        room_end = r.bytes + r.size;
    }
    bool quoted = memchr(data, '"', size) != nullptr;
    if (quoted) {
        // Each text's address in the line, its NUL too.
        for (uint32_t i = 0; i < got.count; i++) {
            const char* at = (const char*)got.values[i];
            if (at >= line && at < line + size && !memchr(at, '\0', (size_t)(line + size - at)))
                abort();
        }
        return 0;
    }
    // Without quotes the arguments are the blank-separated words after the name.
    std::vector<std::string> words;
    size_t at = got.name_size;
    while (at < size) {
        while (at < size && data[at] == ' ') at++;
        size_t start = at;
        while (at < size && data[at] != ' ') at++;
        if (at > start) words.push_back(std::string((const char*)data + start, at - start));
    }
    size_t checked = got.bad ? got.bad : got.arguments;
    if (checked > words.size() || (!got.bad && got.arguments != words.size())) abort();
    uint32_t place = 0, rooms = 0;
    uint64_t room_bytes = 0;
    for (size_t i = 0; i < checked; i++) {
        bool last = got.bad && i + 1 == checked;
        if (place == ARGS_MAX) {
            // Past the sixteenth place every argument is too many.
            if (!last || got.reason != ARGS_BAD_TOO_MANY) abort();
            break;
        }
        Expected e = reference_word(words[i], width);
        if (e.reason) {
            if (!last || got.reason != e.reason) abort();
            break;
        }
        if (e.places > ARGS_MAX - place) {
            if (!last || got.reason != ARGS_BAD_TOO_MANY) abort();
            break;
        }
        if (e.room >= 0) {
            uint64_t need = e.room == ARGS_KIND_BUFFER ? e.size : ARGS_CELL_SIZE;
            // Each takes its bytes and at most ALIGN - 1 more before it.
            bool fits_surely =
                room_bytes + need + (rooms + 1) * (ARGS_ROOM_ALIGN - 1) <= ARGS_ROOM_MAX;
            bool fits_at_all = room_bytes + need <= ARGS_ROOM_MAX;
            if (last) {
                if (got.reason != ARGS_BAD_NO_ROOM || fits_surely) abort();
                break;
            }
            if (!fits_at_all) abort();
            const ArgumentRoom& r = got.room[rooms];
            if (r.argument != i + 1 || r.kind != (uint32_t)e.room ||
                got.values[place] != (uintptr_t)r.bytes)
                abort();
            if (e.room == ARGS_KIND_BUFFER ? r.size != e.size : memcmp(r.bytes, &e.size, 8) != 0)
                abort();
            rooms++;
            room_bytes += need;
            place++;
            continue;
        }
        if (last) abort(); // the model reads what the step refused
        uint64_t bits = (uint64_t)got.values[place];
        if (e.places == 2) bits |= (uint64_t)got.values[place + 1] << 32;
        if (bits != e.bits) abort();
        place += e.places;
    }
    if (!got.bad && (place != got.count || rooms != got.rooms)) abort();
    return 0;
}
