// The console module as a console build compiles it (CONSOLE_BUILD 1): it
// takes the console that the process has. That also lets these tests give the
// console a geometry of their own before con_open takes its snapshot: each
// test gives the console a fresh screen buffer of its size (make_console),
// sized with SetConsoleScreenBufferSize and SetConsoleWindowInfo, both of
// which work on a Wine 8 console (measured: 80 x 1000, 120 x 9001 and windows
// of 80 x 3 and 10 x 3 cells are all taken as asked).
#include "tests/console/console_support.h"

#include <string.h>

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

// With a window of three rows, 250 bytes need more scrolls than the cursor
// row holds. The scrolls still happen, so that the text's end is in the
// window; the head of the text that would lie above row 0 is gone with the
// rows scrolled off, and nothing at all is written above row 0.
TEST_F(AttachedTest, TextNeedingMoreScrollsThanTheCursorRowWritesNothingAboveRow0) {
    struct Case {
        const char* name;
        SHORT width, window_width; // buffer and window, three window rows
        int x, y;
        int scrolls;
        int skipped; // leading bytes of the text that do not appear
        Cell end;
    };
    const Case cases[] = {
        {"from the top row", 80, 80, 0, 0, 1, 80, {10, 2}},
        {"from mid-row", 80, 80, 50, 0, 1, 30, {60, 2}},
        {"from the middle row", 80, 80, 0, 1, 2, 80, {10, 2}},
        // Scrolls counted in rows of a window narrower than the buffer: 25
        // rows move, and the whole text would lie above row 0.
        {"window narrower than the buffer", 120, 10, 0, 2, 25, 250, {0, 0}},
    };
    const int height = 300, marker_row = 100;
    const std::string marker = "marker";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        con_close();
        ASSERT_TRUE(make_console({c.width, height, c.window_width, 3}));
        ASSERT_NE(con_open(), 0);
        put_text(0, marker_row, marker);
        ASSERT_NE(con_locate(c.x, c.y), 0);
        std::string text = pattern_text(250);
        con_print(text.c_str());

        // Every cell of the buffer: the text's tail from (0, 0), the moved
        // marker, blanks everywhere else.
        std::string want(c.width * height, ' ');
        want.replace(0, 250 - c.skipped, text.substr(c.skipped));
        want.replace((marker_row - c.scrolls) * c.width, marker.size(), marker);
        EXPECT_EQ(screen_difference(read_cells(0, 0, c.width * height), want, c.width), "");
        EXPECT_EQ(module_cursor(), c.end);
        EXPECT_EQ(console_cursor(), c.end);
    }
}

} // namespace
