// work_area.cpp: the work area of strings.h and its bounded producers: the
// room test, the protect step, the cut write and the capped measure. Pure
// logic with no platform header, so that everything built on it alone (the
// string functions, the requester's text steps) also builds natively for
// fuzzing.
#include "runtime/strings/strings.h"

#include <string.h>

char* work_cursor;

struct WorkAreaState {
    char* work_end; // one past the last byte of the work area
};

static WorkAreaState work_area;

void str_work_area(char* block, size_t size) {
    work_area.work_end = block ? block + size : nullptr;
    work_cursor = block;
}

size_t str_room(void) {
    if (!work_cursor || work_cursor >= work_area.work_end) return 0;
    return (size_t)(work_area.work_end - work_cursor);
}

void str_protect(void) {
    if (str_room() > 1) work_cursor++;
}

char* str_write(const char* text, size_t len) {
    char* dest = work_cursor;
    size_t room = str_room();
    if (room == 0) return dest; // no work area: nothing can be written
    if (len >= room) len = room - 1;
    if (len) memmove(dest, text, len);
    dest[len] = 0;
    work_cursor = dest + len;
    return dest;
}

// strnlen is not in every msvcrt; this one stops at `max` whatever follows.
size_t str_length_upto(const char* text, size_t max) {
    size_t n = 0;
    while (n < max && text[n]) n++;
    return n;
}

char* str_push_bounded(const char* text, size_t max) {
    if (!text) return str_write("", 0);
    // A text longer than the room is cut anyway, so measuring stops there.
    size_t room = str_room();
    if (room == 0) return work_cursor;
    if (max > room) max = room;
    return str_write(text, str_length_upto(text, max));
}

char* str_push(const char* text) {
    return str_push_bounded(text, (size_t)-1);
}

void str_append(const char* text) {
    str_push(text);
}
