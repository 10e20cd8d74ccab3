// listing.h: the names a library exports, walked in the order of its name
// table, then a "#N" row for each export it has without a name, and the
// listing that prints them a row each. The one walk serves the listing, the
// Tab and its candidates at the prompt, so that each sees the same names in
// the same order, also where a damaged table ends the walk early. Uses the
// public headers of the library, console and strings modules, and the
// texts.
#pragma once

#include <stddef.h>
#include <stdint.h>

// What the walk hands each name to: the caller's `context`, and the name,
// `size` bytes (any bytes but NUL) as a temporary string with work_cursor
// on its NUL. The visitor may use the work area behind it; the walk sets
// the cursor back when it returns.
typedef void (*ListingVisit)(void* context, const char* name, uint32_t size);

// Hands each name of the library under the number to `visit`, in the order
// of its name table, a name that cannot be read as the empty one, then the
// row of each export without a name ("#N", N its ordinal), in ascending
// order of the ordinals; a number without a library has none. The work area
// is left as it was.
void listing_walk(intptr_t library, ListingVisit visit, void* context);
// Temporary string at work_cursor, the cursor on its NUL: the row of the
// current export of the library module's walk over the exports without a
// name, "#N".
char* listing_ordinal_row(void);
// Prints the name at work_cursor, the cursor on its NUL, as the listing
// prints it, on a row of its own: the cursor goes to the next row's start.
void listing_print_name(const char* name);
// The listing: an empty row, then the library's names and "#N" rows, a row
// each. Gives the bytes of the longest row listed. The work area is left as
// it was.
size_t listing_print(intptr_t library);
