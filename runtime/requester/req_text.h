// req_text.h: the text steps of the file requester, on plain buffers: the
// dialog's filter list from a pattern, the split of a default file into
// initial directory and name, and the walk over a multi-selection result.
//
// Pure logic without any platform header, so that it also builds natively
// for fuzzing (with the work area's pure core, work_area.cpp, for its capped
// measure). Every read and write stays inside the sizes given.
#pragma once

#include <stddef.h>

// req_selection_start's answer when the directory and its final backslash
// do not fit into the directory buffer.
enum : size_t { REQ_NO_ROOM = (size_t)-1 };

// Writes the filter list of `pattern` (null counts as empty) into `list` of
// `size` bytes: the pattern with every "|" turned into NUL, then one more
// NUL. False, with nothing written, when `size` is below its length plus 2.
bool req_filter_list(char* list, size_t size, const char* pattern);

// Splits a default file in place at its last backslash after the first
// character. `path` is a writable copy; the name part goes into `name` of
// `name_size` bytes. Returns the initial directory: the start of `path`, cut
// at that backslash, or an empty text when there is no such backslash (then
// the whole text is the name). Null, with `name` and `path` untouched, when
// the name part does not fit into `name`.
const char* req_split_default(char* path, char* name, size_t name_size);

// First look at a multi-selection result in `names` (`size` bytes). Returns
// 0 when it holds one full path (the text at offset 0); otherwise it has put
// the directory, ending in exactly one backslash, into `dir` (`dir_size`
// bytes) and returns the offset of the first file name, or REQ_NO_ROOM when
// the directory does not fit into `dir` (then `dir` is untouched).
size_t req_selection_start(const char* names, size_t size, char* dir, size_t dir_size);

// The file name at `offset` of a multi-selection result in `names` (`size`
// bytes): gives its length in `*len` and returns the offset of the name after
// it. Returns 0 when there is no name there: offset 0 or outside the buffer,
// the list's closing NUL, or a text whose NUL would lie past the buffer.
size_t req_selection_name(const char* names, size_t size, size_t offset, size_t* len);
