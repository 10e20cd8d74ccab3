// texts.cpp: the table of the tool's user texts and the lines built of them.
#include "app/texts.h"

#include "runtime/strings/strings.h"

#include <string.h>

// The texts one after another, each ended by its NUL: no table of
// addresses (nor their relocations) in the image, and a text is found by
// counting NULs, which costs nothing beside a console call.
#define TEXTS_TEXT(id, text) text "\0"
static const char TEXTS_BLOCK[] = TEXTS_TABLE(TEXTS_TEXT);
#undef TEXTS_TEXT

const char* texts_get(TextId id) {
    const char* text = TEXTS_BLOCK;
    for (uint32_t i = 0; i < id; i++) {
        if (text == TEXTS_BLOCK + sizeof TEXTS_BLOCK - 1) return text; // the block's own NUL
        text += strlen(text) + 1;
    }
    return text;
}

char* texts_exception_line(uint32_t code, bool in_function) {
    char* start = work_cursor;
    str_append(texts_get(TEXT_EXCEPTION));
    str_hex8(code);
    str_append(texts_get(in_function ? TEXT_EXCEPTION_IN_FUNCTION : TEXT_EXCEPTION_UNHANDLED));
    return start;
}
