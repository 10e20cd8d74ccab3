// not_loaded.cpp: why a listed DLL was not loaded, in one row.
#include "app/not_loaded.h"

#include "app/hand_over.h"
#include "app/reason_text.h"
#include "app/texts.h"
#include "runtime/console/console.h"
#include "runtime/library/library.h"
#include "runtime/library/pe_format.h"
#include "runtime/strings/strings.h"

// The machine kinds the row names, each with its name in the texts.
struct NotLoadedMachine {
    uint16_t machine;
    uint8_t text;
};
static const NotLoadedMachine NOT_LOADED_MACHINES[] = {
    {PE_MACHINE_I386, TEXT_MACHINE_X86},    {PE_MACHINE_AMD64, TEXT_MACHINE_X64},
    {PE_MACHINE_ARM64, TEXT_MACHINE_ARM64}, {PE_MACHINE_ARM, TEXT_MACHINE_ARM},
    {PE_MACHINE_IA64, TEXT_MACHINE_IA64},
};

// The row of a file built for another machine: the machine by its name, any
// other kind by its number (four digits: the field is 16 bits wide).
static TextId not_loaded_machine(uint32_t machine, FormatInserts* inserts) {
    for (const NotLoadedMachine& known : NOT_LOADED_MACHINES) {
        if (known.machine == machine) {
            inserts->texts[0] = texts_get((TextId)known.text);
            return TEXT_NOT_LOADED_MACHINE;
        }
    }
    inserts->numbers[0] = machine;
    return TEXT_NOT_LOADED_MACHINE_NUMBER;
}

// Steps the cursor past the temporary string at `start`, a module's or
// function's name as a file spells it, with its control bytes marked, and
// gives it.
static const char* not_loaded_keep_name(char* start) {
    reason_mark_controls(start, (size_t)(work_cursor - start));
    str_protect();
    return start;
}

// The row of a DLL or function that was not found: the one a delay-load
// failure during the load did not find (the DLL's code, its DllMain say,
// called a delay-loaded import whose DLL or function the helper did not
// find), else a module of the import tree found nowhere; TEXT_COUNT for
// none. A missing function whose name could not be read from the
// exception's record is "a function". The names stay in the work area,
// before the cursor.
static TextId not_loaded_needs(intptr_t library, const char* path, FormatInserts* inserts) {
    char* start = work_cursor;
    const char* function = not_loaded_keep_name(lib_load_delay_function());
    const char* module = not_loaded_keep_name(lib_load_delay_module());
    if (*module) {
        if (!*function && lib_load_exception() == LIB_DELAY_NO_FUNCTION)
            function = texts_get(TEXT_A_FUNCTION);
        if (!*function) {
            inserts->texts[0] = module;
            return TEXT_NOT_LOADED_NEEDS;
        }
        inserts->texts[0] = function;
        inserts->texts[1] = module;
        return TEXT_NOT_LOADED_NEEDS_FUNCTION;
    }
    work_cursor = start;
    const char* missing = not_loaded_keep_name(lib_missing_import(library, path));
    if (!*missing) {
        work_cursor = start;
        return TEXT_COUNT;
    }
    inserts->texts[0] = missing;
    return TEXT_NOT_LOADED_NEEDS;
}

// The row of the load's error and the system's text for it, without the
// line break and full stop that end it, or without one, the exception that
// failed the load. The text stays in the work area, before the cursor.
static TextId not_loaded_error(uint32_t error, const char* path, FormatInserts* inserts) {
    inserts->numbers[0] = error;
    char* text = work_cursor;
    lib_error_text(error, nullptr);
    // A text may hold inserts. One whose only insert is %1 names the file
    // there (Wine's for error 193 reads "Bad EXE format for %1"): the file's
    // own name goes in, which fits the row better than its path. One with
    // other inserts (Wine's for error 317, an NTSTATUS without a code of its
    // own: "Message 0x%1 not found in file %2") would read as nonsense: it
    // is dropped.
    ReasonInserts kinds = reason_text_inserts(text, (size_t)(work_cursor - text));
    if (kinds != REASON_INSERTS_NONE) {
        work_cursor = text;
        *text = 0;
        if (kinds == REASON_INSERTS_FILE) lib_error_text(error, reason_file_name(path));
    }
    size_t words = reason_text_words(text, (size_t)(work_cursor - text));
    work_cursor = text + words;
    *work_cursor = 0;
    if (words) {
        str_protect();
        inserts->texts[0] = text;
        return TEXT_NOT_LOADED_ERROR_TEXT;
    }
    // Without a text of the system's, the exception that failed the load
    // says more than its number alone (Wine's 317 stands for any exception
    // it has no error of its own for).
    uint32_t exception = lib_load_exception();
    if (!exception) return TEXT_NOT_LOADED_ERROR;
    inserts->numbers[1] = exception;
    return TEXT_NOT_LOADED_ERROR_EXCEPTION;
}

char* not_loaded_text(intptr_t library, const char* path, uint32_t machine, uint32_t error) {
    FormatInserts inserts = {};
    TextId row;
    if (machine && machine != HAND_OVER_OWN_MACHINE) {
        row = not_loaded_machine(machine, &inserts);
    } else {
        row = not_loaded_needs(library, path, &inserts);
        if (row == TEXT_COUNT) row = not_loaded_error(error, path, &inserts);
    }
    return texts_fill(row, &inserts);
}

void not_loaded_print(intptr_t library, const char* path, uint32_t machine, uint32_t error) {
    char* start = work_cursor;
    char* line = not_loaded_text(library, path, machine, error);
    // The row is UTF-8 throughout: the exe's code page is UTF-8 (its
    // manifest), so the file's name and the system's text come so, and a
    // module's name is taken as its file spells it. The console's output
    // code page is another (437 in a new console), where each byte would be
    // a character of its own; so the row goes out as the characters it
    // spells, cut to the cells of the row less one.
    int32_t width = con_buffer_width();
    str_protect();
    con_print_utf8(line, width > 1 ? (uint32_t)width - 1 : CON_PRINT_MAX);
    con_new_line();
    work_cursor = start;
}
