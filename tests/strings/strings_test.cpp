// Work area, string variables, formatting, comparisons and release of strings.
#include "runtime/strings/strings.h"

#include "runtime/heap.h"
#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <string>

namespace {

// The variable starts null, so str_set finds no earlier block. The caller owns the returned
// string.
StringVar make_var(const char* text) {
    StringVar var = nullptr;
    str_set(&var, text);
    return var;
}

using StringsTest = RuntimeTest;

TEST_F(StringsTest, AssignEmptyGivesOneByteBlock) {
    StringVar var = nullptr;
    // The cursor is noted before the text is built: str_assign needs the beginning of the text,
    // and must set the cursor back there.
    char* start = work_cursor;
    str_append("");
    str_assign(&var, start);
    ASSERT_NE(var, nullptr);
    EXPECT_EQ(var[0], 0);
    // The one byte is the NUL, so an assigned empty text is a real block and differs from null.
    EXPECT_EQ(HeapSize(main_heap, 0, var), 1u);
    EXPECT_EQ(work_cursor, start);
}

TEST_F(StringsTest, AssignFromOwnOldTextFreesOldBlock) {
    StringVar var = make_var("abc");
    size_t blocks = heap_blocks(main_heap);
    char* start = work_cursor;
    // The old text goes into the work area twice before the assign, so the variable's block has to
    // stay readable until "abcdabc" is complete.
    str_append(var);
    str_append("d");
    str_append(var);
    str_assign(&var, start);
    EXPECT_STREQ(var, "abcdabc");
    EXPECT_EQ(work_cursor, start);
    EXPECT_EQ(heap_blocks(main_heap), blocks); // the old block went, one new came
}

TEST_F(StringsTest, AppendNullOrEmptyStoresNulAndKeepsCursor) {
    char* start = work_cursor;
    str_append("ab");
    char* end = work_cursor;
    // The planted 'x' proves that the append itself writes the NUL, since the byte already held
    // one after "ab".
    for (const char* text : {(const char*)nullptr, ""}) {
        *end = 'x';
        str_append(text);
        EXPECT_EQ(work_cursor, end);
        EXPECT_EQ(*end, 0);
        EXPECT_STREQ(start, "ab");
    }
    // A push returns where its text begins; with nothing added, that is the unmoved cursor.
    char* pushed = str_push(nullptr);
    EXPECT_EQ(pushed, end);
    EXPECT_EQ(work_cursor, end);
}

TEST_F(StringsTest, ProducersConcatenate) {
    char* start = work_cursor;
    str_append("Result: ");
    // The first append leaves the cursor on its NUL at offset 8. The number overwrites that NUL
    // and ends at offset 10, which joins the two texts.
    str_from_int(-5, work_cursor);
    EXPECT_STREQ(start, "Result: -5");
    EXPECT_EQ(work_cursor, start + strlen("Result: -5"));
    EXPECT_EQ(*work_cursor, 0);
}

// A cut of UTF-8 backs off over the one character it would split, and over
// nothing else: a run of continuation bytes with no lead byte near the cut
// is stray bytes, each kept.
struct Utf8CutCase {
    const char* text;
    size_t len;
    size_t want;
};
const Utf8CutCase utf8_cut_cases[] = {
    {"abc", 2, 2},                      // ASCII: no character split
    {"a\xC3\xA9", 2, 1},                // inside a 2-byte character
    {"a\xC3\xA9", 3, 3},                // after it, on the NUL
    {"\xE6\x97\xA5x", 2, 0},            // inside a 3-byte one
    {"\xF0\x9F\x98\x80", 3, 0},         // inside a 4-byte one, three back
    {"\x80\x80\x80\x80\x80\x80", 4, 4}, // stray continuation bytes only
    {"ab\xBF\xBF\xBF\xBF\xBF", 5, 5},   // "ab" and strays: no lead byte near
    {"\xC3\xBF\xBF\xBF", 3, 3},         // a whole character, then strays
    {"\xD5\x9E\x9D\x9C", 3, 3},         // the same: a data bit of the lead counts no byte
    {"\xE6\x97\xA5\x80", 3, 3},         // a whole 3-byte one, then a stray
    {"\xC3"
     "A",
     1, 1}, // a lead byte the cut does not split
};
TEST(StringsUtf8Cut, BacksOffOverOneCharacterAtMost) {
    for (const Utf8CutCase& c : utf8_cut_cases) {
        SCOPED_TRACE(testing::Message() << c.text << " at " << c.len);
        EXPECT_EQ(str_utf8_cut(c.text, c.len), c.want);
    }
}

struct IntCase {
    int32_t value;
    const char* text;
};
// INT32_MIN has no positive counterpart in 32 bits, so a conversion that simply negates the value
// would go wrong there.
const IntCase int_cases[] = {
    {0, "0"},
    {-1, "-1"},
    {7, "7"},
    {-5, "-5"},
    {INT32_MAX, "2147483647"},
    {INT32_MIN, "-2147483648"},
};

TEST_F(StringsTest, FromIntTexts) {
    for (const IntCase& c : int_cases) {
        SCOPED_TRACE(c.text);
        char* start = work_cursor;
        EXPECT_EQ(str_from_int(c.value, work_cursor), start);
        EXPECT_STREQ(start, c.text);
        EXPECT_EQ(work_cursor, start + strlen(c.text));
        // Nothing else takes the cursor back here, and without this the texts would pile up in the
        // work area.
        work_cursor = start;
    }
}

TEST_F(StringsTest, SetAndRelease) {
    StringVar var = nullptr;
    // The result counts the bytes stored with the NUL: 4 for "abc", 1 for "", and 0 for null,
    // which leaves the variable null.
    EXPECT_EQ(str_set(&var, "abc"), 4);
    EXPECT_STREQ(var, "abc");
    char* before = work_cursor;
    EXPECT_EQ(str_set(&var, nullptr), 0);
    EXPECT_EQ(var, nullptr);
    EXPECT_EQ(str_set(&var, ""), 1);
    EXPECT_STREQ(var, "");
    EXPECT_EQ(work_cursor, before); // the work area is not touched
    // Counted while the variable still owns the block of "", so the release must lower the count
    // by exactly one.
    size_t blocks = heap_blocks(main_heap);
    str_release(var);
    EXPECT_EQ(heap_blocks(main_heap), blocks - 1);
    str_release(nullptr);
}

struct CompareCase {
    const char* left;
    const char* right;
    // Exactly one of the three is 1 in each row.
    int32_t equal, greater, less;
};
// Null equals the empty text, and a prefix is less than the longer text. Bytes compare as
// unsigned: \xc8 is 200 and so greater than 'z' at 122, though as a signed char it would be -56.
const CompareCase compare_cases[] = {
    {nullptr, "", 1, 0, 0},  {"", nullptr, 1, 0, 0},  {nullptr, nullptr, 1, 0, 0},
    {"ab", "abc", 0, 0, 1},  {"abc", "ab", 0, 1, 0},  {"abc", "abc", 1, 0, 0},
    {"\xc8", "z", 0, 1, 0},  {"z", "\xc8", 0, 0, 1},  {"\x80", "\x7f", 0, 1, 0},
    {"abd", "abc", 0, 1, 0}, {"a", nullptr, 0, 1, 0},
};

TEST_F(StringsTest, Comparisons) {
    for (const CompareCase& c : compare_cases) {
        // A std::string must not be built from a null pointer, so null gets a visible name.
        SCOPED_TRACE(std::string(c.left ? c.left : "(null)") + " vs " +
                     (c.right ? c.right : "(null)"));
        EXPECT_EQ(str_equal(c.left, c.right), c.equal);
        EXPECT_EQ(str_greater(c.left, c.right), c.greater);
        EXPECT_EQ(str_less(c.left, c.right), c.less);
    }
}

// A record with one string, an embedded array of two elements that each
// hold a string and an embedded array of one element with a string.
struct Leaf {
    StringVar text;
};
struct Middle {
    StringVar name;
    Leaf leaves[1];
};
struct Outer {
    int32_t id;
    StringVar title;
    Middle items[2];
};

const FieldWord leaf_fields[] = {offsetof(Leaf, text), FIELD_END};
// A plain string field is just its offset. An embedded array takes five words: FIELD_ARRAY, the
// element count, the array's offset, the element size and the address of the element's own
// descriptor.
const FieldWord middle_fields[] = {
    offsetof(Middle, name), FIELD_ARRAY, 1, offsetof(Middle, leaves), sizeof(Leaf),
    (FieldWord)leaf_fields, FIELD_END};

TEST_F(StringsTest, ReleaseNestedRecords) {
    Outer outer = {};
    outer.title = make_var("t");
    for (Middle& m : outer.items) {
        m.name = make_var("n");
        m.leaves[0].text = make_var("l");
    }
    outer.items[1].name = nullptr; // a null field is passed over
    const FieldWord outer_fields[] = {
        offsetof(Outer, title),   FIELD_ARRAY, 2, offsetof(Outer, items), sizeof(Middle),
        (FieldWord)middle_fields, FIELD_END};
    // Five strings were made, and the one whose pointer was nulled still counts as a block. The
    // release can reach the title, the first name and both leaf texts, hence 4.
    size_t blocks = heap_blocks(main_heap);
    struct_release_strings(&outer, outer_fields);
    EXPECT_EQ(heap_blocks(main_heap), blocks - 4);
}

TEST_F(StringsTest, DescriptorsThatFreeNothing) {
    Outer outer = {};
    // Live strings in the record make a wrong walk show up as a lower block count.
    outer.title = make_var("t");
    outer.items[0].name = make_var("n");
    const FieldWord only_end[] = {FIELD_END};
    const FieldWord zero_count[] = {
        FIELD_ARRAY, 0, offsetof(Outer, items), sizeof(Middle), (FieldWord)middle_fields,
        FIELD_END};
    // A negative count must mean no elements; read as unsigned it would be a huge one.
    const FieldWord negative_count[] = {
        FIELD_ARRAY, -3, offsetof(Outer, items), sizeof(Middle), (FieldWord)middle_fields,
        FIELD_END};
    size_t blocks = heap_blocks(main_heap);
    for (const FieldWord* d : {only_end, zero_count, negative_count}) {
        struct_release_strings(&outer, d);
        EXPECT_EQ(heap_blocks(main_heap), blocks);
    }
}

// An array block as the release operations expect it: four header words,
// then the elements.
void* make_array(const FieldWord* descriptor, intptr_t count, size_t element_size) {
    // Zeroed memory makes the string fields of the elements null until a test fills them.
    intptr_t* block = (intptr_t*)HeapAlloc(main_heap, HEAP_ZERO_MEMORY,
                                           4 * sizeof(intptr_t) + count * element_size);
    block[0] = (intptr_t)descriptor;
    block[2] = count;
    // Callers hold the address of the first element, so a release has to step back four words to
    // reach the header and the block to free.
    return block + 4;
}

TEST_F(StringsTest, ArrayRelease) {
    size_t blocks = heap_blocks(main_heap);
    array_release(nullptr);
    struct_array_release(nullptr, sizeof(Leaf));
    EXPECT_EQ(heap_blocks(main_heap), blocks);

    Leaf* leaves = (Leaf*)make_array(leaf_fields, 3, sizeof(Leaf));
    // Three texts and the array make four blocks, and all four must go in the one call.
    for (int i = 0; i < 3; i++) leaves[i].text = make_var("x");
    struct_array_release(leaves, sizeof(Leaf));
    EXPECT_EQ(heap_blocks(main_heap), blocks);

    // An array without elements still owns a block for its header.
    void* empty = make_array(leaf_fields, 0, sizeof(Leaf));
    struct_array_release(empty, sizeof(Leaf));
    EXPECT_EQ(heap_blocks(main_heap), blocks);

    // The text fields stay null, so the array's own block is all there is to free.
    void* plain = make_array(leaf_fields, 2, sizeof(Leaf));
    array_release(plain);
    EXPECT_EQ(heap_blocks(main_heap), blocks);
}

// The end of the work area: a small area of our own, with guard bytes behind
// it that no producer may touch.
using WorkAreaEnd = GuardedWorkAreaTest;

TEST_F(WorkAreaEnd, AppendKeepsWhatFits) {
    // Five bytes are left, offsets 27 to 31: room for four letters and the NUL.
    work_cursor = block + AREA - 5;
    str_append("abcdefgh");
    EXPECT_STREQ(block + AREA - 5, "abcd");
    EXPECT_EQ(work_cursor, last());
    // The room includes the byte that holds the NUL, so a full area reports 1, not 0.
    EXPECT_EQ(str_room(), 1u);
    str_append("more"); // no room: only the NUL, still on the last byte
    EXPECT_EQ(work_cursor, last());
    EXPECT_EQ(*last(), 0);
}

TEST_F(WorkAreaEnd, TextLongerThanTheWholeArea) {
    // Of the 1000 letters 31 fit, and the NUL takes the last of the 32 bytes.
    std::string text(1000, 'x');
    char* start = str_push(text.c_str());
    EXPECT_EQ(start, block);
    EXPECT_EQ(strlen(block), AREA - 1);
    EXPECT_EQ(work_cursor, last());
}

TEST_F(WorkAreaEnd, NumberCutAtTheEnd) {
    work_cursor = block + AREA - 5;
    char* start = work_cursor;
    str_from_int(INT32_MIN, work_cursor);
    // The number is cut like any text: of the 11 characters of "-2147483648" the first four stay,
    // with the NUL in the fifth byte.
    EXPECT_STREQ(start, "-214");
    EXPECT_EQ(work_cursor, last());
}

TEST_F(WorkAreaEnd, ProtectStaysInside) {
    // From offset 30 the first call moves the cursor to 31, the last byte. The second must leave
    // it there, or the next producer would write into the guard bytes.
    work_cursor = block + AREA - 2;
    str_protect();
    EXPECT_EQ(work_cursor, last());
    str_protect();
    EXPECT_EQ(work_cursor, last());
}

TEST_F(WorkAreaEnd, AssignAfterCutText) {
    StringVar var = nullptr;
    // Four bytes hold "Res" and its NUL. The number then finds no room and adds nothing, yet the
    // assign still copies from the start and sets the cursor back.
    work_cursor = block + AREA - 4;
    char* start = work_cursor;
    str_append("Result: ");
    str_from_int(-123, work_cursor);
    str_assign(&var, start);
    EXPECT_STREQ(var, "Res");
    EXPECT_EQ(work_cursor, start);
}

} // namespace
