// call_rows.h: the rows below a call's result line, each only where the
// memory holds it: the whole 64-bit result, the text the result points to,
// the floating result, and what each buffer and cell argument holds after
// the call. Uses the public headers of the console, library and strings
// modules; reads only memory that the system shows readable.
#pragma once

#include "app/arguments.h"

// Prints the rows for the call that just returned with the arguments of
// `line`, whose buffers and cells must still lie where args_read put them.
// The temporary strings go behind the work cursor, which the caller has set
// past the room of the buffers and cells; it is left where it was.
void rows_print(const ArgumentLine* line);
