// libFuzzer target: the reason row's text steps over arbitrary bytes, built
// natively under the sanitizers. The text lies in a block of exactly its
// size, so a read past its end is caught. Besides that it checks what the
// steps promise: the words are a beginning of the text that ends in none of
// the bytes cut; the kind of inserts found agrees with a second reading of
// the bytes; the file's name lies inside the path and holds no separator.
#include "app/reason_text.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>

// An independent reading of the inserts: the first insert that is not the
// file's decides; %% is passed over whole.
static ReasonInserts reason_fuzz_inserts(const char* text, size_t size) {
    ReasonInserts found = REASON_INSERTS_NONE;
    size_t i = 0;
    while (i + 1 < size) {
        if (text[i] != '%') {
            i++;
            continue;
        }
        char next = text[i + 1];
        bool digit_behind = i + 2 < size && text[i + 2] >= '0' && text[i + 2] <= '9';
        if (next == '1' && !digit_behind)
            found = REASON_INSERTS_FILE;
        else if (next >= '1' && next <= '9')
            return REASON_INSERTS_OTHER;
        i += 2;
    }
    return found;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    char* text = block.get();
    memcpy(text, data, size);
    if (reason_text_inserts(text, size) != reason_fuzz_inserts(text, size)) abort();
    size_t words = reason_text_words(text, size);
    if (words > size) abort();
    if (words) {
        char last = text[words - 1];
        if (last == '\r' || last == '\n' || last == ' ' || last == '.') abort();
    }
    for (size_t i = words; i < size; i++)
        if (!strchr("\r\n .", text[i]) || text[i] == 0) abort();
    // The same bytes as a path, NUL-terminated in a block of its own.
    std::unique_ptr<char[]> path_block(new char[size + 1]);
    char* path = path_block.get();
    memcpy(path, data, size);
    path[size] = '\0';
    size_t n = strlen(path);
    const char* name = reason_file_name(path);
    if (name < path || name > path + n) abort();
    if (strchr(name, '\\') || strchr(name, '/')) abort();
    if (name > path && name[-1] != '\\' && name[-1] != '/') abort();
    return 0;
}
