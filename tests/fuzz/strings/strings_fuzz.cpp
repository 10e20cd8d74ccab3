// libFuzzer target over the string functions and the work area's producers,
// built natively with clang (scripts/fuzz.sh builds and runs it).
//
// The input chooses a work area of 1 to 256 bytes and its first contents, then
// a list of steps: producers and measures called on texts that are null, a
// separate block of exactly the text's size, or any place of the work area
// (behind, under or beyond the cursor), and moves of the cursor. The area is
// the tail of its own allocation, so AddressSanitizer sees any write past its
// end. After every step the whole area is compared with a model of what the
// step may write: the result, cut to the room left, at the old cursor, its NUL
// and nothing else; measures write nothing. The model also gives each result's
// text, so a producer that reads its own output as input is caught too.
#include "runtime/strings/strings.h"

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

void check(bool condition) {
    if (!condition) __builtin_trap();
}

// The input, read from the front; bytes past its end read as 0.
struct Input {
    const uint8_t* data;
    size_t size;
    size_t at;
    bool done() const { return at >= size; }
    uint8_t byte() { return at < size ? data[at++] : 0; }
    int32_t count() { return (int32_t)(int8_t)byte(); } // -128..127: 0 and below too
};

struct Area {
    char* start;
    size_t size;
};

// A text for one step, and its model: the bytes a function may read as it.
struct Text {
    const char* text = nullptr; // null, into `own`, or into the work area
    std::vector<char> own;      // a block of exactly the text's size, NUL included
};

void take_text(Input& in, const Area& area, Text* t) {
    uint8_t kind = in.byte();
    t->own.clear();
    if (kind % 4 == 0) {
        t->text = nullptr;
    } else if (kind % 4 == 1) {
        size_t len = in.byte() % 24;
        for (size_t i = 0; i < len; i++) {
            uint8_t c = in.byte();
            t->own.push_back(c ? (char)c : ' '); // a NUL inside would only end it early
        }
        t->own.push_back(0);
        t->text = t->own.data();
    } else {
        // Anywhere in the area, the cursor's own place included. Its last byte
        // is always a NUL, so every such text ends inside the area.
        size_t offset = kind % 4 == 2 ? (size_t)(work_cursor - area.start) : in.byte() % area.size;
        t->text = area.start + offset;
    }
}

std::string text_of(const char* text) {
    return text ? std::string(text) : std::string();
}

bool capital(unsigned char c) {
    return (c >= 0x41 && c <= 0x5A) || (c >= 0xC0 && c <= 0xDF);
}
bool small(unsigned char c) {
    return (c >= 0x61 && c <= 0x7A) || c >= 0xE0;
}

std::string trimmed_left(std::string s) {
    size_t i = s.find_first_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(i);
}
std::string trimmed_right(std::string s) {
    size_t i = s.find_last_not_of(' ');
    return i == std::string::npos ? std::string() : s.substr(0, i + 1);
}

int32_t model_find(const std::string& text, const std::string& sub, int32_t start) {
    size_t from = start > 1 ? (size_t)start - 1 : 0;
    if (from > text.size()) return 0;
    size_t at = text.find(sub, from);
    return at == std::string::npos ? 0 : (int32_t)at + 1;
}

int32_t model_to_int(const std::string& text) {
    size_t i = 0;
    while (i < text.size() && text[i] == ' ') i++;
    bool negative = i < text.size() && text[i] == '-';
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) i++;
    uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; i++)
        value = value * 10u + (uint32_t)(text[i] - '0');
    return (int32_t)(negative ? 0u - value : value);
}

// What the area must hold after a producer ran at `cursor` with `room`:
// the old contents with `want`, cut to room - 1 bytes, and its NUL there.
void check_produced(const Area& area, const std::vector<char>& before, char* cursor, size_t room,
                    const char* got, const std::string& want) {
    check(got == cursor);
    if (room == 0) {
        check(work_cursor == cursor);
        check(memcmp(area.start, before.data(), area.size) == 0);
        return;
    }
    size_t kept = want.size() < room - 1 ? want.size() : room - 1;
    std::vector<char> after = before;
    size_t at = (size_t)(cursor - area.start);
    memcpy(after.data() + at, want.data(), kept);
    after[at + kept] = 0;
    check(work_cursor == cursor + kept);
    check(memcmp(area.start, after.data(), area.size) == 0);
}

} // namespace

// The bytes a UTF-8 character that begins with `lead` takes: 1 for a byte
// that begins none (ASCII, or a stray continuation byte).
size_t utf8_length(uint8_t lead) {
    return lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
}

// str_utf8_cut at every cut of the input: it backs off at most three bytes,
// only to a lead byte whose character the cut splits, and only when the cut
// does split one (the byte after it continues a character begun before).
void check_utf8_cut(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    for (size_t len = 0; len <= size; len++) {
        size_t cut = str_utf8_cut(text.data(), len);
        check(cut <= len && len - cut <= 3);
        if (cut == len) continue;
        uint8_t lead = (uint8_t)text[cut];
        check(lead >= 0xC0 && cut + utf8_length(lead) > len);
        check(((uint8_t)text[len] & 0xC0) == 0x80);
        for (size_t i = cut + 1; i < len; i++) check(((uint8_t)text[i] & 0xC0) == 0x80);
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    check_utf8_cut(data, size < 64 ? size : 64);
    Input in = {data, size, 0};
    size_t area_size = 1 + in.byte();
    // The area is the end of its allocation: one byte past it is outside.
    std::vector<char> block(area_size);
    Area area = {block.data(), area_size};
    for (size_t i = 0; i < area_size; i++) block[i] = (char)in.byte();
    block[area_size - 1] = 0; // as every producer leaves it: text never reaches it
    str_work_area(area.start, area.size);
    work_cursor = area.start + in.byte() % area_size;

    Text text, sub;
    std::vector<char> before(area_size);
    for (int steps = 0; steps < 64 && !in.done(); steps++) {
        uint8_t op = in.byte() % 18;
        take_text(in, area, &text);
        // The text as the function may read it, taken before anything is written.
        std::string t = text_of(text.text);
        memcpy(before.data(), area.start, area_size);
        char* cursor = work_cursor;
        size_t room = str_room();
        check(room >= 1 && cursor + room == area.start + area_size);
        int32_t a = in.count(), b = in.count();
        const char* got = nullptr;
        std::string want;
        bool produces = true;
        switch (op) {
        case 0:
            got = str_left(text.text, a);
            want = a > 0 ? t.substr(0, (size_t)a) : "";
            break;
        case 1: {
            got = str_mid(text.text, a, b);
            size_t from = a > 1 ? (size_t)a - 1 : 0;
            want = b > 0 && text.text && from <= t.size() ? t.substr(from, (size_t)b) : "";
            break;
        }
        case 2:
            got = str_right(text.text, a);
            want = a > 0 ? t.substr(t.size() - std::min(t.size(), (size_t)a)) : "";
            break;
        case 3:
            got = str_lower(text.text);
            want = t;
            for (char& c : want)
                if (capital((unsigned char)c)) c = (char)(c + 0x20);
            break;
        case 4:
            got = str_upper(text.text);
            want = t;
            for (char& c : want)
                if (small((unsigned char)c)) c = (char)(c - 0x20);
            break;
        case 5:
            got = str_trim_left(text.text);
            // A text that begins behind the cursor is read only up to it.
            if (text.text && text.text < cursor)
                t = t.substr(0, std::min(t.size(), (size_t)(cursor - text.text)));
            want = trimmed_left(t);
            break;
        case 6:
            got = str_trim_right(text.text);
            want = trimmed_right(t);
            break;
        case 7:
            got = str_trim(text.text);
            want = trimmed_right(trimmed_left(t));
            break;
        case 8:
            got = str_spaces(a);
            want = std::string(a > 0 ? (size_t)a : 0, ' ');
            break;
        case 9:
            got = str_from_char(a);
            want = (a & 0xFF) ? std::string(1, (char)(a & 0xFF)) : "";
            break;
        case 10:
            got = str_push(text.text);
            want = t;
            break;
        case 11: {
            size_t max = (uint8_t)a;
            got = str_push_bounded(text.text, max);
            want = t.substr(0, max);
            break;
        }
        case 12: {
            // str_write reads exactly `len` bytes, NULs included: only a
            // block of the text's own may be given here.
            size_t len = text.own.empty() ? 0 : (uint8_t)a % text.own.size();
            got = str_write(text.own.empty() ? "" : text.own.data(), len);
            want = text.own.empty() ? "" : std::string(text.own.data(), len);
            break;
        }
        case 13:
            str_protect();
            produces = false;
            // Past the NUL it stands on, but never off the area's last byte.
            check(work_cursor == (room > 1 ? cursor + 1 : cursor));
            break;
        case 14:
            work_cursor = area.start + (uint8_t)a % area_size;
            produces = false;
            break;
        case 15:
            produces = false;
            check(str_len(text.text) == (int32_t)t.size());
            check(str_char_code(text.text) == (t.empty() ? 0 : (unsigned char)t[0]));
            check(work_cursor == cursor);
            break;
        case 16: {
            produces = false;
            take_text(in, area, &sub);
            std::string s = text_of(sub.text);
            int32_t found = str_find(text.text, sub.text, a);
            check(found == (text.text && sub.text ? model_find(t, s, a) : 0));
            check(work_cursor == cursor);
            break;
        }
        case 17:
            produces = false;
            check(str_to_int(text.text) == model_to_int(t));
            check(work_cursor == cursor);
            break;
        }
        if (produces) {
            check_produced(area, before, cursor, room, got, want);
        } else if (op != 13 && op != 14) {
            check(memcmp(area.start, before.data(), area_size) == 0);
        }
        check(area.start[area_size - 1] == 0);
    }
    str_work_area(nullptr, 0);
    return 0;
}
