// libFuzzer target: the path on the tool's command line over arbitrary
// lines, built natively under the sanitizers. The line lies in a block of
// exactly its size, so a read past its NUL is caught. Besides that it checks
// what the step promises: the path lies inside the line and holds no NUL; a
// quoted one holds no quote, and any other does not end in a blank.
#include "app/command_line.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> line(data, data + size);
    line.push_back('\0');
    size_t n = strlen(line.data());
    size_t len = 0;
    const char* path = program_path_argument(line.data(), &len);
    if (len == 0) return 0;
    if (path < line.data() || path + len > line.data() + n) abort();
    if (memchr(path, '\0', len)) abort();
    // A quoted path holds no quote; any other does not end in a blank.
    bool quoted = path > line.data() && path[-1] == '"';
    if (quoted && memchr(path, '"', len)) abort();
    if (!quoted && (path[len - 1] == ' ' || path[len - 1] == '\t')) abort();
    return 0;
}
