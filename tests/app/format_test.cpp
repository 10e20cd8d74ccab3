// The rows of the texts' table filled in: each placeholder kind, inserts
// past their lists, what is no placeholder, and the cut at the work area's
// end. Each case runs in a work area of its own, a block of exactly the
// room given, so that a write past it is caught where the table runs
// natively under AddressSanitizer.
#include "app/format.h"
#include "app/texts.h"

#include "runtime/strings/strings.h"

#include <gtest/gtest.h>

#include <limits.h>
#include <string.h>

#include <memory>
#include <string>

namespace {

// Fills the row in a work area of `room` bytes; the text written, checked
// to end on its NUL where the cursor stands, inside the area.
std::string fill(const char* row, const FormatInserts& inserts, size_t room = 256) {
    std::unique_ptr<char[]> block(new char[room]);
    memset(block.get(), 'Z', room);
    str_work_area(block.get(), room);
    char* start = format_row(row, &inserts);
    EXPECT_EQ(start, block.get());
    EXPECT_LT(work_cursor, block.get() + room);
    EXPECT_EQ(*work_cursor, 0);
    std::string text(start, (size_t)(work_cursor - start));
    EXPECT_EQ(strlen(start), text.size());
    str_work_area(nullptr, 0);
    return text;
}

struct FormatCase {
    const char* row;
    FormatInserts inserts;
    const char* want;
};

const FormatCase format_cases[] = {
    {"Result: %d", {{(uint32_t)-1}, {}}, "Result: -1"},
    {"Result: %d", {{(uint32_t)INT32_MIN}, {}}, "Result: -2147483648"},
    {"Result: %d", {{INT32_MAX}, {}}, "Result: 2147483647"},
    {"%d and %d", {{0, 7}, {}}, "0 and 7"},
    {"error %u", {{UINT32_MAX}, {}}, "error 4294967295"},
    {"%x", {{0xC0000005}, {}}, "C0000005"},
    {"%x", {{1}, {}}, "00000001"},
    {"0x%h", {{0x14C}, {}}, "0x014C"},
    {"0x%h", {{0x12345}, {}}, "0x12345"}, // the fewest digits, not the most
    {"%s from %s", {{}, {"f", "m.dll"}}, "f from m.dll"},
    {"[%s]", {{}, {nullptr}}, "[]"},
    // Numbers and texts from lists of their own, in order.
    {"%s %u %s %x", {{1, 2}, {"a", "b"}}, "a 1 b 00000002"},
    // Past the end of its list a placeholder writes nothing.
    {"%u,%u,%u.", {{1, 2}, {}}, "1,2,."},
    {"%s%s%s.", {{}, {"a", "b"}}, "ab."},
    // An inserted text is copied as it is.
    {"<%s>", {{9}, {"%s %d %"}}, "<%s %d %>"},
    // What is no placeholder stands.
    {"100% sure", {}, "100% sure"},
    {"ends in %", {}, "ends in %"},
    {"%q and %4x and %%d", {{4}, {}}, "%q and %4x and %4"},
    {"", {{1}, {"x"}}, ""},
};

TEST(Format, Placeholders) {
    for (const FormatCase& c : format_cases) {
        SCOPED_TRACE(c.row);
        EXPECT_EQ(fill(c.row, c.inserts), c.want);
    }
}

// A work area too small for the row: what fits, and its NUL on the last byte.
TEST(Format, CutAtTheRoom) {
    FormatInserts inserts = {{0xC0000005}, {"module.dll"}};
    const char* row = "Error %x in %s";
    const std::string whole = "Error C0000005 in module.dll";
    EXPECT_EQ(fill(row, inserts), whole);
    for (size_t room = 1; room <= whole.size() + 1; room++) {
        SCOPED_TRACE(room);
        EXPECT_EQ(fill(row, inserts, room), whole.substr(0, room - 1));
    }
}

// Every row of the table leaves no placeholder standing, and the rows that
// hold numbers read as the tool prints them.
TEST(Format, TextsRows) {
    FormatInserts inserts = {{0xC0000005, 0x80000003}, {"a.dll", "b.dll"}};
    for (uint32_t id = 0; id < TEXT_COUNT; id++) {
        std::string text = fill(texts_get((TextId)id), inserts);
        SCOPED_TRACE(text);
        EXPECT_EQ(text.find('%'), std::string::npos);
        EXPECT_EQ(text.find("a.dll a.dll"), std::string::npos); // no text twice
    }
    EXPECT_EQ(fill(texts_get(TEXT_EXCEPTION_IN_FUNCTION), inserts),
              "Error, exception C0000005 in the function! Press enter to quit");
    EXPECT_EQ(fill(texts_get(TEXT_NOT_LOADED_ERROR_EXCEPTION), inserts),
              "Not loaded: error 3221225477 (exception 80000003)");
    EXPECT_EQ(fill(texts_get(TEXT_NOT_LOADED_NEEDS_FUNCTION), inserts),
              "Not loaded: it needs a.dll from b.dll, which was not found");
    inserts.numbers[0] = 0xAA65;
    EXPECT_EQ(fill(texts_get(TEXT_NOT_LOADED_MACHINE_NUMBER), inserts),
              "Not loaded: it is built for machine 0xAA65");
    inserts.numbers[0] = (uint32_t)-7;
    EXPECT_EQ(fill(texts_get(TEXT_RESULT), inserts), "Result: -7");
}

} // namespace
