// The reason row's text steps: the inserts a system text holds, the words
// it ends with, the file's name in a path. Each text is copied into a block
// of exactly its size, so that a read past its end is caught where the
// table runs natively under AddressSanitizer.
#include "app/reason_text.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

struct InsertCase {
    const char* text;
    ReasonInserts want;
};
const InsertCase insert_cases[] = {
    {"", REASON_INSERTS_NONE},
    {"DLL initialization failed.\r\n", REASON_INSERTS_NONE},
    {"Bad EXE format for %1.\r\n", REASON_INSERTS_FILE},
    {"%1", REASON_INSERTS_FILE},               // the insert ends the text
    {"%1!s! cannot run", REASON_INSERTS_FILE}, // a format behind the number
    {"%1 and %1 again", REASON_INSERTS_FILE},  // the file's insert twice
    {"Message 0x%1 not found in file %2", REASON_INSERTS_OTHER},
    {"%2 alone", REASON_INSERTS_OTHER},
    {"%10 is the tenth", REASON_INSERTS_OTHER}, // %1 and a digit is another
    {"%9", REASON_INSERTS_OTHER},
    {"100%% sure", REASON_INSERTS_NONE},       // a percent sign
    {"%%1 is no insert", REASON_INSERTS_NONE}, // the % of %%, then a 1
    {"%%%1", REASON_INSERTS_FILE},             // a percent sign, then the insert
    {"ends in %", REASON_INSERTS_NONE},        // a % with nothing behind it
    {"%0 and %n and %. are line ends", REASON_INSERTS_NONE},
};

TEST(ReasonText, Inserts) {
    for (const InsertCase& c : insert_cases) {
        SCOPED_TRACE(c.text);
        size_t size = strlen(c.text);
        std::vector<char> block(c.text, c.text + size); // no NUL behind it
        EXPECT_EQ(reason_text_inserts(block.data(), size), c.want);
    }
    // The bytes given are all that is read: an insert behind them is not seen.
    EXPECT_EQ(reason_text_inserts("abc %2", 4), REASON_INSERTS_NONE);
    EXPECT_EQ(reason_text_inserts("%1", 1), REASON_INSERTS_NONE);
    EXPECT_EQ(reason_text_inserts("%12", 2), REASON_INSERTS_FILE);
}

struct WordsCase {
    const char* text;
    const char* words;
};
const WordsCase words_cases[] = {
    {"", ""},
    {"DLL initialization failed.\r\n", "DLL initialization failed"},
    {"No access to memory location. \r\n", "No access to memory location"},
    {"Ends without a break", "Ends without a break"},
    {"...\r\n \r\n", ""},
    {"v1.2 is needed.", "v1.2 is needed"}, // a full stop inside stays
    {"\r\nLeading break kept", "\r\nLeading break kept"},
};

TEST(ReasonText, Words) {
    for (const WordsCase& c : words_cases) {
        SCOPED_TRACE(c.text);
        size_t size = strlen(c.text);
        std::vector<char> block(c.text, c.text + size);
        EXPECT_EQ(std::string(block.data(), reason_text_words(block.data(), size)), c.words);
    }
}

struct NameCase {
    const char* path;
    const char* name;
};
const NameCase name_cases[] = {
    {"C:\\dlls\\lib_image_cut.dll", "lib_image_cut.dll"},
    {"Z:/tmp/x/a.dll", "a.dll"},
    {"C:\\mixed/seps\\b.dll", "b.dll"},
    {"bare.dll", "bare.dll"},
    {"C:\\folder\\", ""},
    {"", ""},
};

TEST(ReasonText, FileName) {
    for (const NameCase& c : name_cases) {
        SCOPED_TRACE(c.path);
        std::vector<char> block(c.path, c.path + strlen(c.path) + 1);
        const char* name = reason_file_name(block.data());
        EXPECT_STREQ(name, c.name);
        EXPECT_GE(name, block.data());
        EXPECT_LE(name, block.data() + block.size() - 1);
    }
    // A path variable whose block could not be had is null: no name.
    EXPECT_STREQ(reason_file_name(nullptr), "");
}

// Control bytes of a module's name become the mark; everything else, bytes
// of UTF-8 and DEL among them, stays. Only the bytes given are touched.
struct MarkCase {
    std::string name;
    std::string want;
};
const MarkCase mark_cases[] = {
    {"", ""},
    {"plain.dll", "plain.dll"},
    {"a\x1b[2J\r\nb.dll", "a?[2J??b.dll"},
    {std::string("\x01\x1f \x7f\xc3\xa9", 6), "?? \x7f\xc3\xa9"},
    {std::string("x\0y", 3), "x?y"}, // a NUL inside the bytes given, too
};

TEST(ReasonText, MarkControls) {
    for (const MarkCase& c : mark_cases) {
        SCOPED_TRACE(c.want);
        std::vector<char> block(c.name.begin(), c.name.end());
        reason_mark_controls(block.data(), block.size());
        EXPECT_EQ(std::string(block.begin(), block.end()), c.want);
    }
    char text[] = "a\rb\rc";
    reason_mark_controls(text, 2);
    EXPECT_STREQ(text, "a?b\rc");
}

} // namespace
