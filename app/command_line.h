// command_line.h: the path the tool is handed on its command line. Pure text
// steps without any platform header, so that they also build natively for
// tests and fuzzing.
#pragma once

#include <stddef.h>

// Finds the path in a command line as the system gives it: the program's
// name first, quoted or not (a quote toggles quoting, and the name ends at
// a blank or tab outside quotes), then blanks or tabs, then the path. A path
// that begins with a quote ends before the next quote, or at the end of the
// line: a drop on the exe's icon quotes a path with blanks, and what follows
// the closing quote (a second file dropped) is not looked at. Any other path
// runs to the end of the line, blanks inside it included, as a path typed by
// hand comes; trailing blanks and tabs are not part of it.
// Returns the path's first byte, inside `line`, with its length in `*len`;
// *len is 0 when the line holds no path (no argument, or "" alone). A null
// line counts as empty. Reads `line` up to its NUL and no further.
const char* program_path_argument(const char* line, size_t* len);
