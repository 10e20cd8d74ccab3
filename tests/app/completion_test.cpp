// The completion of the typed text over a walk of names. The line and the
// block for a name that holds the text are each exactly `room` bytes, so
// that a write past either is caught where the table runs natively under
// AddressSanitizer; the names are blocks of their own size, without a NUL.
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
std::string run_tab(const CompletionCase& c, Completion* completion, char* line, char* part) {
    completion_begin(completion, line, (uint32_t)c.typed.size(), c.room, part);
    for (const std::string& name : c.names) {
        std::unique_ptr<char[]> block(new char[name.size() + 1]);
        memcpy(block.get(), name.data(), name.size());
        completion_take(completion, block.get(), (uint32_t)name.size());
    }
    uint32_t size = 99999;
    const char* text = completion_line(completion, &size);
    EXPECT_LE(size, c.room);
    return std::string(text, size);
}

TEST(Completion, Table) {
    for (const CompletionCase& c : completion_cases) {
        SCOPED_TRACE(c.what);
        std::unique_ptr<char[]> line(new char[c.room ? c.room : 1]);
        std::unique_ptr<char[]> part(new char[c.room ? c.room : 1]);
        uint32_t copied = (uint32_t)c.typed.size() < c.room ? (uint32_t)c.typed.size() : c.room;
        memcpy(line.get(), c.typed.data(), copied);
        Completion completion;
        EXPECT_EQ(run_tab(c, &completion, line.get(), part.get()), c.want);
        EXPECT_EQ(completion_several(&completion), c.several);
        // The second walk, as the second Tab makes it.
        std::vector<std::string> shown;
        for (const std::string& name : c.names)
            if (completion_is_candidate(&completion, name.data(), (uint32_t)name.size()))
                shown.push_back(name);
        EXPECT_EQ(shown, c.candidates);

        // A Tab right after, without a walk: the settled record against a
        // walk over the line the first Tab left.
        uint32_t size = 0;
        const char* text = completion_line(&completion, &size);
        if (text != line.get()) memcpy(line.get(), text, size);
        if (!completion_settle(&completion)) {
            EXPECT_EQ(text, part.get()); // only a line replaced needs the walk
            continue;
        }
        CompletionCase again = c;
        again.typed.assign(line.get(), size);
        Completion walked;
        std::unique_ptr<char[]> walked_part(new char[c.room ? c.room : 1]);
        EXPECT_EQ(run_tab(again, &walked, line.get(), walked_part.get()), again.typed);
        uint32_t settled_size = 0;
        EXPECT_EQ(completion_line(&completion, &settled_size), line.get());
        EXPECT_EQ(settled_size, size);
        EXPECT_EQ(completion_several(&completion), completion_several(&walked));
        for (const std::string& name : c.names)
            EXPECT_EQ(completion_is_candidate(&completion, name.data(), (uint32_t)name.size()),
                      completion_is_candidate(&walked, name.data(), (uint32_t)name.size()))
                << name;
    }
}

// A Tab again after a Tab that completed: nothing more is added, and the
// line it left is a fixed point, however often it is pressed.
TEST(Completion, RepeatedTabsChangeNothing) {
    const std::vector<std::string> names = {"lib_open", "lib_open_image", "lib_open_layout"};
    const uint32_t room = 12;
    std::unique_ptr<char[]> line(new char[room]);
    std::unique_ptr<char[]> part(new char[room]);
    memcpy(line.get(), "lib_o", 5);
    uint32_t size = 5;
    for (int tab = 0; tab < 10000; tab++) {
        Completion completion;
        completion_begin(&completion, line.get(), size, room, part.get());
        for (const std::string& name : names)
            completion_take(&completion, name.data(), (uint32_t)name.size());
        const char* text = completion_line(&completion, &size);
        ASSERT_EQ(text, line.get());
        ASSERT_TRUE(completion_several(&completion));
    }
    EXPECT_EQ(std::string(line.get(), size), "lib_open");
}

} // namespace
