// command_line.cpp: the path on the tool's command line; pure logic.
#include "app/command_line.h"

static bool program_is_blank(char c) {
    return c == ' ' || c == '\t';
}

const char* program_path_argument(const char* line, size_t* len) {
    *len = 0;
    if (!line) return "";
    const char* p = line;
    // The program's name: a quote only toggles quoting, as in every parse of
    // the first argument on Windows, so "C:\a b"\x.exe is one name.
    for (bool quoted = false; *p && (quoted || !program_is_blank(*p)); p++)
        if (*p == '"') quoted = !quoted;
    while (program_is_blank(*p)) p++;
    const char* end = p;
    if (*p == '"') {
        // No file name holds a quote, so the next one closes the path.
        for (end = ++p; *end && *end != '"'; end++) {
        }
    } else {
        while (*end) end++;
        while (end > p && program_is_blank(end[-1])) end--;
    }
    *len = (size_t)(end - p);
    return p;
}
