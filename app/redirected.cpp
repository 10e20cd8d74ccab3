// redirected.cpp: the listing to a file or a pipe.
#include "app/redirected.h"

#include "app/listing.h"
#include "app/not_loaded.h"
#include "runtime/library/library.h"
#include "runtime/runtime.h"
#include "runtime/strings/strings.h"

#include <string.h>

HANDLE redirected_output(void) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD type = GetFileType(out); // FILE_TYPE_UNKNOWN for a null or invalid handle
    return type == FILE_TYPE_DISK || type == FILE_TYPE_PIPE ? out : nullptr;
}

// All `size` bytes, in as many calls as `out` takes them in (a pipe may
// take fewer than asked); a failed write (a pipe whose reader has gone)
// ends it, silently.
static void redirected_write(HANDLE out, const char* bytes, size_t size) {
    DWORD done;
    while (size && WriteFile(out, bytes, (DWORD)size, &done, nullptr) && done) {
        bytes += done;
        size -= done;
    }
}

// The lines gather in the work area from `start` on and are handed over
// whenever less than half the area is left, so that every name finds the
// room to be taken whole (one longer than half the area is cut to the room,
// as everywhere) and a listing of 20,000 names takes a few calls, not one
// a name.
static void redirected_line_end(HANDLE out, char* start) {
    str_append("\r\n");
    if (str_room() >= WORK_AREA_SIZE / 2) return;
    redirected_write(out, start, (size_t)(work_cursor - start));
    work_cursor = start;
}

void redirected_list(HANDLE out, intptr_t library, const char* path, uint32_t machine,
                     uint32_t load_error, bool loaded) {
    char* start = work_cursor;
    if (lib_exports_begin(library)) {
        while (lib_exports_next()) {
            lib_export_name();
            redirected_line_end(out, start);
        }
    }
    if (lib_ordinals_begin(library)) {
        while (lib_ordinals_next()) {
            listing_ordinal_row();
            redirected_line_end(out, start);
        }
    }
    redirected_write(out, start, (size_t)(work_cursor - start));
    work_cursor = start;
    if (!loaded && lib_handle(library)) {
        char* line = not_loaded_text(library, path, machine, load_error);
        redirected_write(out, line, (size_t)(work_cursor - line));
        redirected_write(out, "\r\n", 2);
        work_cursor = start;
    }
}

void redirected_error(const char* text) {
    HANDLE error = GetStdHandle(STD_ERROR_HANDLE);
    redirected_write(error, text, strlen(text));
    redirected_write(error, "\r\n", 2);
}
