// listing.cpp: the walk over a library's names and nameless exports, and
// the listing.
#include "app/listing.h"

#include "app/texts.h"
#include "runtime/console/console.h"
#include "runtime/library/library.h"
#include "runtime/strings/strings.h"

void listing_walk(intptr_t library, ListingVisit visit, void* context) {
    if (!lib_exports_begin(library)) return;
    while (lib_exports_next()) {
        char* start = work_cursor;
        lib_export_name();
        visit(context, start, (uint32_t)(work_cursor - start));
        work_cursor = start;
    }
    // The walk over the exports without a name is the library module's own;
    // each row is written as the prompt takes it back.
    if (!lib_ordinals_begin(library)) return;
    while (lib_ordinals_next()) {
        char* start = listing_ordinal_row();
        visit(context, start, (uint32_t)(work_cursor - start));
        work_cursor = start;
    }
}

char* listing_ordinal_row(void) {
    FormatInserts inserts = {};
    inserts.numbers[0] = lib_ordinal();
    return texts_fill(TEXT_ORDINAL_ROW, &inserts);
}

// A name that ends at the row's very end has left the cursor at the next
// row's start already, where the next name begins: a new line there would
// leave an empty row, which reads as a name of none.
void listing_print_name(const char* name) {
    str_protect();
    con_print(name);
    if (!*name || con_column() != 0) con_new_line();
}

static void listing_visit(void* context, const char* name, uint32_t size) {
    size_t* longest = (size_t*)context;
    if (size > *longest) *longest = size;
    listing_print_name(name);
}

size_t listing_print(intptr_t library) {
    // The listing opens with the name that is current before a first
    // walk's first step, none: an empty row above the names (written as
    // such, since the walk that sized the console for the session has
    // moved the current name).
    con_new_line();
    size_t longest = 0;
    listing_walk(library, listing_visit, &longest);
    return longest;
}
