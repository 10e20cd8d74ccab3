// format.cpp: the placeholders of a row filled in. Uses the work area's
// producers (work_area.cpp), which are pure as well.
#include "app/format.h"

#include "runtime/strings/strings.h"

#include <stddef.h>

char* format_row(const char* row, const FormatInserts* inserts) {
    char* start = str_write("", 0);
    uint32_t numbers = 0, texts = 0;
    for (;;) {
        const char* mark = row;
        while (*mark && *mark != '%') mark++;
        str_write(row, (size_t)(mark - row));
        if (!*mark) return start;
        row = mark + 1;
        uint32_t least = 0;
        if (*row >= '1' && *row <= '9') least = (uint32_t)(*row++ - '0');
        char kind = *row++;
        if (kind == 's') {
            str_append(texts < FORMAT_INSERTS ? inserts->texts[texts] : nullptr);
            texts++;
        } else if (kind == 'd' || kind == 'u' || kind == 'x') {
            if (numbers >= FORMAT_INSERTS) continue;
            uint32_t value = inserts->numbers[numbers++];
            uint32_t base = kind == 'x' ? 16 : 10;
            if (!least) least = base == 16 ? 8 : 1;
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
            } while (value || last - digit < (ptrdiff_t)least);
            if (negative) *--digit = '-';
            str_write(digit, (size_t)(last - digit));
        } else {
            // No placeholder (%% is one percent sign): the % stands, and
            // what follows it is the row's own again.
            if (kind != '%' || least) row = mark + 1;
            str_write(mark, 1);
        }
    }
}
