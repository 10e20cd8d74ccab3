// Fuzz target for the requester's text steps, built natively with clang:
// scripts/fuzz.sh builds and runs it; by hand:
//   clang++ -std=c++17 -g -O1 -fsanitize=fuzzer,address,undefined -I. \
//       tests/fuzz/req_text/req_text_fuzz.cpp runtime/requester/req_text.cpp \
//       runtime/strings/work_area.cpp
// The first two bytes give the directory and name buffer sizes; the rest is
// the dialog's answer, and then the pattern and the default file.
// Every step is given blocks of exactly the size it is told, so a read or a
// write one byte past them is caught.
#include "runtime/requester/req_text.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    size_t dir_size = data[0] % 24; // small, so that "no room" comes up
    size_t name_size = 1 + data[1] % 24;
    data += 2;
    size -= 2;

    // A dialog's answer as the raw bytes of the file buffer.
    std::vector<char> names(data, data + size);
    std::vector<char> dir(dir_size ? dir_size : 1);
    size_t offset = req_selection_start(names.data(), names.size(), dir.data(), dir_size);
    if (offset != 0 && offset != REQ_NO_ROOM) {
        if (offset >= names.size() || strlen(dir.data()) >= dir_size) abort();
        size_t len = 0;
        for (size_t next; (next = req_selection_name(names.data(), names.size(), offset, &len));
             offset = next)
            if (next <= offset || next > names.size() || names[offset + len] != '\0') abort();
    }

    // The same bytes as a pattern and as a default file.
    std::vector<char> text(data, data + size);
    text.push_back('\0');
    size_t len = strlen(text.data());
    std::vector<char> list(len + 2);
    if (!req_filter_list(list.data(), list.size(), text.data())) abort();
    std::vector<char> name(name_size);
    const char* initial = req_split_default(text.data(), name.data(), name.size());
    if (initial && strlen(name.data()) >= name_size) abort();
    return 0;
}
