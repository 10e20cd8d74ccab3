// libFuzzer target: the readings of a call's result and buffers over
// arbitrary bytes, built natively under the sanitizers. The first byte
// picks the step and two more its cells and room; the rest lies in a block
// of exactly its size, and each output in one of exactly its room, so a
// read or write past either is caught. Each step is held against a plain
// model: the texts against a decoder written from the rule's terms (code
// points, their shortest encoding, surrogate pairs), the quoted and hex
// rows against the whole row they cut, the shortest decimal against the C
// library's conversions (reads back, and one digit fewer does not), the
// 64-bit decimal against printf.
#include "app/reading.h"

#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

namespace {

// The characters of the 8-bit text at `b`: its length before the NUL, or 0.
size_t model_text8(const uint8_t* b, size_t size) {
    size_t limit = size < READING_TEXT_MAX ? size : READING_TEXT_MAX;
    size_t i = 0;
    while (i < limit && b[i]) {
        uint32_t cp, n;
        if (b[i] < 0x80)
            cp = b[i], n = 1;
        else if ((b[i] & 0xE0) == 0xC0)
            cp = b[i] & 0x1F, n = 2;
        else if ((b[i] & 0xF0) == 0xE0)
            cp = b[i] & 0x0F, n = 3;
        else if ((b[i] & 0xF8) == 0xF0)
            cp = b[i] & 0x07, n = 4;
        else
            return 0;
        if (i + n > limit) return 0;
        for (uint32_t k = 1; k < n; k++) {
            if ((b[i + k] & 0xC0) != 0x80) return 0;
            cp = cp << 6 | (b[i + k] & 0x3F);
        }
        const uint32_t shortest[] = {0, 0, 0x80, 0x800, 0x10000};
        if (cp < shortest[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
        if (cp < 0x20 || cp == 0x7F) return 0;
        i += n;
    }
    return i < limit && i > 0 ? i : 0;
}

size_t model_text16(const uint8_t* b, size_t size) {
    size_t limit = (size < READING_TEXT_MAX ? size : READING_TEXT_MAX) / 2;
    size_t i = 0;
    while (i < limit) {
        uint32_t u = b[2 * i] | b[2 * i + 1] << 8;
        if (!u) break;
        if (u < 0x20 || u == 0x7F) return 0;
        if (u >= 0xDC00 && u <= 0xDFFF) return 0;
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 >= limit) return 0;
            uint32_t v = b[2 * i + 2] | b[2 * i + 3] << 8;
            if (v < 0xDC00 || v > 0xDFFF) return 0;
            i++;
        }
        i++;
    }
    return i < limit && i >= 2 ? i : 0;
}

// Console cells of UTF-8 text: one a character, two beyond U+FFFF.
size_t model_cells(const std::string& s) {
    size_t cells = 0;
    for (unsigned char c : s) cells += ((c & 0xC0) != 0x80) + ((c & 0xF8) == 0xF0);
    return cells;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const uint32_t step = data[0] % 6;
    const uint32_t cells = data[1];
    const size_t room = data[2];
    data += 3;
    size -= 3;
    std::unique_ptr<uint8_t[]> block(new uint8_t[size ? size : 1]);
    uint8_t* bytes = block.get();
    memcpy(bytes, data, size);
    std::unique_ptr<char[]> out_block(new char[room ? room : 1]);
    char* out = out_block.get();

    if (step == 0 || step == 1) {
        size_t got = step == 0 ? reading_text8(bytes, size) : reading_text16(bytes, size);
        size_t want = step == 0 ? model_text8(bytes, size) : model_text16(bytes, size);
        if (got != want) abort();
    } else if (step == 2) {
        size_t narrow = reading_text8(bytes, size), wide = reading_text16(bytes, size);
        bool is_wide = !narrow;
        size_t units = is_wide ? wide : narrow;
        if (!units || !room) return 0;
        size_t n = reading_quote(out, room, cells, bytes, units, is_wide);
        if (n >= room || out[n] || strlen(out) != n) abort();
        std::string row(out, n);
        if (model_cells(row) > cells) abort();
        // The whole quoted text, written once with all the room there is.
        std::string whole_block(units * 4 + 8, '\0');
        size_t whole_n =
            reading_quote(&whole_block[0], whole_block.size(), UINT32_MAX, bytes, units, is_wide);
        std::string whole = whole_block.substr(0, whole_n);
        if (whole.back() != '"' || whole.compare(0, is_wide ? 2 : 1, is_wide ? "L\"" : "\"") != 0)
            abort();
        bool fits = model_cells(whole) <= cells && whole.size() < room;
        if (fits ? row != whole : row == whole) abort();
        if (!fits) {
            // A cut row: a prefix of the whole text, no character cut in half,
            // and the dots behind it, all three where the cells and the room
            // hold them, else what of them fits.
            size_t marks = is_wide ? 5 : 4;
            bool all_dots = row.size() >= 3 && row.compare(row.size() - 3, 3, "...") == 0;
            if (!all_dots && cells >= marks && room > marks) abort();
            bool prefix = false;
            for (size_t k = 0; k <= 3 && k <= row.size() && !prefix; k++) {
                if (k && row[row.size() - k] != '.') break;
                std::string text = row.substr(0, row.size() - k);
                prefix = whole.compare(0, text.size(), text) == 0 &&
                         (text.size() == whole.size() || (whole[text.size()] & 0xC0) != 0x80);
            }
            if (!prefix) abort();
        }
    } else if (step == 3) {
        if (!room) return 0;
        size_t n = reading_hex(out, room, cells, bytes, size);
        if (n >= room || out[n] || strlen(out) != n || n > cells) abort();
        std::string whole;
        static const char DIGITS[] = "0123456789ABCDEF";
        for (size_t i = 0; i < size; i++) {
            if (i) whole += ' ';
            whole += DIGITS[bytes[i] >> 4];
            whole += DIGITS[bytes[i] & 15];
        }
        std::string row(out, n);
        if (whole.size() <= cells && whole.size() < room) {
            if (row != whole) abort();
        } else if (row.size() >= 3 && row.compare(row.size() - 3, 3, "...") == 0) {
            std::string shown = row.substr(0, row.size() - 3);
            if (!shown.empty() && (shown.back() != ' ' || whole.compare(0, shown.size(), shown)))
                abort();
        } else if (whole.compare(0, row.size(), row) != 0) {
            abort();
        }
    } else if (step == 4) {
        if (size < 8) return 0;
        double value;
        memcpy(&value, bytes, 8);
        char text[READING_DECIMAL_MAX];
        size_t n = reading_shortest(text, value);
        if (n >= READING_DECIMAL_MAX || strlen(text) != n) abort();
        if (isnan(value)) return strcmp(text, "nan") ? (abort(), 0) : 0;
        double back = strtod(text, nullptr);
        if (memcmp(&back, &value, 8) != 0) abort(); // -0 and inf included
        if (isinf(value)) return 0;
        // One significant digit fewer must not read back.
        size_t digits = 0;
        bool leading = true;
        for (const char* c = text; *c && *c != 'e'; c++) {
            if (*c < '0' || *c > '9') continue;
            if (*c != '0') leading = false;
            if (!leading) digits++;
        }
        // Trailing zeros of an integer part count for nothing here.
        const char* e = strchr(text, 'e');
        if (!e && !strchr(text, '.'))
            for (size_t i = n; i > 1 && digits > 1 && text[i - 1] == '0'; i--) digits--;
        if (digits > 1) {
            char fewer[64];
            snprintf(fewer, sizeof fewer, "%.*e", (int)digits - 2, fabs(value));
            if (strtod(fewer, nullptr) == fabs(value)) abort();
        }
    } else {
        if (size < 8) return 0;
        int64_t value;
        memcpy(&value, bytes, 8);
        char text[READING_DECIMAL_MAX], want[32];
        size_t n = reading_int64(text, value);
        snprintf(want, sizeof want, "%lld", (long long)value);
        if (n != strlen(want) || strcmp(text, want)) abort();
    }
    return 0;
}
