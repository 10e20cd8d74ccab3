// The completion of the typed text over a walk of names. The line and the
// completion's block are each exactly `room` bytes, so that a read or write
// past either is caught where the table runs natively under
// AddressSanitizer; the names are blocks of their own size, without a NUL.
// The line is the caller's: the completion gives the bytes to add, and the
// test adds them, as the prompt does.
#include "app/completion.h"

#include <gtest/gtest.h>

#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace {

struct CompletionCase {
    const char* what;
    std::vector<std::string> names; // in the order listed
    std::string typed;
    uint32_t room;
    std::string want;                    // the line after the Tab
    bool several;                        // two or more candidates
    std::vector<std::string> candidates; // the names the second Tab shows, in order
};

const std::string NUL_NAME("a\0b", 3);
const std::string HIGH_NAME("\x01\x7f\xe9t\xff", 5);

const CompletionCase completion_cases[] = {
    {"one name begins with T: completed whole",
     {"alpha", "beta", "gamma"},
     "be",
     64,
     "beta",
     false,
     {"beta"}},
    {"the common beginning of several",
     {"GetProcA", "GetProcB", "GetThing", "Other"},
     "GetP",
     64,
     "GetProc",
     true,
     {"GetProcA", "GetProcB"}},
    {"T already their common beginning",
     {"GetProcA", "GetProcB"},
     "GetProc",
     64,
     "GetProc",
     true,
     {"GetProcA", "GetProcB"}},
    {"no name begins with or holds T", {"alpha", "beta"}, "x", 64, "x", false, {}},
    {"case counts", {"Alpha", "alpha"}, "al", 64, "alpha", false, {"alpha"}},
    {"a candidate that is T itself ends the common beginning",
     {"abc", "ab", "abd"},
     "a",
     64,
     "ab",
     true,
     {"abc", "ab", "abd"}},
    {"T the whole single name", {"abc"}, "abc", 64, "abc", false, {"abc"}},
    {"the empty T: every name", {"xa", "xb", "xc"}, "", 64, "x", true, {"xa", "xb", "xc"}},
    {"the empty T, one name", {"only"}, "", 64, "only", false, {"only"}},
    {"no names at all", {}, "", 64, "", false, {}},
    {"empty names are none", {"", "one", ""}, "", 64, "one", false, {"one"}},
    // A part of a name: only while no name begins with T.
    {"one name holds T: replaces the line",
     {"alpha", "find_first_not_of", "gamma"},
     "first",
     64,
     "find_first_not_of",
     false,
     {"find_first_not_of"}},
    {"several hold T: the line stays",
     {"x_first_a", "alpha", "y_first_b"},
     "first",
     64,
     "first",
     true,
     {"x_first_a", "y_first_b"}},
    {"a name beginning with T hides those holding it",
     {"zfirst", "firstly", "yfirst"},
     "first",
     64,
     "firstly",
     false,
     {"firstly"}},
    {"T at a name's end", {"endsfirst"}, "first", 64, "endsfirst", false, {"endsfirst"}},
    {"T longer than every name", {"ab", "b"}, "abc", 64, "abc", false, {}},
    {"a near miss before the match", {"fir_first"}, "first", 64, "fir_first", false, {"fir_first"}},
    // Arguments behind a blank: nothing completes, nothing is a candidate.
    {"a blank in T", {"name", "name 1"}, "name ", 64, "name ", false, {}},
    {"a blank in a name", {"a b", "a c"}, "a", 64, "a ", true, {"a b", "a c"}},
    {"a blank brought in, a part seen before", {"zxz", "x y"}, "x", 64, "x y", false, {"x y"}},
    // The room: a name longer than the line holds is cut to it.
    {"one name cut at the room", {"abcdefgh"}, "ab", 5, "abcde", false, {"abcdefgh"}},
    {"the line already at its room",
     {"abcdefgh", "abcdxx"},
     "abcd",
     4,
     "abcd",
     true,
     {"abcdefgh", "abcdxx"}},
    {"T cut to the room", {"abcdef"}, "abcdef", 3, "abc", false, {"abcdef"}},
    {"a part cut at the room", {"xxxfirstyyy"}, "first", 8, "xxxfirst", false, {"xxxfirstyyy"}},
    {"room 0", {"abc"}, "", 0, "", false, {"abc"}},
    // Any bytes are bytes of a name.
    {"a NUL inside a name", {NUL_NAME, "ax"}, "a", 64, "a", true, {NUL_NAME, "ax"}},
    {"control bytes and bytes above 127", {HIGH_NAME}, "\x01", 64, HIGH_NAME, false, {HIGH_NAME}},
    {"a part with bytes above 127", {HIGH_NAME, "x"}, "\xe9t", 64, HIGH_NAME, false, {HIGH_NAME}},
};

// Runs one Tab: the names taken one by one, each in a block of its own size.
// The line's bytes go in unchanged; what the completion gives is added to
// them (or takes their place) here, as the prompt's line does it.
std::string run_tab(const CompletionCase& c, Completion* completion, char* line, uint32_t* size,
                    char* block) {
    std::string before(line, *size);
    completion_begin(completion, line, *size, c.room, block);
    for (const std::string& name : c.names) {
        std::unique_ptr<char[]> name_block(new char[name.size() + 1]);
        memcpy(name_block.get(), name.data(), name.size());
        completion_take(completion, name_block.get(), (uint32_t)name.size());
    }
    EXPECT_EQ(std::string(line, *size), before); // the completion only reads the line
    uint32_t added = 99999;
    bool replace = true;
    const char* bytes = completion_addition(completion, &added, &replace);
    EXPECT_EQ(bytes, block);
    if (replace) *size = 0;
    EXPECT_LE(added, c.room - *size);
    memcpy(line + *size, bytes, added);
    *size += added;
    return std::string(line, *size);
}

TEST(Completion, Table) {
    for (const CompletionCase& c : completion_cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<char[]> line(new char[c.room ? c.room : 1]);
        std::unique_ptr<char[]> block(new char[c.room ? c.room : 1]);
        uint32_t size = (uint32_t)c.typed.size() < c.room ? (uint32_t)c.typed.size() : c.room;
        memcpy(line.get(), c.typed.data(), size);
        Completion completion;
        EXPECT_EQ(run_tab(c, &completion, line.get(), &size, block.get()), c.want);
        EXPECT_EQ(completion_several(&completion), c.several);
        // The second walk, as the second Tab makes it.
        std::vector<std::string> shown;
        for (const std::string& name : c.names)
            if (completion_is_candidate(&completion, name.data(), (uint32_t)name.size()))
                shown.push_back(name);
        EXPECT_EQ(shown, c.candidates);

        // A Tab right after, without a walk: the settled record against a
        // walk over the line the first Tab left.
        uint32_t added = 0;
        bool replace = false;
        completion_addition(&completion, &added, &replace);
        if (!completion_settle(&completion, size)) {
            EXPECT_TRUE(replace); // only a line replaced needs the walk
            continue;
        }
        uint32_t settled_added = 99999;
        completion_addition(&completion, &settled_added, &replace);
        EXPECT_EQ(settled_added, 0u); // a second Tab adds nothing
        EXPECT_FALSE(replace);
        Completion walked;
        std::unique_ptr<char[]> walked_block(new char[c.room ? c.room : 1]);
        uint32_t walked_size = size;
        EXPECT_EQ(run_tab(c, &walked, line.get(), &walked_size, walked_block.get()),
                  std::string(line.get(), size));
        EXPECT_EQ(completion_several(&completion), completion_several(&walked));
        for (const std::string& name : c.names)
            EXPECT_EQ(completion_is_candidate(&completion, name.data(), (uint32_t)name.size()),
                      completion_is_candidate(&walked, name.data(), (uint32_t)name.size()))
                << name;
    }
}

// A line that did not take the whole addition (the row's end came first)
// is no line a settled record knows: the next Tab walks again.
TEST(Completion, LineShortOfTheAdditionIsNotSettled) {
    char line[16] = "ab";
    char block[16];
    Completion completion;
    completion_begin(&completion, line, 2, sizeof line, block);
    completion_take(&completion, "abcdef", 6);
    uint32_t added = 0;
    bool replace = true;
    const char* bytes = completion_addition(&completion, &added, &replace);
    EXPECT_EQ(std::string(bytes, added), "cdef");
    EXPECT_FALSE(replace);
    memcpy(line + 2, bytes, 2); // two of the four bytes taken
    EXPECT_FALSE(completion_settle(&completion, 4));
}

// A Tab again after a Tab that completed: nothing more is added, and the
// line it left is a fixed point, however often it is pressed.
TEST(Completion, RepeatedTabsChangeNothing) {
    const std::vector<std::string> names = {"lib_open", "lib_open_image", "lib_open_layout"};
    const uint32_t room = 12;
    std::unique_ptr<char[]> line(new char[room]);
    std::unique_ptr<char[]> block(new char[room]);
    memcpy(line.get(), "lib_o", 5);
    uint32_t size = 5;
    for (int tab = 0; tab < 10000; tab++) {
        Completion completion;
        completion_begin(&completion, line.get(), size, room, block.get());
        for (const std::string& name : names)
            completion_take(&completion, name.data(), (uint32_t)name.size());
        uint32_t added = 0;
        bool replace = true;
        const char* bytes = completion_addition(&completion, &added, &replace);
        ASSERT_FALSE(replace);
        ASSERT_LE(added, room - size);
        memcpy(line.get() + size, bytes, added);
        size += added;
        ASSERT_EQ(added, tab == 0 ? 3u : 0u);
        ASSERT_TRUE(completion_several(&completion));
    }
    EXPECT_EQ(std::string(line.get(), size), "lib_open");
}

} // namespace
