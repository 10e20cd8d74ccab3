// The arguments typed after a function's name, read by pure text steps. Each
// line is copied into a block of exactly its size, with no NUL behind, and
// the room for buffers and cells is a block of exactly its size too, so
// that a read or write past either end is caught where the table runs
// natively under AddressSanitizer. The native build is 64-bit and so covers both
// widths; under Wine the 32-bit tree skips the 64-bit rows.
#include "app/arguments.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// One argument as it must come back: a text (its bytes) or a number.
struct Want {
    const char* text; // null: a number
    uint64_t value;
};
Want num(uint64_t value) {
    return {nullptr, value};
}
Want txt(const char* text) {
    return {text, 0};
}

struct LineCase {
    std::string line;
    uint32_t width;
    size_t name_size;
    uint32_t bad;
    std::vector<Want> args; // those read, before any bad one
};

std::string repeat(const std::string& part, int times) {
    std::string s;
    for (int i = 0; i < times; i++) s += part;
    return s;
}

const LineCase line_cases[] = {
    // The name and the blanks around the arguments.
    {"f", 32, 1, 0, {}},
    {"name", 32, 4, 0, {}},
    {"f ", 32, 1, 0, {}},
    {"f    ", 32, 1, 0, {}},
    {"", 32, 0, 0, {}},
    {"f   1    2   ", 32, 1, 0, {num(1), num(2)}},
    {" f 1", 32, 0, 1, {}}, // a blank first: an empty name, and "f" is no argument
    // Decimal numbers.
    {"f 0 -0 +7 007 123456789", 32, 1, 0, {num(0), num(0), num(7), num(7), num(123456789)}},
    {"f -1", 32, 1, 0, {num(0xFFFFFFFF)}},
    {"f -1", 64, 1, 0, {num(UINT64_MAX)}},
    {"f -2147483648 4294967295", 32, 1, 0, {num(0x80000000), num(0xFFFFFFFF)}},
    {"f -2147483649", 32, 1, 1, {}},
    {"f 1 4294967296", 32, 1, 2, {num(1)}},
    {"f -2147483649 4294967296", 64, 1, 0, {num(0xFFFFFFFF7FFFFFFF), num(0x100000000)}},
    {"f -9223372036854775808 18446744073709551615",
     64,
     1,
     0,
     {num(0x8000000000000000), num(UINT64_MAX)}},
    {"f -9223372036854775809", 64, 1, 1, {}},
    {"f 18446744073709551616", 64, 1, 1, {}},
    {"f 99999999999999999999", 64, 1, 1, {}},
    {"f " + repeat("9", 400), 64, 1, 1, {}},
    {"f " + repeat("0", 400) + "5", 32, 1, 0, {num(5)}},
    // Hexadecimal: the value counts, not the digits.
    {"f 0x0 0XfF 0xDeadBeef", 32, 1, 0, {num(0), num(0xFF), num(0xDEADBEEF)}},
    {"f 0xFFFFFFFF 0x100000000", 32, 1, 2, {num(0xFFFFFFFF)}},
    {"f 0x100000000 0xFFFFFFFFFFFFFFFF", 64, 1, 0, {num(0x100000000), num(UINT64_MAX)}},
    {"f 0x10000000000000000", 64, 1, 1, {}},
    {"f 0x" + repeat("0", 300) + "1", 32, 1, 0, {num(1)}},
    // Words and broken numbers.
    {"f word", 32, 1, 1, {}},
    {"f 1 2 x", 32, 1, 3, {num(1), num(2)}},
    {"f 0x", 32, 1, 1, {}},
    {"f 0xg", 32, 1, 1, {}},
    {"f 0x1g", 32, 1, 1, {}},
    {"f -0x1", 32, 1, 1, {}},
    {"f x0", 32, 1, 1, {}},
    {"f -", 32, 1, 1, {}},
    {"f +", 32, 1, 1, {}},
    {"f --1", 32, 1, 1, {}},
    {"f 1a", 32, 1, 1, {}},
    {"f 1.5x", 32, 1, 1, {}},
    {"f 1,2", 32, 1, 1, {}},
    // Texts.
    {"f \"abc\"", 32, 1, 0, {txt("abc")}},
    {"f \"\"", 32, 1, 0, {txt("")}},
    {"f \"a\\\"b\\\\c\"", 32, 1, 0, {txt("a\"b\\c")}},
    {"f \"\\\\\" \"\\\"\"", 32, 1, 0, {txt("\\"), txt("\"")}},
    {"f \"a\\nb\\\"", 32, 1, 1, {}},           // the escaped quote closes nothing
    {"f \"a\\nb\"", 32, 1, 0, {txt("a\\nb")}}, // any other backslash is itself
    {"f \"  a  b \"", 32, 1, 0, {txt("  a  b ")}},
    {"f 1 \"x\" 0x2 \"\" -3", 32, 1, 0, {num(1), txt("x"), num(2), txt(""), num(0xFFFFFFFD)}},
    {"f \"abc", 32, 1, 1, {}},
    {"f 1 \"", 32, 1, 2, {num(1)}},
    {"f \"abc\"x", 32, 1, 1, {}},
    {"f \"a\"\"b\"", 32, 1, 1, {}},
    {"f x\"abc\"", 32, 1, 1, {}},
    {"f \"abc\"   ", 32, 1, 0, {txt("abc")}},
    // Up to sixteen; a seventeenth is unread whatever it is.
    {"f" + repeat(" 1", 16) + "  ", 32, 1, 0, std::vector<Want>(16, num(1))},
    {"f" + repeat(" 1", 17), 32, 1, 17, std::vector<Want>(16, num(1))},
    {"f" + repeat(" \"t\"", 16) + " word", 32, 1, 17, std::vector<Want>(16, txt("t"))},
    {"f 1 2 oops" + repeat(" 1", 20), 32, 1, 3, {num(1), num(2)}},
};

TEST(Arguments, Lines) {
    for (const LineCase& c : line_cases) {
        if (c.width > 8 * sizeof(uintptr_t)) continue; // the 32-bit exe never asks for it
        SCOPED_TRACE(c.line.substr(0, 60) + " width " + std::to_string(c.width));
        std::unique_ptr<char[]> block(new char[c.line.size() + 1]);
        char* line = block.get();
        memcpy(line, c.line.data(), c.line.size());
        ArgumentLine got;
        memset(&got, 0xCC, sizeof got);
        args_read(line, c.line.size(), c.width, nullptr, 0, &got);
        EXPECT_EQ(got.name_size, c.name_size);
        EXPECT_EQ(c.line.compare(0, got.name_size, line, got.name_size), 0);
        if (c.name_size < c.line.size()) {
            EXPECT_EQ(line[c.name_size], '\0');
        }
        EXPECT_EQ(got.bad, c.bad);
        ASSERT_EQ(got.count, c.args.size());
        for (size_t i = 0; i < c.args.size(); i++) {
            SCOPED_TRACE("argument " + std::to_string(i + 1));
            if (!c.args[i].text) {
                EXPECT_EQ((uint64_t)got.values[i], c.args[i].value);
                continue;
            }
            // A text lies in the line, its NUL too.
            const char* text = (const char*)got.values[i];
            ASSERT_GE(text, line);
            size_t want = strlen(c.args[i].text);
            ASSERT_LT((size_t)(text - line) + want, c.line.size());
            EXPECT_EQ(std::string(text, want), c.args[i].text);
            EXPECT_EQ(text[want], '\0');
        }
    }
}

// The texts of a line as long as the work area: every one read, each in its
// place, nothing written past the block.
TEST(Arguments, LongestLine) {
    std::string long_text(63000, 'q');
    std::string source = "f \"" + long_text + "\" " + repeat("\"\\\\\" ", 15);
    source.resize(64000, ' ');
    std::unique_ptr<char[]> block(new char[source.size()]);
    memcpy(block.get(), source.data(), source.size());
    ArgumentLine got;
    args_read(block.get(), source.size(), 64, nullptr, 0, &got);
    ASSERT_EQ(got.bad, 0u);
    ASSERT_EQ(got.count, 16u);
    EXPECT_EQ(std::string((const char*)got.values[0]), long_text);
    for (uint32_t i = 1; i < 16; i++) EXPECT_EQ(std::string((const char*)got.values[i]), "\\");
}

// Why an argument cannot be read: the number of the first one that cannot,
// and the reason, with the room of the real exe.
struct ReasonCase {
    std::string line;
    uint32_t width;
    uint32_t bad;
    uint32_t reason;
};
const ReasonCase reason_cases[] = {
    {"f word", 32, 1, ARGS_BAD_FORM},
    {"f [x]", 32, 1, ARGS_BAD_FORM},
    {"f &x", 32, 1, ARGS_BAD_FORM},
    {"f 1.5.5", 32, 1, ARGS_BAD_FORM},
    {"f 1e", 32, 1, ARGS_BAD_FORM},
    {"f 1e+", 32, 1, ARGS_BAD_FORM},
    {"f 1.5ff", 32, 1, ARGS_BAD_FORM},
    {"f 1f", 32, 1, ARGS_BAD_FORM}, // a float needs its point or exponent too
    {"f .", 32, 1, ARGS_BAD_FORM},
    {"f 0x", 32, 1, ARGS_BAD_FORM},
    {"f 0x1.8p3", 32, 1, ARGS_BAD_FORM},
    {"f inf", 32, 1, ARGS_BAD_FORM},
    {"f [16", 32, 1, ARGS_BAD_FORM},
    {"f []", 32, 1, ARGS_BAD_FORM},
    {"f [1]x", 32, 1, ARGS_BAD_FORM},
    {"f &", 32, 1, ARGS_BAD_FORM},
    {"f &1.5", 32, 1, ARGS_BAD_FORM},
    {"f 1 \"abc", 32, 2, ARGS_BAD_QUOTE},
    {"f \"abc\"def", 32, 1, ARGS_BAD_FORM},
    {"f 4294967296", 32, 1, ARGS_BAD_RANGE},
    {"f -2147483649", 32, 1, ARGS_BAD_RANGE},
    {"f 0x100000000", 32, 1, ARGS_BAD_RANGE},
    {"f 1 " + repeat("9", 400), 64, 2, ARGS_BAD_RANGE},
    {"f 1e999", 32, 1, ARGS_BAD_RANGE},
    {"f -1e999", 64, 1, ARGS_BAD_RANGE},
    {"f 1" + repeat("0", 309) + ".", 32, 1, ARGS_BAD_RANGE},
    {"f 1e39f", 32, 1, ARGS_BAD_RANGE},
    {"f 3.4028236e38f", 32, 1, ARGS_BAD_RANGE},
    {"f &18446744073709551616", 32, 1, ARGS_BAD_RANGE},
    {"f &-9223372036854775809", 64, 1, ARGS_BAD_RANGE},
    {"f [0]", 32, 1, ARGS_BAD_BUFFER_SIZE},
    {"f [4097]", 32, 1, ARGS_BAD_BUFFER_SIZE},
    {"f [-1]", 32, 1, ARGS_BAD_BUFFER_SIZE},
    {"f [" + repeat("9", 30) + "]", 32, 1, ARGS_BAD_BUFFER_SIZE},
    {"f [4096] [4096] [4096] [4096] &1", 32, 5, ARGS_BAD_NO_ROOM},
    {"f [4096] [4096] [4096] [4090] [1]", 64, 5, ARGS_BAD_NO_ROOM},
    // The 17th place: any argument after 16, and on 32 bits a double whose
    // high half would take it.
    {"f" + repeat(" 1", 16) + " word", 32, 17, ARGS_BAD_TOO_MANY},
    {"f" + repeat(" 1", 15) + " 1.5", 32, 16, ARGS_BAD_TOO_MANY},
    {"f" + repeat(" 1.5", 8) + " [1]", 32, 9, ARGS_BAD_TOO_MANY},
    {"f" + repeat(" 1.5", 16) + " 1", 64, 17, ARGS_BAD_TOO_MANY},
    {"f" + repeat(" 1", 15) + " 1.5f 1.5", 32, 17, ARGS_BAD_TOO_MANY},
};

TEST(Arguments, Reasons) {
    std::vector<uint8_t> room(ARGS_ROOM_MAX + 2 * ARGS_ROOM_ALIGN);
    for (const ReasonCase& c : reason_cases) {
        if (c.width > 8 * sizeof(uintptr_t)) continue;
        SCOPED_TRACE(c.line.substr(0, 60) + " width " + std::to_string(c.width));
        std::vector<char> line(c.line.begin(), c.line.end());
        ArgumentLine got;
        args_read(line.data(), line.size(), c.width, room.data(), room.size(), &got);
        EXPECT_EQ(got.bad, c.bad);
        EXPECT_EQ(got.reason, c.reason);
        EXPECT_EQ(got.arguments, c.bad - 1);
    }
}

// Floating values: the bits of each place, correctly rounded (the rows hold
// what exact arithmetic gives), a double in two places on 32 bits, its low
// half first, and in one on 64 bits.
struct FloatCase {
    std::string text;
    uint64_t bits;
    bool single;
};
const FloatCase float_cases[] = {
    {"1.5", 0x3FF8000000000000, false},
    {"-0.25", 0xBFD0000000000000, false},
    {"5.", 0x4014000000000000, false},
    {".5", 0x3FE0000000000000, false},
    {"2e10", 0x4212A05F20000000, false},
    {"1.5E-3", 0x3F589374BC6A7EFA, false},
    {"+1e+2", 0x4059000000000000, false},
    {"0.1", 0x3FB999999999999A, false},
    {"-0.0", 0x8000000000000000, false},
    {"9007199254740993.0", 0x4340000000000000, false},                         // a tie: to even
    {"9007199254740993." + repeat("0", 900) + "1", 0x4340000000000001, false}, // past the tie
    {"2.2250738585072011e-308", 0x000FFFFFFFFFFFFF, false},
    {"4.9e-324", 1, false},
    {"1e-400", 0, false}, // below the smallest: zero
    {"1.7976931348623157e308", 0x7FEFFFFFFFFFFFFF, false},
    {"0." + repeat("0", 900) + "1e901", 0x3FF0000000000000, false}, // leading zeros are no digits
    {"1.25f", 0x3FA00000, true},
    {"-1.5F", 0xBFC00000, true},
    {"3.4028235e38f", 0x7F7FFFFF, true},
    {"1e-46f", 0, true},
    // Near a float's midpoint, where the double in between is that midpoint:
    // the decimal decides, not the double.
    {"1.00000005960464477539062500001f", 0x3F800001, true},
    {"1.00000005960464477539062499999f", 0x3F800000, true},
    {"1.000000059604644775390625f", 0x3F800000, true}, // the tie itself: to even
    {"1.000000178813934326171875f", 0x3F800002, true},
};

TEST(Arguments, FloatingValues) {
    for (uint32_t width : {32u, 64u}) {
        if (width > 8 * sizeof(uintptr_t)) continue;
        for (const FloatCase& c : float_cases) {
            SCOPED_TRACE(c.text.substr(0, 60) + " width " + std::to_string(width));
            std::string source = "f 7 " + c.text + " 9";
            std::vector<char> line(source.begin(), source.end());
            ArgumentLine got;
            args_read(line.data(), line.size(), width, nullptr, 0, &got);
            ASSERT_EQ(got.bad, 0u);
            EXPECT_EQ(got.arguments, 3u);
            uint32_t places = width == 32 && !c.single ? 2 : 1;
            ASSERT_EQ(got.count, 2 + places);
            EXPECT_EQ((uint64_t)got.values[0], 7u);
            uint64_t bits = (uint64_t)got.values[1];
            if (places == 2) bits |= (uint64_t)got.values[2] << 32;
            EXPECT_EQ(bits, c.bits);
            EXPECT_EQ((uint64_t)got.values[1 + places], 9u);
        }
    }
}

// Buffers and cells: zeroed or holding their number sign-extended, each
// aligned inside the room, its argument's number and its address as the
// place's value.
TEST(Arguments, BuffersAndCells) {
    const std::string source = "f 1 [16] &5 \"t\" &-1 [4096] &0xFFFFFFFF &-9223372036854775808 [3]";
    for (uint32_t width : {32u, 64u}) {
        if (width > 8 * sizeof(uintptr_t)) continue;
        SCOPED_TRACE(width);
        std::vector<char> line(source.begin(), source.end());
        std::vector<uint8_t> room(ARGS_ROOM_MAX, 0xCC);
        ArgumentLine got;
        args_read(line.data(), line.size(), width, room.data(), room.size(), &got);
        ASSERT_EQ(got.bad, 0u);
        ASSERT_EQ(got.arguments, 9u);
        ASSERT_EQ(got.rooms, 7u);
        struct WantRoom {
            uint32_t argument, kind, size;
            uint64_t cell;
        };
        const WantRoom want[] = {
            {2, ARGS_KIND_BUFFER, 16, 0},       {3, ARGS_KIND_CELL, 8, 5},
            {5, ARGS_KIND_CELL, 8, UINT64_MAX}, {6, ARGS_KIND_BUFFER, 4096, 0},
            {7, ARGS_KIND_CELL, 8, 0xFFFFFFFF}, {8, ARGS_KIND_CELL, 8, 0x8000000000000000},
            {9, ARGS_KIND_BUFFER, 3, 0}};
        const uint8_t* end_before = room.data();
        for (uint32_t i = 0; i < got.rooms; i++) {
            SCOPED_TRACE(i);
            const ArgumentRoom& r = got.room[i];
            EXPECT_EQ(r.argument, want[i].argument);
            EXPECT_EQ(r.kind, want[i].kind);
            ASSERT_EQ(r.size, want[i].size);
            EXPECT_EQ((uintptr_t)r.bytes % ARGS_ROOM_ALIGN, 0u);
            EXPECT_GE(r.bytes, end_before); // none overlaps the one before
            ASSERT_LE(r.bytes + r.size, room.data() + room.size());
            end_before = r.bytes + r.size;
            EXPECT_EQ(got.values[r.argument - 1], (uintptr_t)r.bytes);
            if (r.kind == ARGS_KIND_CELL) {
                uint64_t cell;
                memcpy(&cell, r.bytes, 8);
                EXPECT_EQ(cell, want[i].cell);
            } else {
                for (uint32_t b = 0; b < r.size; b++) ASSERT_EQ(r.bytes[b], 0) << b;
            }
        }
    }
}

// An aligned room of exactly the most, as the tool hands in: its every byte
// can be used.
TEST(Arguments, FullRoom) {
    alignas(ARGS_ROOM_ALIGN) static uint8_t room[ARGS_ROOM_MAX];
    const struct {
        const char* line;
        uint32_t bad;
    } cases[] = {{"f [4096] [4096] [4096] [4096]", 0},
                 {"f [4096] [4096] [4096] [4080] &1", 0},
                 {"f [4096] [4096] [4096] [4096] &1", 5},
                 {"f [4096] [4096] [4096] [4081] &1", 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        std::string source = c.line;
        std::vector<char> line(source.begin(), source.end());
        ArgumentLine got;
        args_read(line.data(), line.size(), 32, room, sizeof room, &got);
        EXPECT_EQ(got.bad, c.bad);
    }
}

// A room smaller than the most: the first argument that does not fit it is
// refused, and nothing is written past it (the block is exactly its size,
// its alignment whatever the heap gives).
TEST(Arguments, SmallRoom) {
    const struct {
        size_t size;
        uint32_t bad;
    } cases[] = {{0, 1}, {8, 1}, {100, 2}, {4200, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        std::string source = "f [64] [4096] &1";
        std::vector<char> line(source.begin(), source.end());
        std::unique_ptr<uint8_t[]> room(new uint8_t[c.size ? c.size : 1]);
        ArgumentLine got;
        args_read(line.data(), line.size(), 32, c.size ? room.get() : nullptr, c.size, &got);
        EXPECT_EQ(got.bad, c.bad);
        EXPECT_EQ(got.reason, c.bad ? (uint32_t)ARGS_BAD_NO_ROOM : (uint32_t)ARGS_FINE);
    }
}

// The ordinal of a name typed as '#' and its decimal digits; the name lies
// in a block of exactly its size.
TEST(Arguments, Ordinals) {
    const struct {
        std::string name;
        uint32_t ordinal;
    } cases[] = {
        {"#7", 7},
        {"#1", 1},
        {"#65535", 65535},
        {"#0065535", 65535},
        {"#007", 7},
        {"#" + repeat("0", 300) + "12", 12},
        {"#65536", 0},
        {"#4294967303", 0}, // 2^32 + 7: wrapped, it would read 7
        {"#" + repeat("9", 300), 0},
        {"#0", 0},
        {"#", 0},
        {"", 0},
        {"7", 0},
        {"#x", 0},
        {"#7x", 0},
        {"#-7", 0},
        {"#+7", 0},
        {"#0x7", 0},
        {"##7", 0},
        {"name#7", 0},
        {std::string("#7\0", 3), 0}, // a NUL inside counts as a byte
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("'" + c.name.substr(0, 40) + "'");
        std::unique_ptr<char[]> block(new char[c.name.empty() ? 1 : c.name.size()]);
        memcpy(block.get(), c.name.data(), c.name.size());
        EXPECT_EQ(args_ordinal(block.get(), c.name.size()), c.ordinal);
    }
}

} // namespace
