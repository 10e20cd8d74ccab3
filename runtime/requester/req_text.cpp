// req_text.cpp: filter list, default-file split and multi-selection walk on
// plain buffers. No platform calls; see req_text.h. Texts whose end is not
// trusted are measured with the work area's capped length, which is pure too:
// a result of `max` says that no NUL lies within the bytes looked at.
#include "runtime/requester/req_text.h"

#include "runtime/strings/strings.h"

#include <string.h>

bool req_filter_list(char* list, size_t size, const char* pattern) {
    if (!pattern) pattern = "";
    size_t len = strlen(pattern);
    // Compare the room, never add first.
    if (size < 2 || len > size - 2) return false;
    for (size_t i = 0; i < len; i++) list[i] = pattern[i] == '|' ? '\0' : pattern[i];
    list[len] = '\0';
    list[len + 1] = '\0'; // the second NUL closes the list
    return true;
}

const char* req_split_default(char* path, char* name, size_t name_size) {
    size_t len = strlen(path);
    // From the terminating NUL back to the second character: a backslash in
    // the first place is part of the name, never a split point.
    size_t cut = len;
    while (cut > 0 && path[cut] != '\\') cut--;
    const char* part = cut > 0 ? path + cut + 1 : path;
    size_t part_len = cut > 0 ? len - cut - 1 : len;
    if (part_len >= name_size) return nullptr;
    memcpy(name, part, part_len + 1);
    if (cut == 0) return "";
    path[cut] = '\0';
    return path;
}

size_t req_selection_name(const char* names, size_t size, size_t offset, size_t* len) {
    if (offset == 0 || offset >= size) return 0;
    size_t n = str_length_upto(names + offset, size - offset);
    // An empty text is the list's closing NUL; a text running to the end of
    // the buffer has no NUL of its own and is no name.
    if (n == 0 || n == size - offset) return 0;
    *len = n;
    return offset + n + 1;
}

size_t req_selection_start(const char* names, size_t size, char* dir, size_t dir_size) {
    size_t first = str_length_upto(names, size);
    if (first == 0 || first == size) return 0;
    size_t name_len;
    size_t name = first + 1;
    if (!req_selection_name(names, size, name, &name_len)) return 0;
    // The directory comes without a final backslash, except for a drive's
    // root, which already has one and must not get a second.
    bool has_backslash = names[first - 1] == '\\';
    size_t dir_len = has_backslash ? first : first + 1;
    if (dir_len >= dir_size) return REQ_NO_ROOM;
    memcpy(dir, names, first);
    if (!has_backslash) dir[first] = '\\';
    dir[dir_len] = '\0';
    return name;
}
