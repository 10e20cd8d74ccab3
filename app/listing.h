// listing.h: the names a library exports, walked in the order of its name
// table, and the listing that prints them a row each. The one walk serves
// the listing, the Tab and its candidates at the prompt, so that each sees
// the same names in the same order, also where a damaged table ends the
// walk early. Uses the public headers of the library, console and strings
// modules.
#pragma once

#include <stddef.h>
#include <stdint.h>

// What the walk hands each name to: the caller's `context`, and the name,
// `size` bytes (any bytes but NUL) as a temporary string with work_cursor
// on its NUL. The visitor may use the work area behind it; the walk sets
// the cursor back when it returns.
typedef void (*ListingVisit)(void* context, const char* name, uint32_t size);

// Hands each name of the library under the number to `visit`, in the order
// of its name table, a name that cannot be read as the empty one; a number
// without a library has none. The work area is left as it was.
void listing_walk(intptr_t library, ListingVisit visit, void* context);
// Prints the name at work_cursor, the cursor on its NUL, as the listing
// prints it, on a row of its own: the cursor goes to the next row's start.
void listing_print_name(const char* name);
// The listing: an empty row, then the library's names, a row each. Gives
// the bytes of the longest name listed. The work area is left as it was.
size_t listing_print(intptr_t library);
