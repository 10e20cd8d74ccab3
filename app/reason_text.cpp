// reason_text.cpp: the pure steps of the reason row's system text.
#include "app/reason_text.h"

static bool reason_digit(char c) {
    return c >= '0' && c <= '9';
}

ReasonInserts reason_text_inserts(const char* text, size_t size) {
    ReasonInserts inserts = REASON_INSERTS_NONE;
    for (size_t i = 0; i + 1 < size; i++) {
        if (text[i] != '%') continue;
        char next = text[++i]; // '%%' is a percent sign, passed over whole
        if (next == '1' && (i + 1 == size || !reason_digit(text[i + 1])))
            inserts = REASON_INSERTS_FILE;
        else if (next >= '1' && next <= '9')
            return REASON_INSERTS_OTHER;
    }
    return inserts;
}

size_t reason_text_words(const char* text, size_t size) {
    while (size > 0 && (text[size - 1] == '\r' || text[size - 1] == '\n' || text[size - 1] == ' ' ||
                        text[size - 1] == '.'))
        size--;
    return size;
}

const char* reason_file_name(const char* path) {
    if (!path) return ""; // a string variable without a block is empty
    const char* name = path;
    for (const char* at = path; *at; at++)
        if (*at == '\\' || *at == '/') name = at + 1;
    return name;
}

void reason_mark_controls(char* name, size_t size) {
    for (size_t i = 0; i < size; i++)
        if ((uint8_t)name[i] < 32) name[i] = REASON_CONTROL_MARK;
}
