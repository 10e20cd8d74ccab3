// String functions: slices, search, case change, trimming, characters and
// number conversions, and how they use the work area.
#include "runtime/strings/strings.h"

#include "tests/support/runtime_fixture.h"

#include <stdint.h>
#include <string.h>

#include <string>

namespace {

using StringFunctionsTest = RuntimeTest;

// A std::string may not be built from a null pointer, so null gets its own text; the quotes keep
// it apart from an empty string in the trace.
std::string shown(const char* text) {
    return text ? "\"" + std::string(text) + "\"" : "(null)";
}

// A producer's result: it begins where the cursor was, holds `want`, and the
// cursor stands on its NUL.
void expect_produced(const char* start, const char* got, const std::string& want) {
    // `start` must be saved before the producer runs. Callers pass the producer call itself as
    // `got`, so it has finished by the time this body reads `work_cursor`.
    EXPECT_EQ(got, start);
    EXPECT_EQ(std::string(start), want);
    // With the check above, this fixes the length twice: a producer that writes the right text but
    // leaves the cursor short or past its NUL fails here.
    EXPECT_EQ(work_cursor, start + want.size());
    EXPECT_EQ(*work_cursor, 0);
}

struct MeasureCase {
    const char* text;
    int32_t len, code;
};
// The code is that of the first byte read as unsigned: "\xE9t\xE9" gives 233, where a signed char
// would give -23. Null and empty text both give 0 for length and code.
const MeasureCase measure_cases[] = {
    {"abc", 3, 'a'}, {"", 0, 0}, {nullptr, 0, 0}, {"A", 1, 65}, {"\xE9t\xE9", 3, 233},
};

TEST_F(StringFunctionsTest, LengthAndCharCode) {
    for (const MeasureCase& c : measure_cases) {
        SCOPED_TRACE(shown(c.text));
        // Functions that return a number must leave the work area as it is, so the cursor is saved
        // here and compared after both calls.
        char* before = work_cursor;
        EXPECT_EQ(str_len(c.text), c.len);
        EXPECT_EQ(str_char_code(c.text), c.code);
        EXPECT_EQ(work_cursor, before);
    }
}

using Slice = char* (*)(const char*, int32_t, int32_t);
// Gives the two-argument function the shape of `Slice`, so that one table can drive all three
// slices. The last argument is ignored and the rows put 0 there.
char* left(const char* text, int32_t count, int32_t) {
    return str_left(text, count);
}
char* right(const char* text, int32_t count, int32_t) {
    return str_right(text, count);
}

struct SliceCase {
    const char* name;
    Slice slice;
    const char* text;
    int32_t a, b;
    const char* want;
};
// Positions in str_mid count from 1: start 2 and count 3 of "abcdef" give "bcd". A start below 1
// acts as 1 without shortening the count, so -3 with count 2 still gives "ab". The INT32_MAX and
// INT32_MIN rows catch sums such as start plus count that overflow.
const SliceCase slice_cases[] = {
    {"left", left, "abc", 2, 0, "ab"},
    {"left", left, "abc", 5, 0, "abc"},
    {"left", left, "abc", 0, 0, ""},
    {"left", left, "abc", -1, 0, ""},
    {"left", left, "abc", INT32_MAX, 0, "abc"},
    {"left", left, nullptr, 3, 0, ""},
    {"mid", str_mid, "abcdef", 2, 3, "bcd"},
    {"mid", str_mid, "abcdef", 0, 2, "ab"},
    {"mid", str_mid, "abcdef", -3, 2, "ab"},
    {"mid", str_mid, "abcdef", INT32_MIN, 2, "ab"},
    {"mid", str_mid, "abcdef", 2, 10, "bcdef"},
    {"mid", str_mid, "abcdef", 6, 1, "f"},
    {"mid", str_mid, "abc", 4, 1, ""},
    {"mid", str_mid, "abc", INT32_MAX, 1, ""},
    {"mid", str_mid, "abc", 1, INT32_MAX, "abc"},
    {"mid", str_mid, "abcdef", 2, 0, ""},
    {"mid", str_mid, "abcdef", 2, -1, ""},
    {"mid", str_mid, nullptr, 1, 1, ""},
    {"right", right, "abc", 2, 0, "bc"},
    {"right", right, "abc", 5, 0, "abc"},
    {"right", right, "abc", 0, 0, ""},
    {"right", right, "abc", INT32_MIN, 0, ""},
    {"right", right, "", 1, 0, ""},
    {"right", right, nullptr, 1, 0, ""},
};

TEST_F(StringFunctionsTest, Slices) {
    for (const SliceCase& c : slice_cases) {
        SCOPED_TRACE(std::string(c.name) + " " + shown(c.text) + " " + std::to_string(c.a) + " " +
                     std::to_string(c.b));
        char* start = work_cursor;
        *start = 'x'; // an empty result must still store its NUL
        expect_produced(start, c.slice(c.text, c.a, c.b), c.want);
        // Giving the result back makes each row write over the bytes of the one before, so
        // leftover text is there to show up if a NUL is missing.
        work_cursor = start;
    }
}

struct FindCase {
    const char* text;
    const char* sub;
    int32_t start;
    int32_t want;
};
// Results count from 1 and 0 means not found. An empty `sub` is found at the start position up to
// one past the text: in "abc", start 4 gives 4 and start 5 gives 0. A null `sub` is not treated as
// empty and gives 0. The "aab" row needs the search to step back after a partial match at position
// 1.
const FindCase find_cases[] = {
    {"abcabc", "bc", 1, 2},    {"abcabc", "bc", 3, 5}, {"abcabc", "bc", 6, 0},
    {"abcabc", "abc", 2, 4},   {"abcabc", "x", 1, 0},  {"abc", "", 2, 2},
    {"abc", "", 4, 4},         {"abc", "", 5, 0},      {"abc", "", -2, 1},
    {"abc", "", INT32_MAX, 0}, {"abc", "a", -5, 1},    {"abc", "c", 4, 0},
    {"abc", "cd", 1, 0},       {"abc", "abcd", 1, 0},  {"abc", "B", 1, 0},
    {"aab", "ab", 1, 2},       {"abc", nullptr, 1, 0}, {nullptr, "", 1, 0},
    {nullptr, nullptr, 1, 0},  {"", "", 1, 1},         {"", "a", 1, 0},
    {"a\xE9z", "\xE9", 1, 2},
};

TEST_F(StringFunctionsTest, Find) {
    for (const FindCase& c : find_cases) {
        SCOPED_TRACE(shown(c.text) + " " + shown(c.sub) + " from " + std::to_string(c.start));
        char* before = work_cursor;
        EXPECT_EQ(str_find(c.text, c.sub, c.start), c.want);
        EXPECT_EQ(work_cursor, before);
    }
}

// Each byte with what str_lower and str_upper make of it: the borders of both
// ranges on both sides, and the pairs that are not letters in every code page.
struct CaseByte {
    unsigned char byte, lower, upper;
};
// Both ranges shift by 0x20: 0x41 becomes 0x61 and 0xC0 becomes 0xE0. Byte 0 must not be added as
// a row, since the test joins all rows into one C string, which would end there.
const CaseByte case_bytes[] = {
    {0x01, 0x01, 0x01}, {0x40, 0x40, 0x40}, {0x41, 0x61, 0x41}, {0x5A, 0x7A, 0x5A},
    {0x5B, 0x5B, 0x5B}, {0x60, 0x60, 0x60}, {0x61, 0x61, 0x41}, {0x7A, 0x7A, 0x5A},
    {0x7B, 0x7B, 0x7B}, {0x7F, 0x7F, 0x7F}, {0x80, 0x80, 0x80}, {0xBF, 0xBF, 0xBF},
    {0xC0, 0xE0, 0xC0}, {0xD7, 0xF7, 0xD7}, {0xDF, 0xFF, 0xDF}, {0xE0, 0xE0, 0xC0},
    {0xE9, 0xE9, 0xC9}, {0xF7, 0xF7, 0xD7}, {0xFF, 0xFF, 0xDF},
};

TEST_F(StringFunctionsTest, CaseChangeByByteRange) {
    const size_t n = sizeof case_bytes / sizeof case_bytes[0];
    std::string text, lower, upper;
    for (const CaseByte& c : case_bytes) {
        text += (char)c.byte;
        lower += (char)c.lower;
        upper += (char)c.upper;
    }
    char* start = work_cursor;
    expect_produced(start, str_lower(text.c_str()), lower);
    // The cursor stands on the NUL of the lowered text, so the second result overwrites that NUL
    // and the two lie back to back. This is why the loop below finds the upper-case byte of row i
    // at `start[n + i]`.
    char* second = work_cursor;
    expect_produced(second, str_upper(text.c_str()), upper);
    // The whole strings were compared above; going byte by byte names the row that differs.
    for (size_t i = 0; i < n; i++) {
        SCOPED_TRACE("byte " + std::to_string(case_bytes[i].byte));
        EXPECT_EQ((unsigned char)start[i], case_bytes[i].lower);
        EXPECT_EQ((unsigned char)start[n + i], case_bytes[i].upper);
    }
    struct Example {
        char* (*change)(const char*);
        const char* text;
        const char* want;
    };
    const Example examples[] = {{str_lower, "AbZ[@", "abz[@"},
                                {str_upper, "az{`", "AZ{`"},
                                {str_upper, nullptr, ""},
                                {str_lower, "", ""}};
    for (const Example& e : examples) {
        SCOPED_TRACE(shown(e.text));
        // This drops both long results, so it has to come after the byte loop that reads them.
        work_cursor = start;
        *start = 'x';
        expect_produced(start, e.change(e.text), e.want);
    }
}

struct TrimCase {
    const char* text;
    const char* left;
    const char* right;
    const char* both;
};
// Blanks are trimmed but tabs are kept, and a tab stops the trimming: " \ta " loses its outer
// blanks and keeps the tab. Text made of blanks alone gives an empty result from all three
// functions.
const TrimCase trim_cases[] = {
    {"  a b  ", "a b  ", "  a b", "a b"},
    {"   ", "", "", ""},
    {" ", "", "", ""},
    {"", "", "", ""},
    {nullptr, "", "", ""},
    {"\ta\t", "\ta\t", "\ta\t", "\ta\t"},
    {" \ta ", "\ta ", " \ta", "\ta"},
    {"x", "x", "x", "x"},
    {" x", "x", " x", "x"},
    {"x ", "x ", "x", "x"},
};

TEST_F(StringFunctionsTest, Trims) {
    for (const TrimCase& c : trim_cases) {
        SCOPED_TRACE(shown(c.text));
        char* start = work_cursor;
        expect_produced(start, str_trim_left(c.text), c.left);
        // Each trim starts again at the same place, over the result of the last one. For "  a b  "
        // the final "a b" lands on five older characters, so it needs its own NUL at offset 3.
        work_cursor = start;
        expect_produced(start, str_trim_right(c.text), c.right);
        work_cursor = start;
        expect_produced(start, str_trim(c.text), c.both);
        work_cursor = start;
    }
}

struct CountCase {
    const char* name;
    char* (*make)(int32_t);
    int32_t value;
    const char* want;
};
// A character is made from the low byte of the value: 321 is 256 + 65 and gives "A", and -1 gives
// 0xFF. For 256 that byte is 0, which is the end of a string, so the result is empty and the
// cursor stays put. Counts of zero or less give no blanks.
const CountCase count_cases[] = {
    {"spaces", str_spaces, 3, "   "},      {"spaces", str_spaces, 1, " "},
    {"spaces", str_spaces, 0, ""},         {"spaces", str_spaces, -2, ""},
    {"spaces", str_spaces, INT32_MIN, ""}, {"char", str_from_char, 65, "A"},
    {"char", str_from_char, 321, "A"},     {"char", str_from_char, 0, ""},
    {"char", str_from_char, 256, ""},      {"char", str_from_char, -1, "\xFF"},
    {"char", str_from_char, 0xE9, "\xE9"}, {"char", str_from_char, 32, " "},
};

TEST_F(StringFunctionsTest, SpacesAndCharacters) {
    for (const CountCase& c : count_cases) {
        SCOPED_TRACE(std::string(c.name) + " " + std::to_string(c.value));
        // The cursor is not set back in this loop, so each result begins on the NUL of the one
        // before.
        char* start = work_cursor;
        *start = 'x';
        expect_produced(start, c.make(c.value), c.want);
    }
}

struct UintCase {
    uint32_t value;
    int32_t size;
    const char* want;
};
// Size 0 keeps the low 8 bits, size 1 the low 16, and the other sizes here, even -1 and 7, keep
// all 32. So 300 at size 0 is 300 - 256 = 44, and 0x12345 at size 1 is 0x2345 = 9029. The rows
// with the top bit set must not come out negative.
const UintCase uint_cases[] = {
    {0xFFFFFFFFu, 0, "255"},
    {0xFFFFFFFFu, 1, "65535"},
    {0xFFFFFFFFu, 2, "4294967295"},
    {0xFFFFFFFFu, -1, "4294967295"},
    {0xFFFFFFFFu, 7, "4294967295"},
    {300, 0, "44"},
    {256, 0, "0"},
    {0x12345, 1, "9029"},
    {0, 2, "0"},
    {0x80000000u, 2, "2147483648"},
};

TEST_F(StringFunctionsTest, FromUint) {
    for (const UintCase& c : uint_cases) {
        SCOPED_TRACE(std::to_string(c.value) + " size " + std::to_string(c.size));
        char* start = work_cursor;
        expect_produced(start, str_from_uint(c.value, c.size), c.want);
    }
}

struct HexCase {
    uint32_t value;
    const char* want;
    const char* want8; // str_hex8
};
// Digits are upper case with no prefix. The plain form drops leading zeros but keeps one digit for
// 0; the other form always fills eight places.
const HexCase hex_cases[] = {
    {255, "FF", "000000FF"},
    {0, "0", "00000000"},
    {0xFFFFFFFFu, "FFFFFFFF", "FFFFFFFF"},
    {0xABCDEF, "ABCDEF", "00ABCDEF"},
    {0x80000000u, "80000000", "80000000"},
    {0x10, "10", "00000010"},
    {9, "9", "00000009"},
    {0xC0000005u, "C0000005", "C0000005"},
};

TEST_F(StringFunctionsTest, Hex) {
    for (const HexCase& c : hex_cases) {
        SCOPED_TRACE(c.want);
        char* start = work_cursor;
        expect_produced(start, str_hex(c.value), c.want);
        work_cursor = start;
        expect_produced(start, str_hex8(c.value), c.want8);
    }
}

// Leading blanks and one sign are accepted, then digits up to the first other byte; a blank or
// second sign after the sign gives 0. Values wrap modulo 2^32 and do not stop at the limits:
// "2147483648" gives INT32_MIN, and "99999999999" leaves 99999999999 - 23 * 4294967296 =
// 1215752191.
struct ToIntCase {
    const char* text;
    int32_t want;
};
// The order matters: a negative number followed by one without a sign shows
// that the sign read for one call is not kept for the next.
const ToIntCase to_int_cases[] = {
    {"  -42abc", -42},
    {"+7", 7},
    {"-1", -1},
    {"7", 7},
    {"- 5", 0},
    {"--5", 0},
    {"+-5", 0},
    {"-+5", 0},
    {"abc", 0},
    {"", 0},
    {nullptr, 0},
    {"-", 0},
    {"   ", 0},
    {"12 34", 12},
    {"007", 7},
    {"-0", 0},
    {"\t5", 0},
    {" \t5", 0},
    {"2147483647", INT32_MAX},
    {"2147483648", INT32_MIN},
    {"-2147483648", INT32_MIN},
    {"-2147483649", INT32_MAX},
    {"4294967295", -1},
    {"-4294967295", 1},
    {"4294967296", 0},
    {"4294967297", 1},
    {"99999999999", 1215752191},
    {"100000000000000000000", 1661992960},
};

TEST_F(StringFunctionsTest, ToInt) {
    for (const ToIntCase& c : to_int_cases) {
        SCOPED_TRACE(shown(c.text));
        char* before = work_cursor;
        EXPECT_EQ(str_to_int(c.text), c.want);
        EXPECT_EQ(work_cursor, before);
    }
}

// The return values are ignored on purpose: each producer writes from the NUL of the last, so the
// calls alone build one string at `start`. A producer that left the cursor one byte too far would
// cut the string there.
TEST_F(StringFunctionsTest, ProducersInSequenceConcatenate) {
    char* start = work_cursor;
    str_left("abc", 2);
    str_spaces(2);
    str_upper("x");
    str_from_char(0); // empty: adds nothing
    str_from_uint(300, 0);
    str_hex(255);
    str_from_char('A');
    str_trim("  y  ");
    str_mid("abcdef", 2, 3);
    str_right("abc", 1);
    str_trim_left("  z");
    str_lower("Q");
    // This function takes its destination as an argument. Passing the cursor puts the number at
    // the end of the text, and the last check needs the cursor to move past it too.
    str_from_int(-5, work_cursor);
    const char* want = "ab  X44FFAybcdczq-5";
    EXPECT_STREQ(start, want);
    EXPECT_EQ(work_cursor, start + strlen(want));
}

TEST_F(StringFunctionsTest, TrimLeftOfTheNewestTemporaryString) {
    char* start = work_cursor;
    str_append("  ab c ");
    char* end = work_cursor; // on the text's NUL, where the result begins
    expect_produced(end, str_trim_left(start), "ab c ");
    // The result's first byte replaced the text's NUL, so the text no longer ends by itself and is
    // compared by its length of 7.
    EXPECT_EQ(std::string(start, 7), "  ab c ");
}

TEST_F(StringFunctionsTest, TrimLeftReadsNoFurtherThanTheCursor) {
    char* start = work_cursor;
    str_append("  abcdef");
    work_cursor = start + 5; // given back up to "def": that part is free space
    expect_produced(start + 5, str_trim_left(start), "abc");
    // Just the first blank is still in use. Reading on past the cursor would skip the second blank
    // and find letters, giving a result that is not empty.
    work_cursor = start + 1; // only blanks lie behind the cursor
    expect_produced(start + 1, str_trim_left(start), "");
}

// Producers given a temporary string, once with the cursor still on its NUL
// and once protected, as a caller does: the result follows the text and the
// text itself is read whole before any of it is overwritten.
struct TemporaryCase {
    const char* name;
    char* (*produce)(const char*);
    const char* want;
};
// The text is "  Ab c  ", 8 bytes. The lambdas fix the extra arguments: 100 is more than the text
// holds, start 3 is the "A", and the last 5 bytes begin at the "b".
const TemporaryCase temporary_cases[] = {
    {"left", [](const char* t) { return str_left(t, 100); }, "  Ab c  "},
    {"mid", [](const char* t) { return str_mid(t, 3, 100); }, "Ab c  "},
    {"right", [](const char* t) { return str_right(t, 5); }, "b c  "},
    {"lower", str_lower, "  ab c  "},
    {"upper", str_upper, "  AB C  "},
    {"trim_left", str_trim_left, "Ab c  "},
    {"trim_right", str_trim_right, "  Ab c"},
    {"trim", str_trim, "Ab c"},
};

TEST_F(StringFunctionsTest, ProducersOfATemporaryString) {
    const char* text = "  Ab c  ";
    const size_t len = strlen(text);
    for (bool protect : {false, true}) {
        for (const TemporaryCase& c : temporary_cases) {
            SCOPED_TRACE(std::string(c.name) + (protect ? " protected" : " on its NUL"));
            char* start = work_cursor;
            str_append(text);
            if (protect) str_protect();
            // Read after str_protect, so that it is the place where the producer will really begin
            // in both passes.
            char* result = work_cursor;
            expect_produced(result, c.produce(start), c.want);
            // Compared by length because, without protection, the result starts on the text's NUL
            // and the two run together.
            EXPECT_EQ(std::string(start, len), text);
            work_cursor = start;
        }
    }
}

// The end of the work area: a small area of our own, with guard bytes behind
// it that no producer may touch.
using StringFunctionsAtEnd = GuardedWorkAreaTest;

// Forty bytes: longer than the whole area.
const char LONG_TEXT[] = "abcdefghijklmnopqrstuvwxyz0123456789ABCD";

// `full` is the result before any cut, or at least more of it than the area can hold: forty blanks
// are enough for a count of 1000.
struct CutCase {
    const char* name;
    char* (*produce)(void);
    const char* full;
};
// Some expected texts are tails of the source: a slice from position 2 begins at offset 1, and the
// last 35 of 40 bytes begin at offset 5.
const CutCase cut_cases[] = {
    {"spaces", [] { return str_spaces(1000); }, "                                        "},
    {"spaces max", [] { return str_spaces(INT32_MAX); },
     "                                        "},
    {"left", [] { return str_left(LONG_TEXT, 1000); }, LONG_TEXT},
    {"mid", [] { return str_mid(LONG_TEXT, 2, INT32_MAX); }, LONG_TEXT + 1},
    {"right", [] { return str_right(LONG_TEXT, 35); }, LONG_TEXT + 5},
    {"lower", [] { return str_lower(LONG_TEXT); }, "abcdefghijklmnopqrstuvwxyz0123456789abcd"},
    {"upper", [] { return str_upper(LONG_TEXT); }, "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789ABCD"},
    {"trim_left", [] { return str_trim_left(LONG_TEXT); }, LONG_TEXT},
    {"trim_right", [] { return str_trim_right(LONG_TEXT); }, LONG_TEXT},
    {"trim", [] { return str_trim(LONG_TEXT); }, LONG_TEXT},
    {"char", [] { return str_from_char('A'); }, "A"},
    {"uint", [] { return str_from_uint(0xFFFFFFFFu, 2); }, "4294967295"},
    {"hex", [] { return str_hex(0xFFFFFFFFu); }, "FFFFFFFF"},
    {"hex8", [] { return str_hex8(0x1F); }, "0000001F"},
};

TEST_F(StringFunctionsAtEnd, ProducersKeepWhatFits) {
    // The room includes the NUL: 1 leaves space for an empty result alone, and 5 turns
    // "4294967295" into "4294". A room of 0 must not be added, as `room - 1` would wrap round.
    for (size_t room : {(size_t)1, (size_t)2, (size_t)5, AREA}) {
        for (const CutCase& c : cut_cases) {
            SCOPED_TRACE(std::string(c.name) + " in a room of " + std::to_string(room));
            // Counting back from the end of the area leaves exactly `room` bytes before the guard
            // bytes.
            char* start = block + AREA - room;
            work_cursor = start;
            std::string want(c.full);
            // Resizing is done only to shorten; on a shorter text it would add NUL characters and
            // the comparison would fail.
            if (want.size() > room - 1) want.resize(room - 1);
            expect_produced(start, c.produce(), want);
        }
    }
}

TEST_F(StringFunctionsAtEnd, SliceOfATextInTheAreaLongerThanTheRoom) {
    char* text = str_push("abcdefghijklmnopqrst"); // 20 bytes, the cursor on its NUL
    char* result = work_cursor;                    // 12 bytes of room: 11 and a NUL
    // The result takes offsets 20 to 30 and its NUL offset 31, the last byte of the area. The
    // count is cut to the room left, not to the 20 bytes of the text.
    expect_produced(result, str_left(text, 100), "abcdefghijk");
    work_cursor = result;
    // Without this the text would run on into the first result and measure 20 + 11 = 31 bytes. The
    // next slice starts at the "d" and again has room for 11 characters.
    text[20] = 0; // the slice above wrote over the text's NUL
    expect_produced(result, str_mid(text, 4, 100), "defghijklmn");
}

} // namespace
