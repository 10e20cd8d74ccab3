// Numbered files on real files in a temporary folder: the four modes and their
// sharing, the current file, values, blocks, lines and the end of the work area.
#include "runtime/file/file.h"

#include "runtime/objects/objects.h"
#include "runtime/runtime.h"
#include "runtime/strings/strings.h"
#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

class FileTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        area_ = work_cursor; // the runtime starts with the cursor on the area's first byte
    }
    void TearDown() override {
        str_work_area(area_, WORK_AREA_SIZE); // a test may have lent the area a block of its own
        RuntimeTest::TearDown();
    }

    // Removed after TearDown, once every file of the test is closed.
    TempFolder folder_;

    // Writes `bytes` as the whole content of the file `name`; gives its path.
    std::string put(const std::string& name, const std::string& bytes) const {
        std::string p = folder_.path(name);
        HANDLE h = CreateFileA(p.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_NE(h, INVALID_HANDLE_VALUE) << p;
        DWORD written = 0;
        if (!bytes.empty()) WriteFile(h, bytes.data(), (DWORD)bytes.size(), &written, nullptr);
        EXPECT_EQ(written, bytes.size());
        CloseHandle(h);
        return p;
    }

    // Reads the file's content with no file of the module involved.
    static std::string content(const std::string& p) {
        HANDLE h = CreateFileA(p.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return "<missing>";
        std::string bytes;
        char chunk[4096];
        DWORD got;
        while (ReadFile(h, chunk, sizeof chunk, &got, nullptr) && got) bytes.append(chunk, got);
        CloseHandle(h);
        return bytes;
    }

    static bool exists(const std::string& p) {
        return GetFileAttributesA(p.c_str()) != INVALID_FILE_ATTRIBUTES;
    }

    // True when nobody else holds the file open: an exclusive open succeeds.
    static bool unheld(const std::string& p) {
        HANDLE h = CreateFileA(p.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        CloseHandle(h);
        return true;
    }

    // One line read at the cursor, copied out; the cursor is then set back.
    // Checks that the result is a temporary string in the usual sense.
    static std::string line() {
        char* start = work_cursor;
        char* text = file_read_line();
        EXPECT_EQ(text, start);
        EXPECT_EQ(work_cursor, text + strlen(text)); // the cursor on the result's NUL
        std::string copy = text;
        work_cursor = start;
        return copy;
    }

    static HANDLE slot(intptr_t number) {
        HANDLE* word = table_find(table_files(), number);
        return word ? *word : nullptr;
    }

    char* area_ = nullptr;
};

struct LineCase {
    const char* name;
    std::string bytes;
    std::vector<std::string> lines;
};

const LineCase line_cases[] = {
    {"CR LF", std::string("a\r\nb"), {"a", "b"}},
    {"lone CR", std::string("a\rb"), {"a", "b"}},
    {"LF", std::string("a\nb"), {"a", "b"}},
    {"NUL", std::string("a\0b", 3), {"a", "b"}},
    {"LF CR is two ends", std::string("a\n\rb"), {"a", "", "b"}},
    {"lone CR before CR LF", std::string("a\r\r\nb"), {"a", "", "b"}},
    {"last byte CR", std::string("abc\r"), {"abc"}},
    {"last line without end", std::string("abc"), {"abc"}},
    {"empty lines only", std::string("\r\n\n\r"), {"", "", ""}},
    {"high bytes kept", std::string("\xff\x80 x\t\n"), {"\xff\x80 x\t"}},
};

TEST_F(FileTest, LineEnds) {
    int i = 0;
    for (const LineCase& c : line_cases) {
        SCOPED_TRACE(c.name);
        std::string p = put("lines" + std::to_string(i++), c.bytes);
        ASSERT_NE(file_open_read(1, p.c_str()), 0);
        for (const std::string& want : c.lines) EXPECT_EQ(line(), want);
        // Every byte is consumed, no line was invented, and past the end
        // the lines are empty.
        EXPECT_EQ(file_at_end(1), -1);
        EXPECT_EQ(file_position(), (int32_t)c.bytes.size());
        EXPECT_EQ(line(), "");
        EXPECT_EQ(line(), "");
        file_close(1);
    }
}

TEST_F(FileTest, LineIsBuiltAtTheCursorBehindEarlierText) {
    std::string p = put("f", "tail\nnext");
    ASSERT_NE(file_open_read(1, p.c_str()), 0);
    char* start = work_cursor;
    str_append("head ");
    file_read_line();
    EXPECT_STREQ(start, "head tail");
    EXPECT_EQ(work_cursor, start + 9);
}

// The text that fills the work area, built from successive reads: a piece that
// left the cursor on the area's last byte is continued by the next read.
TEST_F(FileTest, LongLineComesInPiecesWithNoByteLost) {
    std::string long_line;
    for (int i = 0; i < 100000; i++) long_line += (char)('a' + i % 26);
    std::string p = put("long", long_line + "\r\nnext\n");
    ASSERT_NE(file_open_read(1, p.c_str()), 0);

    std::string whole;
    std::vector<size_t> pieces;
    for (;;) {
        ASSERT_EQ(work_cursor, area_);
        const char* piece = file_read_line();
        size_t n = strlen(piece);
        whole.append(piece, n);
        pieces.push_back(n);
        bool continued = str_room() == 1;
        work_cursor = area_;
        if (!continued) break;
        ASSERT_LT(pieces.size(), 4u);
    }
    EXPECT_EQ(pieces, (std::vector<size_t>{WORK_AREA_SIZE - 1, 100000 - (WORK_AREA_SIZE - 1)}));
    EXPECT_EQ(whole, long_line);
    EXPECT_EQ(line(), "next");
    EXPECT_EQ(file_at_end(1), -1);
}

struct Piece {
    std::string text;
    bool continued; // the piece filled the area; the line goes on
};

struct CutCase {
    const char* name;
    std::string bytes;
    size_t room;
    std::vector<Piece> pieces;
};

// The cut right before a line end leaves the line end for the next read, which
// gives the line's empty rest and consumes the end, so no line is lost or added.
const CutCase cut_cases[] = {
    {"cut right before CR LF", "abcde\r\nb", 6, {{"abcde", true}, {"", false}, {"b", false}}},
    {"cut right before lone CR", "abc\rd", 4, {{"abc", true}, {"", false}, {"d", false}}},
    {"cut right before LF CR",
     "abc\n\rd",
     4,
     {{"abc", true}, {"", false}, {"", false}, {"d", false}}},
    {"cut right before the end", "abc", 4, {{"abc", true}, {"", false}}},
    {"cut twice", "abcdefgh\nb", 4, {{"abc", true}, {"def", true}, {"gh", false}, {"b", false}}},
    {"line one shorter than the room", "ab\r\nc", 4, {{"ab", false}, {"c", false}}},
    {"cut between two bytes", "abcdef\r\n", 4, {{"abc", true}, {"def", true}, {"", false}}},
};

TEST_F(FileTest, LineCutAtTheEndOfTheWorkArea) {
    int i = 0;
    for (const CutCase& c : cut_cases) {
        SCOPED_TRACE(c.name);
        std::string p = put("cut" + std::to_string(i++), c.bytes);
        ASSERT_NE(file_open_read(1, p.c_str()), 0);
        GuardedWorkArea area(c.room);
        for (const Piece& want : c.pieces) {
            area.reset();
            EXPECT_EQ(file_read_line(), area.start());
            EXPECT_EQ(std::string(area.start()), want.text);
            EXPECT_EQ(str_room() == 1, want.continued);
        }
        EXPECT_EQ(file_at_end(1), -1);
        EXPECT_EQ(area.damage(), "");
        file_close(1);
    }
}

TEST_F(FileTest, NoRoomForTextReadsNothing) {
    std::string p = put("f", "ab\n");
    ASSERT_NE(file_open_read(1, p.c_str()), 0);
    {
        GuardedWorkArea area(1);
        EXPECT_EQ(file_read_line(), area.start());
        EXPECT_EQ(*area.start(), 0);
        EXPECT_EQ(area.damage(), "");
        EXPECT_EQ(file_position(), 0);
    }
    EXPECT_EQ(line(), "ab");
}

struct ValueCase {
    const char* name;
    std::string bytes;
    int32_t (*read)(void);
    int32_t want;
    int32_t consumed;
};

const ValueCase value_cases[] = {
    {"i32 of two bytes left", std::string("\x34\x01"), file_read_i32, 308, 2},
    {"i16 of one byte left", std::string("\xff"), file_read_i16, 255, 1},
    {"i8 sign-extended", std::string("\xff"), file_read_i8, -1, 1},
    {"i8 positive", std::string("\x7f\x01"), file_read_i8, 127, 1},
    {"i16 sign-extended", std::string("\xff\xff"), file_read_i16, -1, 2},
    {"i16 lowest", std::string("\x00\x80", 2), file_read_i16, -32768, 2},
    {"i16 reads two bytes only", std::string("\x01\x02\x03"), file_read_i16, 0x0201, 2},
    {"i32 little-endian", std::string("\x01\x02\x03\x84\x05"), file_read_i32, (int32_t)0x84030201,
     4},
    {"i32 of three bytes left", std::string("\xff\xff\xff"), file_read_i32, 0xffffff, 3},
    {"i32 at the end", std::string(""), file_read_i32, 0, 0},
    {"i8 at the end", std::string(""), file_read_i8, 0, 0},
};

TEST_F(FileTest, ValuesAndShortReadsAtTheEnd) {
    int i = 0;
    for (const ValueCase& c : value_cases) {
        SCOPED_TRACE(c.name);
        std::string p = put("value" + std::to_string(i++), c.bytes);
        ASSERT_NE(file_open_read(1, p.c_str()), 0);
        EXPECT_EQ(c.read(), c.want);
        EXPECT_EQ(file_position(), c.consumed);
        file_close(1);
    }
}

uint32_t bits_of(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof bits);
    return bits;
}

TEST_F(FileTest, FloatsKeepTheirBits) {
    struct FloatCase {
        std::string bytes;
        uint32_t bits;
    };
    const FloatCase cases[] = {
        {std::string("\x00\x00\xc0\x3f", 4), 0x3fc00000}, // 1.5
        {std::string("\x00\x00\x80\xc0", 4), 0xc0800000}, // -4.0
        {std::string("\x00\x00\x80", 3), 0x00800000},     // three bytes left
        {std::string("\x01\x00\x00\x00", 4), 0x00000001}, // smallest denormal
        {std::string("\x00\x00\x80\x7f", 4), 0x7f800000}, // infinity
        {std::string(""), 0},
    };
    int i = 0;
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(i);
        std::string p = put("float" + std::to_string(i++), c.bytes);
        ASSERT_NE(file_open_read(1, p.c_str()), 0);
        EXPECT_EQ(bits_of(file_read_f32()), c.bits);
        file_close(1);
    }
}

TEST_F(FileTest, EndTestPutsTheByteBack) {
    std::string p = put("f", "\x9c\x01");
    ASSERT_NE(file_open_read(1, p.c_str()), 0);
    EXPECT_EQ(file_at_end(1), 0);
    EXPECT_EQ(file_position(), 0);
    EXPECT_EQ(file_read_i8(), -100);
    EXPECT_EQ(file_at_end(1), 0);
    EXPECT_EQ(file_read_i8(), 1);
    EXPECT_EQ(file_at_end(1), -1);
    EXPECT_EQ(file_position(), 2);
}

TEST_F(FileTest, EndTestActsOnTheNumberNotTheCurrentFile) {
    std::string empty = put("empty", "");
    std::string full = put("full", "x");
    std::string written = put("written", "abc");
    ASSERT_NE(file_open_read(1, empty.c_str()), 0);
    ASSERT_NE(file_create(3, written.c_str()), 0); // write access only
    ASSERT_NE(file_open_read(2, full.c_str()), 0);
    EXPECT_EQ(file_at_end(1), -1);
    EXPECT_EQ(file_at_end(3), -1); // cannot be read
    EXPECT_EQ(file_at_end(4), 0);  // no file under the number
    EXPECT_EQ(file_at_end(NUMBER_ANY), 0);
    EXPECT_EQ(file_at_end(2), 0);
    EXPECT_EQ(file_read_i8(), 'x');
}

TEST_F(FileTest, EmptyFile) {
    std::string p = put("empty", "");
    ASSERT_NE(file_open_read(1, p.c_str()), 0);
    EXPECT_EQ(file_at_end(1), -1);
    EXPECT_EQ(file_length(), 0);
    EXPECT_EQ(line(), "");
    EXPECT_EQ(file_read_i32(), 0);
    char buffer[4] = {'q', 'q', 'q', 'q'};
    EXPECT_EQ(file_read_block(buffer, sizeof buffer), 0u);
    EXPECT_EQ(std::string(buffer, 4), "qqqq");
    EXPECT_EQ(file_position(), 0);
}

TEST_F(FileTest, SeekPositionLengthAndBlocks) {
    std::string p = put("f", "0123456789");
    ASSERT_NE(file_open_read(1, p.c_str()), 0);
    EXPECT_EQ(file_length(), 10);
    char buffer[16];
    memset(buffer, '-', sizeof buffer);
    EXPECT_EQ(file_read_block(buffer, 4), 4u);
    EXPECT_EQ(std::string(buffer, 5), "0123-");
    EXPECT_EQ(file_read_block(buffer, 0), 0u);
    EXPECT_EQ(file_position(), 4);
    EXPECT_EQ(file_read_block(buffer, sizeof buffer), 6u); // only what is left
    EXPECT_EQ(std::string(buffer, 6), "456789");
    EXPECT_EQ(file_read_block(buffer, sizeof buffer), 0u);

    file_seek(7);
    EXPECT_EQ(file_position(), 7);
    EXPECT_EQ(file_read_i8(), '7');
    file_seek(-1); // before the start: the system refuses, the position stays
    EXPECT_EQ(file_position(), 8);
    file_seek(0);
    EXPECT_EQ(file_read_i16(), '0' | '1' << 8);
    file_seek(25); // past the end is a position, with nothing to read there
    EXPECT_EQ(file_position(), 25);
    EXPECT_EQ(file_read_i32(), 0);
    EXPECT_EQ(file_at_end(1), -1);
    EXPECT_EQ(file_length(), 10);
}

struct ModeCase {
    int32_t mode;
    bool existing; // the file is there before the open
    bool opens;
    const char* after; // the content once closed again, "<missing>" for none
};

const ModeCase mode_cases[] = {
    {1, true, true, "keep"},   {1, false, false, "<missing>"},
    {2, true, true, "keep"},   {2, false, true, ""},
    {3, true, true, ""},       {3, false, true, ""},
    {4, true, true, "keep"},   {4, false, false, "<missing>"},
    {0, true, false, "keep"},  {5, false, false, "<missing>"},
    {-1, true, false, "keep"},
};

TEST_F(FileTest, OpenModesOnDisk) {
    std::string witness = put("witness", "w");
    int i = 0;
    for (const ModeCase& c : mode_cases) {
        SCOPED_TRACE("mode " + std::to_string(c.mode) + (c.existing ? " existing" : " missing"));
        std::string p = folder_.path("mode" + std::to_string(i++));
        if (c.existing) put("mode" + std::to_string(i - 1), "keep");
        intptr_t old = file_open_read(9, witness.c_str());
        ASSERT_NE(old, 0);

        intptr_t got = file_open_mode(1, p.c_str(), c.mode);
        if (c.opens) {
            EXPECT_NE(got, 0);
            EXPECT_EQ(got, (intptr_t)slot(1));
            EXPECT_EQ((intptr_t)current_file, got);
        } else {
            EXPECT_EQ(got, 0);
            EXPECT_EQ(slot(1), nullptr);
            bool valid_mode = c.mode >= 1 && c.mode <= 4;
            // A failed open leaves no current file; a mode that is none
            // of the four changes nothing at all.
            EXPECT_EQ((intptr_t)current_file, valid_mode ? 0 : old);
        }
        file_close(1);
        EXPECT_EQ(content(p), c.after);
    }
}

TEST_F(FileTest, ReopeningANumber) {
    std::string a = put("a", "A");
    std::string b = put("b", "B");
    std::string missing = folder_.path("missing");

    intptr_t first = file_open_read(1, a.c_str());
    ASSERT_NE(first, 0);
    // A failed open keeps the older file under the number, current no more.
    EXPECT_EQ(file_open_read(1, missing.c_str()), 0);
    EXPECT_EQ(current_file, nullptr);
    EXPECT_EQ((intptr_t)slot(1), first);
    EXPECT_FALSE(unheld(a));
    EXPECT_EQ((intptr_t)file_select(1), first);
    EXPECT_EQ(file_read_i8(), 'A');

    // A successful one closes the older file and the number names the new one.
    intptr_t second = file_open_read(1, b.c_str());
    ASSERT_NE(second, 0);
    EXPECT_NE(second, first);
    EXPECT_EQ((intptr_t)slot(1), second);
    EXPECT_EQ((intptr_t)current_file, second);
    EXPECT_TRUE(unheld(a));
    EXPECT_EQ(file_read_i8(), 'B');
    EXPECT_FALSE(exists(missing));
}

TEST_F(FileTest, NumbersWithoutASlotLeaveNothingOpen) {
    std::string a = put("a", "A");
    for (intptr_t number : {(intptr_t)-2, INTPTR_MAX, INTPTR_MAX - 5}) {
        SCOPED_TRACE(number);
        EXPECT_EQ(file_open_read(number, a.c_str()), 0);
        EXPECT_EQ(current_file, nullptr);
        EXPECT_TRUE(unheld(a)); // the handle just opened was closed again
    }
    EXPECT_EQ(table_files()->bound, 10);
}

TEST_F(FileTest, DynamicNumbersAndGrowth) {
    std::string a = put("a", "A");
    std::string b = put("b", "B");
    intptr_t one = file_open_read(NUMBER_ANY, a.c_str());
    intptr_t two = file_open_read(NUMBER_ANY, b.c_str());
    ASSERT_NE(one, 0);
    ASSERT_NE(two, 0);
    // The result is the dynamic object's handle, under which the file is found.
    EXPECT_EQ(table_find(table_files(), one), (HANDLE*)one);
    EXPECT_EQ(*(HANDLE*)two, current_file);
    EXPECT_EQ(file_select(one), *(HANDLE*)one);
    EXPECT_EQ(file_read_i8(), 'A');
    file_close(one);
    EXPECT_EQ(current_file, nullptr);
    EXPECT_TRUE(unheld(a));
    EXPECT_EQ(file_select(two), *(HANDLE*)two);
    EXPECT_EQ(file_read_i8(), 'B');

    intptr_t high = file_open_read(15, a.c_str());
    ASSERT_NE(high, 0);
    EXPECT_EQ(table_files()->bound, 25);
    EXPECT_EQ((intptr_t)slot(15), high);
}

// The same file opened twice under one number: the older handle is still open
// during the second open, so each mode's sharing decides.
TEST_F(FileTest, SharingOfEveryPairOfModes) {
    const bool opens[4][4] = {
        // second:  1      2      3      4        first:
        {true, false, false, false},  // 1
        {false, false, false, false}, // 2
        {false, false, false, false}, // 3
        {false, false, false, false}, // 4
    };
    for (int32_t first = 1; first <= 4; first++)
        for (int32_t second = 1; second <= 4; second++) {
            SCOPED_TRACE("mode " + std::to_string(second) + " over " + std::to_string(first));
            std::string p = put("shared", "S");
            intptr_t older = file_open_mode(1, p.c_str(), first);
            ASSERT_NE(older, 0);
            intptr_t newer = file_open_mode(1, p.c_str(), second);
            if (opens[first - 1][second - 1]) {
                EXPECT_NE(newer, 0);
                EXPECT_NE(newer, older);
                EXPECT_EQ((intptr_t)slot(1), newer);
                EXPECT_EQ((intptr_t)current_file, newer);
            } else {
                EXPECT_EQ(newer, 0);
                EXPECT_EQ((intptr_t)slot(1), older);
                EXPECT_EQ(current_file, nullptr);
            }
            file_close(1);
            EXPECT_TRUE(unheld(p)); // no handle of either open is left behind
        }
}

TEST_F(FileTest, SelectingNumbers) {
    EXPECT_EQ(file_select(1), nullptr);
    EXPECT_EQ(file_select(NUMBER_ANY), nullptr);
    std::string a = put("a", "A");
    std::string b = put("b", "B");
    ASSERT_NE(file_open_read(1, a.c_str()), 0);
    ASSERT_NE(file_open_read(2, b.c_str()), 0);
    HANDLE b_handle = current_file;
    EXPECT_EQ(file_select(3), b_handle);
    EXPECT_EQ(file_select(NUMBER_ANY), b_handle);
    EXPECT_EQ(file_select(1), slot(1));
    EXPECT_EQ(file_read_i8(), 'A');
    EXPECT_EQ(file_select(2), b_handle);
    EXPECT_EQ(file_read_i8(), 'B');
}

TEST_F(FileTest, EveryOperationAfterTheCurrentFileWasClosed) {
    std::string a = put("a", "abcdefgh\n");
    std::string b = put("b", "BBBBBBBB\n");
    ASSERT_NE(file_open_read(1, a.c_str()), 0);
    file_close(1);
    // The system may give the closed handle's value to the next file opened;
    // nothing may read that file through the old current file.
    HANDLE other = CreateFileA(b.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(other, INVALID_HANDLE_VALUE);

    EXPECT_EQ(current_file, nullptr);
    EXPECT_EQ(file_position(), -1);
    EXPECT_EQ(file_length(), -1);
    file_seek(3);
    EXPECT_EQ(file_read_i8(), 0);
    EXPECT_EQ(file_read_i16(), 0);
    EXPECT_EQ(file_read_i32(), 0);
    EXPECT_EQ(bits_of(file_read_f32()), 0u);
    char buffer[4] = {'q', 'q', 'q', 'q'};
    EXPECT_EQ(file_read_block(buffer, sizeof buffer), 0u);
    EXPECT_EQ(std::string(buffer, 4), "qqqq");
    EXPECT_EQ(line(), "");
    EXPECT_EQ(file_at_end(1), 0);
    EXPECT_EQ(file_select(1), nullptr);

    // The other file was not touched: its position is still at its start.
    EXPECT_EQ(SetFilePointer(other, 0, nullptr, FILE_CURRENT), 0u);
    CloseHandle(other);
}

FILETIME modified(const std::string& p) {
    WIN32_FILE_ATTRIBUTE_DATA data = {};
    GetFileAttributesExA(p.c_str(), GetFileExInfoStandard, &data);
    return data.ftLastWriteTime;
}

bool same_time(FILETIME x, FILETIME y) {
    return x.dwLowDateTime == y.dwLowDateTime && x.dwHighDateTime == y.dwHighDateTime;
}

size_t entries(const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return 0;
    size_t n = 0;
    do n++;
    while (FindNextFileA(search, &found));
    FindClose(search);
    return n;
}

// The dialogue's test whether a file can be opened, and reading through a
// handle with write access, leave every file as it was.
TEST_F(FileTest, OpeningAndReadingChangeNothingOnDisk) {
    const std::string bytes("ab\r\ncd\0\x01\x02\x03\x04\x05\x06\x07\x08", 16);
    std::string p = put("f", bytes);
    // An old time, so that any write would show whatever the clock's grain.
    HANDLE h = CreateFileA(p.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    FILETIME old_time = {0x12345600, 0x01c00000};
    ASSERT_TRUE(SetFileTime(h, nullptr, nullptr, &old_time));
    CloseHandle(h);
    ASSERT_TRUE(same_time(modified(p), old_time));

    std::string missing = folder_.path("missing.dll");
    size_t before = entries(folder_.dir);
    EXPECT_NE(file_open_read(1, p.c_str()), 0);
    file_close(1);
    EXPECT_EQ(file_open_read(1, missing.c_str()), 0);
    file_close(1);
    EXPECT_FALSE(exists(missing));
    EXPECT_EQ(entries(folder_.dir), before);

    for (int32_t mode : {FILE_MODE_READ, FILE_MODE_UPDATE, FILE_MODE_EXCLUSIVE}) {
        SCOPED_TRACE(mode);
        ASSERT_NE(file_open_mode(1, p.c_str(), mode), 0);
        EXPECT_EQ(line(), "ab");
        EXPECT_EQ(line(), "cd");
        EXPECT_EQ(file_at_end(1), 0);
        EXPECT_EQ(file_read_i8(), 1);
        EXPECT_EQ(file_read_i16(), 0x0302);
        EXPECT_EQ(file_read_i32(), 0x07060504);
        file_seek(0);
        char buffer[32];
        EXPECT_EQ(file_read_block(buffer, sizeof buffer), 16u);
        EXPECT_EQ(file_read_i32(), 0);
        EXPECT_EQ(bits_of(file_read_f32()), 0u);
        EXPECT_EQ(line(), "");
        file_close(1);
    }
    EXPECT_EQ(content(p), bytes);
    EXPECT_TRUE(same_time(modified(p), old_time));
    EXPECT_EQ(entries(folder_.dir), before);
}

} // namespace
