// not_loaded.h: the row between the listing and the prompt for a DLL that
// was listed without being loaded to run, saying why it was not loaded.
// Uses the public headers of the library, console and strings modules, the
// machine numbers of pe_format.h, the hand-over's own machine and the texts.
#pragma once

#include <stdint.h>

// Prints the row for the file at `path` under the library number `library`
// (mapped as an image or laid out, not loaded): the texts' "Not loaded:"
// row of the first reason that applies: the file's machine when it is not
// this exe's (`machine` as the file's header gives it, 0 for none read),
// the DLL or function a
// delay-load failure during the load did not find (lib_load_exception), a
// module of its import tree that is found nowhere, or `error` (the load's
// last error) with the system's text for it, or without one the exception
// that failed the load. Written as the characters its UTF-8 spells, a
// module's or function's name with each byte below 32 as
// REASON_CONTROL_MARK, and cut to the buffer's width less one cell, so that
// it takes one row and the prompt the next. The work area is left as it was.
void not_loaded_print(intptr_t library, const char* path, uint32_t machine, uint32_t error);
// The row's text, in UTF-8 and not cut, as a temporary string that ends on
// work_cursor; the pieces it was made of may stand in the work area before
// it, so the caller sets the cursor back to where it stood before the call.
char* not_loaded_text(intptr_t library, const char* path, uint32_t machine, uint32_t error);
