// The console module as a console build compiles it (CONSOLE_BUILD 1): it
// takes the console that the process has. That also lets these tests give the
// console a geometry of their own before con_open takes its snapshot: each
// test gives the console a fresh screen buffer of its size (make_console),
// sized with SetConsoleScreenBufferSize and SetConsoleWindowInfo, both of
// which work on a Wine 8 console (measured: 80 x 1000, 120 x 9001 and windows
// of 80 x 3 and 10 x 3 cells are all taken as asked).
#include "tests/console/console_support.h"

#include "runtime/strings/strings.h"

#include <string.h>

#include <algorithm>

static_assert(CONSOLE_BUILD == 1, "this test is built with the console build of the module");

namespace {

class AttachedTest : public ::testing::Test {
  protected:
    void TearDown() override { con_close(); }
};

TEST_F(AttachedTest, UsesTheConsoleItHasAndLeavesItOpen) {
    ASSERT_TRUE(make_console({80, 300, 80, 25}));
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    HWND window = GetConsoleWindow();
    SetConsoleCursorPosition(out, COORD{3, 4});
    EXPECT_EQ(con_open(), 15);
    EXPECT_EQ(con_state()->is_attached, 1);
    EXPECT_EQ(con_state()->output_handle, out);
    EXPECT_EQ(GetConsoleWindow(), window);  // no console of its own
    EXPECT_EQ(module_cursor(), Cell(3, 4)); // the console's cursor at open
    EXPECT_EQ(con_open(), 0);

    con_close();
    EXPECT_EQ(con_state()->is_open, 0);
    EXPECT_EQ(con_state()->is_attached, 1);
    EXPECT_EQ(GetConsoleWindow(), window); // not freed

    SetConsoleCursorPosition(out, COORD{7, 8});
    EXPECT_EQ(con_open(), 15);
    EXPECT_EQ(module_cursor(), Cell(7, 8)); // a fresh snapshot of the same console
}

// con_open gives back the console's colour, which is 0 for black text on
// black: con_is_open tells that console from none. An output that is no
// console has no screen buffer to snapshot, and the module stays closed.
TEST_F(AttachedTest, OpenIsToldApartFromColourZero) {
    ASSERT_TRUE(make_console({80, 300, 80, 25}));
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    ASSERT_TRUE(SetConsoleTextAttribute(out, 0));
    EXPECT_EQ(con_open(), 0);
    EXPECT_EQ(con_is_open(), 1);
    con_print("x");
    EXPECT_EQ(read_cells(0, 0, 1), "x");
    con_close();
    EXPECT_EQ(con_is_open(), 0);

    HANDLE file = CreateFileA("NUL", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    SetStdHandle(STD_OUTPUT_HANDLE, file);
    EXPECT_EQ(con_open(), 0);
    EXPECT_EQ(con_is_open(), 0);
    EXPECT_EQ(con_state()->output_handle, nullptr);
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    CloseHandle(file);
    con_open();
    EXPECT_EQ(con_is_open(), 1);
    EXPECT_EQ(con_state()->output_handle, out);
}

TEST_F(AttachedTest, ClearBlanksMoreThan64KCells) {
    const int width = 80, height = 1000; // 80,000 cells: more than 16 bits can count
    ASSERT_TRUE(make_console({width, height, 80, 25}));
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD done = 0;
    FillConsoleOutputCharacterA(out, 'x', width * height, COORD{0, 0}, &done);
    FillConsoleOutputAttribute(out, 0x07, width * height, COORD{0, 0}, &done);
    ASSERT_EQ(done, (DWORD)(width * height));
    ASSERT_NE(con_open(), 0);
    con_locate(5, 5);
    con_set_colour(14, 1);
    con_clear();

    EXPECT_EQ(screen_difference(read_cells(0, 0, width * height), std::string(width * height, ' '),
                                width),
              "");
    for (int y = 0; y < height; y += 100) {
        SCOPED_TRACE(y);
        std::vector<WORD> attributes = read_attributes(0, y, width * 100);
        EXPECT_EQ(attributes, std::vector<WORD>(width * 100, 14 + 16 * 1));
    }
    EXPECT_EQ(module_cursor(), Cell(0, 0));
    EXPECT_EQ(console_cursor(), Cell(0, 0));
}

// In a buffer of three rows, 250 bytes need more scrolls than the cursor
// row holds. The scrolls still happen, so that the text's end is in the
// buffer; the head of the text that would lie above row 0 is gone with the
// rows scrolled off, and nothing at all is written above row 0.
TEST_F(AttachedTest, TextNeedingMoreScrollsThanTheCursorRowWritesNothingAboveRow0) {
    struct Case {
        const char* name;
        SHORT width, window_width; // buffer and window, three rows each
        int x, y;
        int skipped; // leading bytes of the text that do not appear
        Cell end;
    };
    const Case cases[] = {
        {"from the top row", 80, 80, 0, 0, 80, {10, 2}},
        {"from mid-row", 80, 80, 50, 0, 30, {60, 2}},
        {"from the middle row", 80, 80, 0, 1, 80, {10, 2}},
        // Scrolls counted in rows of a window narrower than the buffer: 25
        // rows move, and the whole text would lie above row 0.
        {"window narrower than the buffer", 120, 10, 0, 2, 250, {0, 0}},
    };
    const int height = 3;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        con_close();
        ASSERT_TRUE(make_console({c.width, height, c.window_width, 3}));
        ASSERT_NE(con_open(), 0);
        ASSERT_NE(con_locate(c.x, c.y), 0);
        std::string text = pattern_text(250);
        con_print(text.c_str());

        // Every cell of the buffer: the text's tail from (0, 0), blanks
        // everywhere else.
        std::string want(c.width * height, ' ');
        want.replace(0, 250 - c.skipped, text.substr(c.skipped));
        EXPECT_EQ(screen_difference(read_cells(0, 0, c.width * height), want, c.width), "");
        EXPECT_EQ(module_cursor(), c.end);
        EXPECT_EQ(console_cursor(), c.end);
    }
}

// The whole buffer, characters and attributes, in one read.
std::vector<CHAR_INFO> whole_buffer(void) {
    CONSOLE_SCREEN_BUFFER_INFO info = screen_info();
    std::vector<CHAR_INFO> cells((size_t)info.dwSize.X * info.dwSize.Y);
    SMALL_RECT region = {0, 0, (SHORT)(info.dwSize.X - 1), (SHORT)(info.dwSize.Y - 1)};
    if (!ReadConsoleOutputW(screen_handle(), cells.data(), info.dwSize, COORD{0, 0}, &region))
        cells.clear();
    return cells;
}

// Where the cells of `before` (a buffer `width` columns wide) first differ
// from their places in `after`, which is `wider`; empty when each kept its place.
std::string kept_cells_difference(const std::vector<CHAR_INFO>& before, int width,
                                  const std::vector<CHAR_INFO>& after, int wider) {
    if (before.empty() || after.size() / wider != before.size() / width) return "not read back";
    for (size_t i = 0; i < before.size(); i++) {
        const CHAR_INFO &a = before[i], &b = after[i / width * wider + i % width];
        if (a.Char.UnicodeChar != b.Char.UnicodeChar || a.Attributes != b.Attributes)
            return "cell " + std::to_string(i % width) + ", " + std::to_string(i / width);
    }
    return "";
}

// con_widen on an 80 x 300 buffer with a window of 80 x 25, written to
// before by another program and by the module: asked for fewer columns than
// the buffer has, as many, more, and more than CON_WIDTH_MAX, each through
// the write-behind copy and on the direct path. Afterwards the buffer, the
// console's window and the module's geometry agree; every cell written
// before keeps its place; and the module uses the new width: text wraps at
// it, the line scrolled at the buffer's last row is as wide, line input stops
// at its end.
TEST_F(AttachedTest, WidenTakesTheBufferToTheColumnsAsked) {
    struct Case {
        const char* name;
        uint32_t columns;
        int width; // the buffer's afterwards
    };
    const Case cases[] = {
        {"narrower than now", 40, 80},
        {"as wide as now", 80, 80},
        {"one column wider", 81, 81},
        {"a prompt and a name of 250", 279, 279},
        {"at the cap", CON_WIDTH_MAX, CON_WIDTH_MAX},
        {"beyond the cap", 40000, CON_WIDTH_MAX},
    };
    const int height = 300, bottom = 24;
    char area[4096];
    str_work_area(area, sizeof area);
    for (const Case& c : cases) {
        for (bool direct : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (direct ? ", direct" : ", written behind"));
            con_close();
            ASSERT_TRUE(make_console({80, (SHORT)height, 80, (SHORT)(bottom + 1)}));
            con_test_direct_only(direct);
            ASSERT_NE(con_open(), 0);
            con_test_direct_only(0);
            ASSERT_EQ(con_writes_behind(), direct ? 0 : 1);
            put_text(0, 0, "written by another");
            con_locate(0, 2);
            con_set_colour(14, 1);
            con_print_line(pattern_text(250).c_str()); // wraps at column 80
            con_set_colour(15, 0);
            con_print("Enter the function to call: ");
            std::vector<CHAR_INFO> before = whole_buffer();
            COORD largest = GetLargestConsoleWindowSize(screen_handle());

            EXPECT_EQ(con_widen(c.columns), c.width);
            const CONSOLE_SCREEN_BUFFER_INFO& module = con_state()->screen;
            CONSOLE_SCREEN_BUFFER_INFO console = screen_info();
            int window = std::max(80, std::min<int>(largest.X, c.width));
            EXPECT_EQ(console.dwSize.X, c.width);
            EXPECT_EQ(console.dwSize.Y, height);
            EXPECT_EQ(console.srWindow.Left, 0);
            EXPECT_EQ(console.srWindow.Top, 0);
            EXPECT_EQ(console.srWindow.Right, window - 1);
            EXPECT_EQ(console.srWindow.Bottom, bottom);
            EXPECT_EQ(module.dwSize.X, c.width);
            EXPECT_EQ(module.dwSize.Y, height);
            EXPECT_EQ(memcmp(&module.srWindow, &console.srWindow, sizeof console.srWindow), 0);
            EXPECT_EQ(module.dwMaximumWindowSize.X, console.dwMaximumWindowSize.X);
            EXPECT_EQ(module.dwMaximumWindowSize.Y, console.dwMaximumWindowSize.Y);
            EXPECT_EQ(module_cursor(), Cell(28, 6));
            EXPECT_EQ(console_cursor(), Cell(28, 6));
            EXPECT_EQ(con_writes_behind(), direct ? 0 : 1);
            EXPECT_EQ(kept_cells_difference(before, 80, whole_buffer(), c.width), "");
            // Output on a row written before: its gained columns stay blank.
            con_locate(0, 0);
            con_print("W");
            EXPECT_EQ(read_cells(0, 0, c.width),
                      "Written by another" + std::string(c.width - 18, ' '));
            con_locate(28, 6);

            // Line input ends at the new right edge.
            feed(type_text(std::string(c.width, 'q')) + enter());
            char* start = work_cursor;
            EXPECT_EQ(strlen(con_read_line()), (size_t)(c.width - 28));
            work_cursor = start;
            EXPECT_EQ(read_cells(c.width - 1, 6, 1), "q");
            // 250 bytes in mid-window wrap at the new width; a scroll from
            // the buffer's last row moves rows as wide (the typed row among
            // them).
            con_locate(0, 10);
            std::string text = pattern_text(250);
            con_print(text.c_str());
            EXPECT_EQ(module_cursor(), Cell(250 % c.width, 10 + 250 / c.width));
            con_locate(0, bottom);
            for (int y = bottom; y < height; y++) con_new_line();
            EXPECT_EQ(read_cells(0, 9, 250), text);
            EXPECT_EQ(read_cells(0, 5, c.width),
                      "Enter the function to call: " + std::string(c.width - 28, 'q'));
        }
    }
}

// con_make_room on an 80 x 300 buffer with a window of 80 x 25 that a
// listing has brought down: asked for fewer rows than the buffer has, more,
// more than CON_ROOM_ROWS_MAX, and more than CON_ROOM_CELLS_MAX allow at a
// row to be widened, each through the copy and on the direct path. The
// buffer keeps its width, every cell, the window and the cursor; the module
// uses the new height: a new line on the old last row moves the window down
// instead of scrolling the buffer.
TEST_F(AttachedTest, MakeRoomMakesTheBufferTallerWithinTheCaps) {
    struct Case {
        const char* name;
        uint32_t rows, columns;
        int height; // the buffer's afterwards
    };
    const Case cases[] = {
        {"fewer rows than it has", 100, 80, 300},
        {"more rows", 1000, 80, 1000},
        {"columns narrower than the buffer", 1000, 10, 1000},
        {"past the row cap", 40000, 80, (int)CON_ROOM_ROWS_MAX},
        {"past the cells at the widest row", 40000, CON_WIDTH_MAX,
         (int)(CON_ROOM_CELLS_MAX / CON_WIDTH_MAX)},
        {"columns past the width cap", 40000, 5000, (int)(CON_ROOM_CELLS_MAX / CON_WIDTH_MAX)},
    };
    const int width = 80, height = 300, bottom = 24, lines = 280;
    for (const Case& c : cases) {
        for (bool direct : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (direct ? ", direct" : ", written behind"));
            con_close();
            ASSERT_TRUE(make_console({width, (SHORT)height, width, (SHORT)(bottom + 1)}));
            con_test_direct_only(direct);
            ASSERT_NE(con_open(), 0);
            con_test_direct_only(0);
            ASSERT_EQ(con_writes_behind(), direct ? 0 : 1);
            con_set_colour(14, 1);
            for (int i = 0; i < lines; i++) con_print_line(pattern_text(20 + i % 50).c_str());
            con_print("prompt: ");
            std::vector<CHAR_INFO> before = whole_buffer();
            SMALL_RECT window = screen_info().srWindow;
            ASSERT_EQ(window.Bottom, lines);

            EXPECT_EQ(con_make_room(c.rows, c.columns), c.height);
            CONSOLE_SCREEN_BUFFER_INFO console = screen_info();
            const CONSOLE_SCREEN_BUFFER_INFO& module = con_state()->screen;
            EXPECT_EQ(console.dwSize.X, width);
            EXPECT_EQ(console.dwSize.Y, c.height);
            EXPECT_EQ(module.dwSize.X, width);
            EXPECT_EQ(module.dwSize.Y, c.height);
            EXPECT_EQ(memcmp(&console.srWindow, &window, sizeof window), 0);
            EXPECT_EQ(memcmp(&module.srWindow, &window, sizeof window), 0);
            EXPECT_EQ(module_cursor(), Cell(8, lines));
            EXPECT_EQ(console_cursor(), Cell(8, lines));
            EXPECT_EQ(con_writes_behind(), direct ? 0 : 1);
            std::vector<CHAR_INFO> after = whole_buffer();
            after.resize(before.size());
            EXPECT_EQ(kept_cells_difference(before, width, after, width), "");

            // On to the old last row and one line more: a scroll only where
            // the buffer did not grow.
            for (int y = lines; y < height; y++) con_new_line();
            con_print("below");
            bool grew = c.height > height;
            int row = grew ? height : height - 1;
            EXPECT_EQ(module_cursor(), Cell(5, row));
            EXPECT_EQ(console_cursor(), Cell(5, row));
            EXPECT_EQ(read_cells(0, row, 6), "below ");
            EXPECT_EQ(screen_info().srWindow.Bottom, row);
            // Row 0 keeps the first line, or after the scroll the second.
            std::string first = grew ? pattern_text(20) + "  " : pattern_text(21) + " ";
            EXPECT_EQ(read_cells(0, 0, 22), first);
            // The buffer small again before the next case's replaces it:
            // Wine's console host now and then faulted (a page fault in
            // conhost.exe) soon after a buffer of thousands of rows had
            // been replaced and closed.
            con_close();
            SMALL_RECT top = {0, 0, width - 1, bottom};
            SetConsoleWindowInfo(GetStdHandle(STD_OUTPUT_HANDLE), TRUE, &top);
            SetConsoleScreenBufferSize(GetStdHandle(STD_OUTPUT_HANDLE), COORD{width, height});
        }
    }
}

// A listing in a window tall enough to hold it whole, then widened for its
// longest name: every row the listing wrote stays where it was, row 0 (the
// empty line) included, in windows from the usual 25 rows to the largest
// the console reports and far beyond it (Wine takes a window taller than
// that from SetConsoleWindowInfo). From 821 rows of 80 columns on, the cells
// behind the cursor no longer fit 16 bits; counted so, the room test took a
// name longer than the rest of its row on some rows for one that needs a
// scroll, and the listing lost its first rows. The names are of 9, 250, 80
// and 120 bytes in turn (nine rows a round), so that long names start on
// rows of every remainder, each line as con_print_line writes it: a name of
// exactly the row's width leaves an empty row behind it.
TEST_F(AttachedTest, WidenKeepsEveryRowOfAListingInATallWindow) {
    ASSERT_TRUE(make_console({80, 300, 80, 25}));
    const int largest = GetLargestConsoleWindowSize(GetStdHandle(STD_OUTPUT_HANDLE)).Y;
    const int lengths[] = {9, 250, 80, 120};
    for (int window : {25, largest, 1000, 4100, 8600}) {
        for (bool direct : {false, true}) {
            SCOPED_TRACE(std::to_string(window) +
                         (direct ? " rows, direct" : " rows, written behind"));
            const int width = 80, height = window + 10;
            con_close();
            ASSERT_TRUE(make_console({width, (SHORT)height, width, (SHORT)window}));
            con_test_direct_only(direct);
            ASSERT_NE(con_open(), 0);
            con_test_direct_only(0);
            ASSERT_EQ(con_writes_behind(), direct ? 0 : 1);

            // The listing, and the screen it must leave, up to the window's
            // last rows: the longest name needs four.
            std::vector<std::string> want(height, std::string());
            con_print_line("");
            int row = 1;
            for (int i = 0; row + 4 < window; i++) {
                // Numbered, so that a row out of place shows.
                std::string name = std::to_string(10000 + i) + pattern_text(lengths[i % 4] - 5);
                con_print_line(name.c_str());
                for (size_t at = 0; at < name.size(); at += width)
                    want[row++] = name.substr(at, width);
                if (name.size() % width == 0) row++;
            }
            ASSERT_EQ(module_cursor(), Cell(0, row));

            ASSERT_EQ(con_widen(28 + 250 + 1), 279);
            std::vector<CHAR_INFO> cells = whole_buffer();
            ASSERT_EQ(cells.size(), (size_t)279 * height);
            for (int y = 0; y < height; y++) {
                std::string got;
                for (int x = 0; x < 279; x++)
                    got += (char)cells[(size_t)y * 279 + x].Char.UnicodeChar;
                got.erase(got.find_last_not_of(' ') + 1);
                ASSERT_EQ(got, want[y]) << "row " << y;
            }
            EXPECT_EQ(module_cursor(), Cell(0, row));
            EXPECT_EQ(console_cursor(), Cell(0, row));
        }
    }
}

// `count` cells from (x, y) on, as the console holds them: UTF-16 units.
std::wstring read_wide_cells(int x, int y, int count) {
    con_flush();
    std::wstring cells(count, L'\0');
    DWORD got = 0;
    ReadConsoleOutputCharacterW(screen_handle(), &cells[0], count, COORD{(SHORT)x, (SHORT)y}, &got);
    cells.resize(got);
    return cells;
}

// con_print_utf8 on an 80-column console, through the copy and on the
// direct path, under the output code page 437 (a new console's) and 850:
// the cells hold the characters the text spells, cut to the cells asked and
// to 250, never between the halves of a character beyond U+FFFF, placed and
// scrolled as con_print places bytes.
TEST_F(AttachedTest, PrintUtf8WritesTheCharactersTheTextSpells) {
    struct Case {
        const char* name;
        std::string text;
        uint32_t cells;
        int y;             // the cursor's row before, from column 0; 24 is the window's bottom
        std::wstring want; // the cells from (0, want_y) on
        int want_y;
        Cell end;
    };
    const std::string e_acute = "\xC3\xA9", sun = "\xE6\x97\xA5", grin = "\xF0\x9F\x98\x80";
    std::string many_e, many_sun = "a";
    for (int i = 0; i < 300; i++) many_e += e_acute;
    for (int i = 0; i < 250; i++) many_sun += sun;
    const Case cases[] = {
        {"one, two, three and four bytes",
         "a" + e_acute + sun + grin + "|",
         250,
         0,
         L"a\u00E9\u65E5\U0001F600|",
         0,
         {6, 0}},
        {"no UTF-8",
         "a\xFF"
         "b\xC3"
         "c\x80",
         250,
         0,
         L"a\uFFFDb\uFFFDc\uFFFD",
         0,
         {6, 0}},
        {"control characters as cells", "\x1B[2J\r\n\t.", 250, 0, L"\x1B[2J\r\n\t.", 0, {8, 0}},
        {"cut to the cells asked", "abc" + sun + "def", 4, 0, L"abc\u65E5 ", 0, {4, 0}},
        {"a pair kept whole", "ab" + grin, 3, 0, L"ab  ", 0, {2, 0}},
        {"a pair at the cut", "ab" + grin, 4, 0, L"ab\U0001F600 ", 0, {4, 0}},
        {"cut to 250 cells", many_e, 1000, 0, std::wstring(250, L'\u00E9') + L" ", 0, {10, 3}},
        // 751 bytes: the text's look stops inside the last character.
        {"cut inside the bytes looked at",
         many_sun,
         1000,
         0,
         L"a" + std::wstring(249, L'\u65E5') + L" ",
         0,
         {10, 3}},
        {"run on below the window's bottom",
         many_e.substr(0, 2 * 100),
         250,
         24,
         std::wstring(100, L'\u00E9'),
         24,
         {20, 25}},
        {"scrolled at the buffer's last row",
         many_e.substr(0, 2 * 100),
         250,
         29,
         std::wstring(100, L'\u00E9'),
         28,
         {20, 29}},
        {"empty", "", 250, 0, L" ", 0, {0, 0}},
        {"no cells", "abc", 0, 0, L" ", 0, {0, 0}},
    };
    for (UINT code_page : {437u, 850u}) {
        for (bool direct : {false, true}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(std::string(c.name) + ", code page " + std::to_string(code_page) +
                             (direct ? ", direct" : ", written behind"));
                con_close();
                ASSERT_TRUE(make_console({80, 30, 80, 25}));
                ASSERT_TRUE(SetConsoleOutputCP(code_page));
                con_test_direct_only(direct);
                ASSERT_NE(con_open(), 0);
                con_test_direct_only(0);
                ASSERT_EQ(con_writes_behind(), direct ? 0 : 1);
                con_locate(0, (uint32_t)c.y);
                con_print_utf8(c.text.c_str(), c.cells);
                EXPECT_TRUE(read_wide_cells(0, c.want_y, (int)c.want.size()) == c.want);
                EXPECT_EQ(module_cursor(), c.end);
                EXPECT_EQ(console_cursor(), c.end);
            }
        }
    }
}

// A console that refuses the size (here a handle without write access to
// the buffer) changes nothing: neither the buffer nor the module's geometry.
TEST_F(AttachedTest, WidenRefusedChangesNothing) {
    ASSERT_TRUE(make_console({80, 300, 80, 25}));
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE), read_only = nullptr;
    ASSERT_TRUE(DuplicateHandle(GetCurrentProcess(), out, GetCurrentProcess(), &read_only,
                                GENERIC_READ, FALSE, 0));
    SetStdHandle(STD_OUTPUT_HANDLE, read_only);
    for (bool direct : {false, true}) {
        SCOPED_TRACE(direct ? "direct" : "written behind");
        con_close();
        con_test_direct_only(direct);
        ASSERT_NE(con_open(), 0);
        con_test_direct_only(0);
        CONSOLE_SCREEN_BUFFER_INFO module = con_state()->screen;
        EXPECT_EQ(con_widen(200), 0);
        EXPECT_EQ(memcmp(&module, &con_state()->screen, sizeof module), 0);
        EXPECT_EQ(screen_info().dwSize.X, 80);
    }
    con_close();
    SetStdHandle(STD_OUTPUT_HANDLE, out);
    CloseHandle(read_only);
}

} // namespace
