// format.h: a row of the texts' table with its placeholders filled in, as
// a temporary string of the work area. Pure logic without any platform
// header (the work area's producers, work_area.cpp, are pure as well), so
// that it also builds natively for tests and fuzzing.
//
// A placeholder is % and a letter: %d the next number as a signed decimal,
// %u as an unsigned one, %x as eight upper-case hex digits (a 32-bit code),
// %h as four (a 16-bit field), more where the number needs them; %s the
// next text. Numbers and texts are taken in order, each kind from its own
// list; one past the end of its list writes nothing. A % with any other
// byte behind it stands as it is. Inserted texts are copied as they are: a
// % in a name is no placeholder.
#pragma once

#include <stdint.h>

enum : uint32_t { FORMAT_INSERTS = 2 }; // numbers, and texts, a row may take

struct FormatInserts {
    uint32_t numbers[FORMAT_INSERTS];  // for %d, %u and %x, in order
    const char* texts[FORMAT_INSERTS]; // for %s, in order, each up to its NUL; null as empty
};

// Temporary string at work_cursor: `row` with its placeholders filled in
// from `inserts`, cut to the work area's room as every producer's text is.
char* format_row(const char* row, const FormatInserts* inserts);
