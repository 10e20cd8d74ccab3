// libFuzzer target: the arguments typed after a function's name, over
// arbitrary lines, built natively under the sanitizers. The first byte picks
// the values' width (odd: 64 bits, even: 32), the rest is the line, in a
// block of exactly its size, so a read or write past it is caught. Besides
// that it checks what the step promises: the counts within their bounds,
// each text inside the line with its NUL, each 32-bit value within 32 bits;
// and, for a line without quotes, every number against the C library's
// conversion, and the first argument unread as one that no rule accepts.
// The same bytes, read as a name, must give the ordinal that a plain model
// of '#' and decimal digits gives.
#include "app/arguments.h"

#include <ctype.h>
#include <errno.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// The value of a blank-free argument as the C library converts it, or false
// when it is no number within the width.
bool reference_number(const std::string& t, uint32_t width, uint64_t* value) {
    const uint64_t top = width == 64 ? UINT64_MAX : UINT32_MAX;
    if (t.size() > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
        for (size_t i = 2; i < t.size(); i++)
            if (!isxdigit((unsigned char)t[i])) return false;
        errno = 0;
        unsigned long long v = strtoull(t.c_str() + 2, nullptr, 16);
        if (errno == ERANGE || v > top) return false;
        *value = v;
        return true;
    }
    size_t digits = t[0] == '-' || t[0] == '+' ? 1 : 0;
    if (digits == t.size()) return false;
    for (size_t i = digits; i < t.size(); i++)
        if (!isdigit((unsigned char)t[i])) return false;
    errno = 0;
    unsigned long long v = strtoull(t.c_str() + digits, nullptr, 10);
    if (errno == ERANGE) return false;
    if (t[0] == '-') {
        if (v > top / 2 + 1) return false;
        *value = (0 - (uint64_t)v) & top;
    } else {
        if (v > top) return false;
        *value = v;
    }
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const uint32_t width = data[0] & 1 ? 64 : 32;
    data++;
    size--;
    // The line as a name for a call by ordinal, read where libFuzzer put it:
    // '#' and digits alone, of value 1 to 65,535, whatever their number.
    uint64_t ordinal = size >= 2 && data[0] == '#' ? 0 : UINT64_MAX;
    for (size_t i = 1; i < size && ordinal != UINT64_MAX; i++) {
        if (!isdigit(data[i]))
            ordinal = UINT64_MAX;
        else if (ordinal <= ARGS_ORDINAL_MAX)
            ordinal = ordinal * 10 + (uint64_t)(data[i] - '0');
    }
    uint32_t want = ordinal >= 1 && ordinal <= ARGS_ORDINAL_MAX ? (uint32_t)ordinal : 0;
    if (args_ordinal((const char*)data, size) != want) abort();
    std::unique_ptr<char[]> block(new char[size ? size : 1]);
    char* line = block.get();
    memcpy(line, data, size);
    ArgumentLine got;
    args_read(line, size, width, &got);
    if (got.name_size > size || got.count > ARGS_MAX || got.bad > ARGS_MAX + 1) abort();
    if (got.bad && got.bad != got.count + 1) abort();
    bool quoted = memchr(data, '"', size) != nullptr;
    for (uint32_t i = 0; i < got.count; i++) {
        const char* at = (const char*)got.values[i];
        if (!quoted) {
            if (width == 32 && (uint64_t)got.values[i] > UINT32_MAX) abort();
        } else if (at >= line && at < line + size) {
            // A text: its NUL within the line.
            if (!memchr(at, '\0', (size_t)(line + size - at))) abort();
        }
    }
    if (quoted) return 0;
    // Without quotes the arguments are the blank-separated words after the name.
    std::vector<std::string> words;
    size_t at = got.name_size;
    while (at < size) {
        while (at < size && data[at] == ' ') at++;
        size_t start = at;
        while (at < size && data[at] != ' ') at++;
        if (at > start) words.push_back(std::string((const char*)data + start, at - start));
    }
    size_t checked = got.bad ? got.bad : got.count;
    if (checked > words.size() || (!got.bad && got.count != words.size())) abort();
    for (size_t i = 0; i < checked; i++) {
        if (i == ARGS_MAX) break; // the seventeenth is unread whatever it holds
        uint64_t want = 0;
        bool number = reference_number(words[i], width, &want);
        if (i < got.count && (!number || want != (uint64_t)got.values[i])) abort();
        if (i == (size_t)got.bad - 1 && number) abort();
    }
    return 0;
}
