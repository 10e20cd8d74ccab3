// reason_text.h: the pure steps of the reason row's system text: which
// inserts the text holds, where its words end, and the file's name that
// fills its insert; and the mark for a control byte of a name in the row.
// No platform header, so that they also build natively for tests and
// fuzzing.
#pragma once

#include <stddef.h>
#include <stdint.h>

// The inserts of a message text: none; %1 alone (the file, in the loader's
// texts: "Bad EXE format for %1"); or others (%2 and up, %10 and up), which
// no caller here can fill.
enum ReasonInserts : uint32_t { REASON_INSERTS_NONE, REASON_INSERTS_FILE, REASON_INSERTS_OTHER };

// Reads the `size` bytes of `text` for inserts: %% is a percent sign, %1
// not followed by a digit is the file's insert, %2 to %9 (or %1 and a digit)
// begin another; a % with anything else behind it is no insert.
ReasonInserts reason_text_inserts(const char* text, size_t size);
// The bytes of the text's words: `size` less the line breaks, blanks and
// full stops that end it.
size_t reason_text_words(const char* text, size_t size);
// The file's name in `path`: what follows its last \ or /, all of it when
// it has none. Reads up to the NUL; null (an empty string variable, whose
// block could not be had) gives the empty name.
const char* reason_file_name(const char* path);

// What stands in the row for a byte below 32 of a module's name read from a
// file: a name of a damaged import table may hold an escape sequence or
// line breaks, which would reach the row's cells as they are.
enum : char { REASON_CONTROL_MARK = '?' };
// Puts REASON_CONTROL_MARK in place of every byte below 32 of the `size`
// bytes of `name`; every other byte stays.
void reason_mark_controls(char* name, size_t size);
