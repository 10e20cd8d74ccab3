// libFuzzer target: a row filled in by the formatter, built natively under
// the sanitizers. The input is the work area's size (one byte, plus one),
// two numbers (four bytes each, little-endian), then the row and the two
// texts, each ended by a NUL byte (a missing text is null). The work area
// is a block of exactly its size, so a write past it is caught; the result
// is held against a plain model of the placeholders, cut to the room, and
// the bytes behind its NUL must be as they were.
#include "app/format.h"

#include "runtime/strings/strings.h"

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

namespace {

std::string digits(uint32_t value, uint32_t base, size_t least) {
    std::string text;
    do {
        text.insert(text.begin(), "0123456789ABCDEF"[value % base]);
        value /= base;
    } while (value || text.size() < least);
    return text;
}

std::string model(const std::string& row, const uint32_t* numbers, const char* const* texts) {
    std::string out;
    size_t next_number = 0, next_text = 0;
    for (size_t i = 0; i < row.size(); i++) {
        char kind = i + 1 < row.size() ? row[i + 1] : 0;
        if (row[i] != '%') {
            out += row[i];
        } else if (kind == 's') {
            if (next_text < 2 && texts[next_text]) out += texts[next_text];
            next_text++;
            i++;
        } else if (kind == 'd' || kind == 'u' || kind == 'x' || kind == 'h') {
            if (next_number < 2) {
                uint32_t value = numbers[next_number];
                if (kind == 'x' || kind == 'h')
                    out += digits(value, 16, kind == 'x' ? 8 : 4);
                else if (kind == 'd' && (int32_t)value < 0)
                    out += "-" + digits(0u - value, 10, 1);
                else
                    out += digits(value, 10, 1);
            }
            next_number++;
            i++;
        } else {
            out += '%'; // what follows is the row's own
        }
    }
    return out;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 9) return 0;
    size_t room = (size_t)data[0] + 1;
    uint32_t numbers[2];
    memcpy(numbers, data + 1, 8);
    std::string rest((const char*)data + 9, size - 9);
    std::string parts[3];
    size_t count = 0, from = 0;
    while (count < 3 && from <= rest.size()) {
        size_t end = rest.find('\0', from);
        if (end == std::string::npos) end = rest.size();
        parts[count++] = rest.substr(from, end - from);
        from = end + 1;
    }
    const char* texts[2] = {count > 1 ? parts[1].c_str() : nullptr,
                            count > 2 ? parts[2].c_str() : nullptr};
    FormatInserts inserts = {{numbers[0], numbers[1]}, {texts[0], texts[1]}};

    std::unique_ptr<char[]> block(new char[room]);
    memset(block.get(), 0x5A, room);
    str_work_area(block.get(), room);
    char* start = format_row(parts[0].c_str(), &inserts);
    if (start != block.get()) abort();
    size_t written = (size_t)(work_cursor - start);
    if (written >= room || start[written] != 0) abort();
    std::string want = model(parts[0], numbers, texts).substr(0, room - 1);
    if (std::string(start, written) != want) abort();
    for (size_t i = written + 1; i < room; i++)
        if (block[i] != 0x5A) abort();
    return 0;
}
