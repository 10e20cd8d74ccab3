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
    // Without a text of the system's, the exception that failed the load
    // says more than its number alone (Wine's 317 stands for any exception
    // it has no error of its own for).
    uint32_t exception = lib_load_exception();
    if (!words && exception) {
        str_append(texts_get(TEXT_ERROR_EXCEPTION));
        str_hex8(exception);
        str_append(texts_get(TEXT_ERROR_EXCEPTION_END));
    }
}

// "FUNCTION from NAME" or "NAME" after a load that a delay-load failure
// ended (the DLL's code, its DllMain say, called a delay-loaded import whose
// DLL or function the helper did not find); nothing when none did. A
// function whose name could not be read from the exception's record is "a
// function".
static void not_loaded_delayed(void) {
    char* start = work_cursor;
    lib_load_delay_function();
    if (!*start && lib_load_exception() == LIB_DELAY_NO_FUNCTION)
        str_append(texts_get(TEXT_A_FUNCTION));
    if (*start) str_append(texts_get(TEXT_FROM));
    char* module = work_cursor;
    lib_load_delay_module();
    if (!*module) {
        work_cursor = start;
        *work_cursor = 0;
    }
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
        not_loaded_delayed();
        if (!*name) lib_missing_import(library, path);
        reason_mark_controls(name, (size_t)(work_cursor - name));
        if (*name) {
            str_append(texts_get(TEXT_NOT_FOUND));
        } else {
            work_cursor = reason;
            not_loaded_error(error, path);
        }
    }
    // The row is UTF-8 throughout: the exe's code page is UTF-8 (its
    // manifest), so the file's name and the system's text come so, and a
    // module's name is taken as its file spells it. The console's output
    // code page is another (437 in a new console), where each byte would be
    // a character of its own; so the row goes out as the characters it
    // spells, cut to the cells of the row less one.
    int32_t width = con_buffer_width();
    str_protect();
    con_print_utf8(start, width > 1 ? (uint32_t)width - 1 : CON_PRINT_MAX);
    con_new_line();
    work_cursor = start;
}
