// not_loaded.cpp: why a listed DLL was not loaded, in one row.
#include "app/not_loaded.h"

#include "app/hand_over.h"
#include "app/reason_text.h"
#include "app/texts.h"
#include "runtime/console/console.h"
#include "runtime/library/library.h"
#include "runtime/strings/strings.h"

// "error N" and the system's text for it, without the line break and full
// stop that end it; no text at all (none, or no room) drops the colon too.
static void not_loaded_error(uint32_t error, const char* path) {
    str_append(texts_get(TEXT_ERROR));
    str_from_uint(error, 4);
    char* colon = work_cursor;
    str_append(texts_get(TEXT_ERROR_TEXT));
    char* text = work_cursor;
    lib_error_text(error, nullptr);
    // A text may hold inserts. One whose only insert is %1 names the file
    // there (Wine's for error 193 reads "Bad EXE format for %1"): the file's
    // own name goes in, which fits the row better than its path. One with
    // other inserts (Wine's for error 317, an NTSTATUS without a code of its
    // own: "Message 0x%1 not found in file %2") would read as nonsense: it
    // is dropped.
    ReasonInserts inserts = reason_text_inserts(text, (size_t)(work_cursor - text));
    if (inserts != REASON_INSERTS_NONE) {
        work_cursor = text;
        *text = 0;
        if (inserts == REASON_INSERTS_FILE) lib_error_text(error, reason_file_name(path));
    }
    size_t words = reason_text_words(text, (size_t)(work_cursor - text));
    work_cursor = words ? text + words : colon;
    *work_cursor = 0;
}

void not_loaded_print(intptr_t library, const char* path, uint32_t machine, uint32_t error) {
    char* start = work_cursor;
    str_append(texts_get(TEXT_NOT_LOADED));
    char* reason = work_cursor;
    if (machine && machine != HAND_OVER_OWN_MACHINE) {
        str_append(texts_get(TEXT_BUILT_FOR));
        hand_over_machine_name(machine);
    } else {
        str_append(texts_get(TEXT_NEEDS));
        char* name = work_cursor;
        lib_missing_import(library, path);
        if (*name) {
            str_append(texts_get(TEXT_NOT_FOUND));
        } else {
            work_cursor = reason;
            not_loaded_error(error, path);
        }
    }
    int32_t width = con_buffer_width();
    if (width > 1 && work_cursor - start >= width) {
        work_cursor = start + width - 1;
        *work_cursor = 0;
    }
    str_protect();
    con_print_line(start);
    work_cursor = start;
}
