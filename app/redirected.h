// redirected.h: the listing written to a file or a pipe instead of a
// console, for a run whose standard output is one. Uses the library and
// strings modules, the listing's rows, the reason row and kernel32; no
// window DLL.
#pragma once

#include <windows.h>

#include <stddef.h>
#include <stdint.h>

// Standard output when it is a file or a pipe; null when it is a console,
// a character device (NUL) or absent.
HANDLE redirected_output(void);
// Writes the names of the library under `library` (opened from `path`) to
// `out`, each as its bytes, whole, and CR LF, in the order of its name
// table (without the console's empty first line), then the "#N" row of each
// export without a name as the listing writes it; for one not `loaded`,
// the reason row (not_loaded.h: `machine` and `load_error`) as a line
// after them. The work area is left as it was.
void redirected_list(HANDLE out, intptr_t library, const char* path, uint32_t machine,
                     uint32_t load_error, bool loaded);
// Writes a text and CR LF to standard error, where a console run shows its
// box.
void redirected_error(const char* text);
