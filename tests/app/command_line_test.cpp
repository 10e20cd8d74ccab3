// The path on the tool's command line, found by pure text steps. Each line
// is copied into a block of exactly its size, so that a read past its NUL
// is caught where the table runs natively under AddressSanitizer.
#include "app/command_line.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

struct PathCase {
    const char* line;
    const char* path; // what the tool takes as the path; "" for none
};
const PathCase path_cases[] = {
    // No argument: the file dialog.
    {"dllpeek.exe", ""},
    {"\"C:\\a b\\dllpeek.exe\"", ""},
    {"dllpeek.exe  \t ", ""},
    {"dllpeek.exe \"\"", ""},
    {"", ""},
    // Unquoted: the rest of the line, blanks inside, none behind.
    {"dllpeek.exe x.dll", "x.dll"},
    {"dllpeek.exe\tx.dll", "x.dll"},
    {"dllpeek.exe   C:\\x y\\a.dll \t ", "C:\\x y\\a.dll"},
    {"dllpeek.exe ..\\up\\a.dll", "..\\up\\a.dll"},
    // Quoted, as a drop on the icon gives a path with blanks: up to the
    // next quote; a second file dropped behind it is not looked at.
    {"\"C:\\a b\\dllpeek.exe\" \"C:\\x y\\a.dll\"", "C:\\x y\\a.dll"},
    {"dllpeek.exe \"a.dll\" \"b.dll\"", "a.dll"},
    {"dllpeek.exe \" a.dll \"", " a.dll "},
    {"dllpeek.exe \"a.dll", "a.dll"}, // no closing quote
    // The program's name: a quote toggles quoting, a blank outside ends it.
    {"C:\\\"a b\"\\dllpeek.exe x.dll", "x.dll"},
    {"\"C:\\a b\\dllpeek.exe\"x.dll y.dll", "y.dll"},
    {"\"C:\\a b\\dllpeek.exe x.dll", ""}, // a name whose quote never closes
};

TEST(CommandLine, PathArgument) {
    for (const PathCase& c : path_cases) {
        SCOPED_TRACE(c.line);
        std::vector<char> line(c.line, c.line + strlen(c.line) + 1);
        size_t len = 99;
        const char* path = program_path_argument(line.data(), &len);
        EXPECT_EQ(std::string(path, len), c.path);
        if (len) {
            // The path lies inside the line.
            EXPECT_GE(path, line.data());
            EXPECT_LE(path + len, line.data() + line.size() - 1);
        }
    }
    size_t len = 99;
    program_path_argument(nullptr, &len);
    EXPECT_EQ(len, 0u);
}

// The longest a command line holds, and a path of 32,000 bytes in it.
TEST(CommandLine, LongestLine) {
    std::string text = "\"C:\\dllpeek.exe\" " + std::string(32000, 'p') + "  ";
    std::vector<char> line(text.begin(), text.end());
    line.push_back('\0');
    size_t len = 0;
    const char* path = program_path_argument(line.data(), &len);
    EXPECT_EQ(len, 32000u);
    EXPECT_EQ(path, line.data() + 17);
}

} // namespace
