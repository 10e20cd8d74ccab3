// redirected.h: the standard output of a run that writes its listing to a
// file or a pipe instead of a console. Kernel32 alone, so that such a run
// loads no window DLL.
#pragma once

#include <windows.h>

#include <stddef.h>

// Standard output when it is a file or a pipe; null when it is a console,
// a character device (NUL) or absent.
HANDLE redirected_output(void);
// Writes the `size` bytes at `bytes` to `out`, in as many calls as it takes
// them in (a pipe may take fewer than asked); gives up at a failed write
// (a pipe whose reader has gone), silently.
void redirected_write(HANDLE out, const char* bytes, size_t size);
// Writes a text and CR LF to standard error, where a console run shows its
// box.
void redirected_error(const char* text);
