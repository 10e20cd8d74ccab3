// format.cpp: the placeholders of a row filled in. Uses the work area's
// producers (work_area.cpp), which are pure as well.
#include "app/format.h"

#include "runtime/strings/strings.h"

#include <stddef.h>

char* format_row(const char* row, const FormatInserts* inserts) {
    char* start = str_write("", 0);
    uint32_t numbers = 0, texts = 0;
    for (;;) {
        // The row's own bytes up to the next %, then what the % begins.
        const char* mark = row;
        while (*mark && *mark != '%') mark++;
        str_write(row, (size_t)(mark - row));
        if (!*mark) return start;
        row = mark + 1;
        char kind = *row++;
        if (kind == 's') {
            str_append(texts < FORMAT_INSERTS ? inserts->texts[texts] : nullptr);
            texts++;
        } else if (kind == 'd' || kind == 'u' || kind == 'x' || kind == 'h') {
            if (numbers >= FORMAT_INSERTS) continue;
            uint32_t value = inserts->numbers[numbers++];
            uint32_t base = kind == 'x' || kind == 'h' ? 16 : 10;
            ptrdiff_t least = kind == 'x' ? 8 : kind == 'h' ? 4 : 1;
            // The magnitude in unsigned arithmetic: -INT32_MIN has no int32_t.
            bool negative = kind == 'd' && (int32_t)value < 0;
            if (negative) value = 0u - value;
            // The digits last first into a buffer of their own: the room
            // left may hold fewer than they need, and str_write cuts them.
            char digits[11]; // a sign and ten decimal digits at most
            char* last = digits + sizeof digits;
            char* digit = last;
            do {
                *--digit = "0123456789ABCDEF"[value % base];
                value /= base;
            } while (value || last - digit < least);
            if (negative) *--digit = '-';
            str_write(digit, (size_t)(last - digit));
        } else {
            // No placeholder: the % stands, and the byte behind it is the
            // row's own again (a NUL there ends the row).
            row = mark + 1;
            str_write(mark, 1);
        }
    }
}
