// requester_testing.h: the first and last steps of req_file on their own, so
// that its tests can check the dialog record without showing a dialog, and
// the DLLs the module loads its window calls from. Only tests and the
// requester module itself include this header.
#pragma once

#include "runtime/requester/requester.h"

#include <commdlg.h>

// One request made ready for the dialog: the record and the two main-heap
// copies it points into (the filter list, and the default file's directory).
struct ReqDialog {
    OPENFILENAMEA record;
    char* filter;
    char* default_copy; // null without a default file
};
// The first steps of req_file: drops the pending names and the chosen type,
// builds the filter list and the split default file (the name goes into the
// requester's file buffer) and fills `dialog->record` with `owner`. False,
// with nothing left to free, when a copy could not be had or the name part
// does not fit into the file buffer.
bool req_dialog_prepare(ReqDialog* dialog, const char* title, const char* default_file,
                        const char* pattern, int32_t position, uint32_t flags, HWND owner);
// Frees the two copies of a prepared request.
void req_dialog_free(ReqDialog* dialog);

// Forgets the window calls looked up so far; the next operation that needs
// them loads them again, from the DLLs named here (null: the system's
// user32.dll, comctl32.dll, comdlg32.dll). A name that cannot be loaded
// makes the operations give their failure results.
void req_testing_load_from(const char* user32, const char* comctl32, const char* comdlg32);
