// texts.cpp: the table of the tool's user texts and the lines built of them.
#include "app/texts.h"

#include "runtime/strings/strings.h"

#define TEXTS_TEXT(id, text) text "\0"
const char TEXTS_BLOCK[] = TEXTS_TABLE(TEXTS_TEXT);
#undef TEXTS_TEXT

char* texts_exception_line(uint32_t code, bool in_function) {
    char* start = work_cursor;
    str_append(texts_get(TEXT_EXCEPTION));
    str_hex8(code);
    str_append(texts_get(in_function ? TEXT_EXCEPTION_IN_FUNCTION : TEXT_EXCEPTION_UNHANDLED));
    return start;
}
