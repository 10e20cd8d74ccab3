// libFuzzer target: the path on the tool's command line over arbitrary
// lines, built natively under the sanitizers. The line lies in a block of
// exactly its size, so a read past its NUL is caught. Besides that it checks
// what the step promises: the path lies inside the line and holds no NUL; a
// quoted one holds no quote, and any other does not end in a blank.
#include "app/command_line.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // A block of its own, not a vector: a vector's spare capacity lies behind
    // the NUL, and AddressSanitizer lets a read there pass.
    std::unique_ptr<char[]> block(new char[size + 1]);
    char* line = block.get();
    memcpy(line, data, size);
    line[size] = '\0';
    size_t n = strlen(line);
    size_t len = 0;
    const char* path = program_path_argument(line, &len);
    if (len == 0) return 0;
    if (path < line || path + len > line + n) abort();
    if (memchr(path, '\0', len)) abort();
    // A quoted path holds no quote; any other does not end in a blank.
    bool quoted = path > line && path[-1] == '"';
    if (quoted && memchr(path, '"', len)) abort();
    if (!quoted && (path[len - 1] == ' ' || path[len - 1] == '\t')) abort();
    return 0;
}
