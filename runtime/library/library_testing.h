// library_testing.h: a look into the library module for its tests and
// benchmarks; the tool itself never includes this header.
#pragma once

#include "runtime/library/call_thunk.h" // lib_system_exception: how the last lookup or load ended
#include "runtime/library/export_reader.h"
#include "runtime/library/library.h"

// The one export walk's state, to read where a walk stands or to set it back
// to its start-of-program zeros.
ExportCursor* lib_export_cursor(void);
// The same for the walk over the exports without a name.
OrdinalCursor* lib_ordinal_cursor(void);
