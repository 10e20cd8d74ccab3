// The file requester's text steps on plain buffers: the filter list, the
// split of the default file and the walk over a multi-selection result.
#include "runtime/requester/req_text.h"

#include "runtime/requester/requester.h"

#include <gtest/gtest.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

struct FilterCase {
    const char* pattern;
    std::string list; // the whole list, closing NULs included
};
const FilterCase filter_cases[] = {
    {"DLL Files|*.dll", std::string("DLL Files\0*.dll\0\0", 17)},
    {"Text|*.txt;*.log|All|*.*", std::string("Text\0*.txt;*.log\0All\0*.*\0\0", 26)},
    {nullptr, std::string("\0\0", 2)},
    {"", std::string("\0\0", 2)},
    {"||", std::string("\0\0\0\0", 4)},
    {"no bar", std::string("no bar\0\0", 8)},
};

TEST(RequesterText, FilterList) {
    for (const FilterCase& c : filter_cases) {
        SCOPED_TRACE(c.pattern ? c.pattern : "(null)");
        std::string list(c.list.size() + 4, 'x');
        ASSERT_TRUE(req_filter_list(&list[0], c.list.size(), c.pattern));
        EXPECT_EQ(list.substr(0, c.list.size()), c.list);
        EXPECT_EQ(list.substr(c.list.size()), "xxxx"); // nothing behind the list
        // One byte short of the second NUL: refused, nothing written.
        std::string short_list(c.list.size() + 4, 'x');
        EXPECT_FALSE(req_filter_list(&short_list[0], c.list.size() - 1, c.pattern));
        EXPECT_EQ(short_list, std::string(c.list.size() + 4, 'x'));
    }
}

struct SplitCase {
    const char* path;
    const char* dir;
    const char* name;
};
const SplitCase split_cases[] = {
    {"*.dll", "", "*.dll"},
    {"\\x.dll", "", "\\x.dll"}, // a backslash in the first place is no split point
    {"\\", "", "\\"},
    {"C:\\tools\\", "C:\\tools", ""},
    {"C:\\x.dll", "C:", "x.dll"},
    {"C:\\a\\b\\c.txt", "C:\\a\\b", "c.txt"},
    {"a\\\\b", "a\\", "b"},
    {"\\\\server\\share\\f", "\\\\server\\share", "f"},
    {"", "", ""},
};

TEST(RequesterText, DefaultFileSplit) {
    for (const SplitCase& c : split_cases) {
        SCOPED_TRACE(c.path);
        std::string path = c.path;
        path.push_back('\0');
        char name[32];
        memset(name, 'x', sizeof name);
        const char* dir = req_split_default(&path[0], name, sizeof name);
        ASSERT_NE(dir, nullptr);
        EXPECT_STREQ(dir, c.dir);
        EXPECT_STREQ(name, c.name);
    }
}

TEST(RequesterText, DefaultNameMustFitTheBuffer) {
    struct Case {
        std::string dir; // prefix before the name part, with its backslash
        size_t name_len;
        bool fits;
    };
    const Case cases[] = {
        {"", REQ_NAME_SIZE - 1, true},
        {"", REQ_NAME_SIZE, false},
        {"C:\\d\\", REQ_NAME_SIZE - 1, true},
        {"C:\\d\\", REQ_NAME_SIZE, false},
        {"C:\\d\\", REQ_NAME_SIZE + 5000, false},
        {std::string(20000, 'd') + "\\", 10, true}, // the directory has no limit here
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.dir.size()) + " + " + std::to_string(c.name_len));
        std::string path = c.dir + std::string(c.name_len, 'n');
        std::string original = path;
        std::vector<char> name(REQ_NAME_SIZE + 16, 'x');
        const char* dir = req_split_default(&path[0], name.data(), REQ_NAME_SIZE);
        if (c.fits) {
            ASSERT_NE(dir, nullptr);
            EXPECT_EQ(strlen(name.data()), c.name_len);
        } else {
            EXPECT_EQ(dir, nullptr);
            EXPECT_EQ(path, original);
        }
        // Whatever the outcome, nothing lies written behind the buffer.
        EXPECT_EQ(std::string(name.begin() + REQ_NAME_SIZE, name.end()), std::string(16, 'x'));
    }
}

// Every path a multi-selection result gives, in order, as req_file and
// req_next_file build them; "!" stands for a directory that does not fit.
std::vector<std::string> walk_selection(const std::string& names, size_t dir_size = REQ_DIR_SIZE) {
    std::vector<std::string> paths;
    std::vector<char> dir(dir_size + 8, 'x');
    size_t offset = req_selection_start(names.data(), names.size(), dir.data(), dir_size);
    if (offset == REQ_NO_ROOM) {
        paths.push_back("!");
        return paths;
    }
    if (offset == 0) {
        paths.push_back(std::string(names.data(), strnlen(names.data(), names.size())));
        return paths;
    }
    EXPECT_EQ(std::string(dir.begin() + dir_size, dir.end()), std::string(8, 'x'));
    size_t len = 0;
    for (size_t next; (next = req_selection_name(names.data(), names.size(), offset, &len));
         offset = next)
        paths.push_back(std::string(dir.data()) + std::string(names.data() + offset, len));
    return paths;
}

std::string bytes(const char* text, size_t size) {
    return std::string(text, size);
}

struct SelectionCase {
    const char* what;
    std::string names;
    std::vector<std::string> paths;
};

TEST(RequesterText, MultiSelectionWalk) {
    const std::string dir254(254, 'd'), dir255(255, 'd');
    const SelectionCase cases[] = {
        {"one path", bytes("C:\\d\\a.txt\0\0\0", 13), {"C:\\d\\a.txt"}},
        {"three names", bytes("C:\\d\0a\0bb\0c\0\0", 13), {"C:\\d\\a", "C:\\d\\bb", "C:\\d\\c"}},
        {"drive root", bytes("C:\\\0a\0b\0\0", 9), {"C:\\a", "C:\\b"}},
        {"directory of 254 gets its backslash", dir254 + bytes("\0a\0\0", 4), {dir254 + "\\a"}},
        {"directory of 255 has no room", dir255 + bytes("\0a\0\0", 4), {"!"}},
        {"255 with its own backslash fits",
         std::string(254, 'd') + bytes("\\\0a\0\0", 5),
         {dir254 + "\\a"}},
        // Layouts no dialog should write: every read stays in the buffer.
        {"no closing NUL after the last name", bytes("D\0a\0b\0", 6), {"D\\a", "D\\b"}},
        {"last name without its NUL", bytes("D\0a\0bc", 6), {"D\\a"}},
        {"first name without its NUL", bytes("D\0abc", 5), {"D"}},
        {"path without NUL", bytes("C:\\abc", 6), {"C:\\abc"}},
        {"empty buffer", bytes("\0\0", 2), {""}},
    };
    for (const SelectionCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(walk_selection(c.names), c.paths);
    }
}

TEST(RequesterText, SelectionNameOutsideTheBuffer) {
    const std::string names = bytes("D\0a\0\0", 5);
    size_t len = 99;
    EXPECT_EQ(req_selection_name(names.data(), names.size(), 0, &len), 0u);
    EXPECT_EQ(req_selection_name(names.data(), names.size(), 5, &len), 0u);
    EXPECT_EQ(req_selection_name(names.data(), names.size(), 50, &len), 0u);
    EXPECT_EQ(len, 99u); // untouched when there is no name
    EXPECT_EQ(req_selection_name(names.data(), names.size(), 2, &len), 4u);
    EXPECT_EQ(len, 1u);
}

} // namespace
