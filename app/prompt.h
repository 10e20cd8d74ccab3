// prompt.h: the prompt, and the line the user types behind it: the keys of
// the console's line input, and Tab, which completes the line from the
// names of a library (completion.h) and, pressed again where it adds
// nothing, shows the names it could go on with. Uses the public headers of
// the console and strings modules, the listing's walk and the texts.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Prints the prompt and reads the line up to Enter, Tab completing from the
// names of the library under the number; gives it as a temporary string at
// work_cursor, the cursor on its NUL. Line input stops at the row's end, so
// the prompt's row is first made as wide as the prompt, `longest` bytes of
// a name and the cursor behind it need (up to CON_WIDTH_MAX); a console
// wide enough stays as it is. A line that reaches the row's end widens it
// by 80 columns before the next key, up to CON_WIDTH_MAX.
char* prompt_read_line(intptr_t library, size_t longest);
