// The arguments typed after a function's name, read by pure text steps. Each
// line is copied into a block of exactly its size, with no NUL behind, so
// that a read or write past its end is caught where the table runs natively
// under AddressSanitizer. The native build is 64-bit and so covers both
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
    {"f 1.5", 32, 1, 1, {}},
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
        args_read(line, c.line.size(), c.width, &got);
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
    args_read(block.get(), source.size(), 64, &got);
    ASSERT_EQ(got.bad, 0u);
    ASSERT_EQ(got.count, 16u);
    EXPECT_EQ(std::string((const char*)got.values[0]), long_text);
    for (uint32_t i = 1; i < 16; i++) EXPECT_EQ(std::string((const char*)got.values[i]), "\\");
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
