// The console module as the tool builds it, against Wine's real console inside
// Xvfb: cells, attributes and the cursor are read back from the screen buffer,
// and keys are fed into the input buffer before an input operation runs, so
// that no test can wait for a key that never comes; a guard ends the process
// should an input operation wait or spin all the same.
//
// Geometry. Every test gets a console of its own from con_open (AllocConsole).
// Such a console takes its size from the prefix's HKCU\Console defaults, which
// the test command sets to a buffer of 80 x 300 cells and a window of 80 x 25.
// Measured under Wine 8: a console made by AllocConsole in a test process
// really is 80 x 300 with window rows 0 to 24 at the top and attribute 15.
// SetUp checks that geometry, so a prefix without the defaults fails here
// rather than testing something else. The maximum window's height depends on
// the X screen the prefix first met (62 rows under 1280x1024, 73 under
// 1600x1200), so it is taken from the console, not assumed.
//
// A test program is a console program, and started by `wine` from a shell,
// as CTest starts it, it sits on a hidden console, 32-bit and 64-bit alike:
// GetConsoleWindow gives null, yet AllocConsole fails with error 5. con_open
// lets go of that console and allocates one of its own, so every test here
// goes that way.
#include "tests/console/console_support.h"

#include "runtime/strings/strings.h"
#include "tests/support/runtime_fixture.h"

#include <stdlib.h>
#include <string.h>

namespace {

const int WIDTH = 80, HEIGHT = 300, BOTTOM = 24;
const WORD INITIAL_COLOUR = 15;
const DWORD TEST_TIME_LIMIT_MS = 20000;

class ConsoleTest : public RuntimeTest {
  protected:
    HangGuard guard{TEST_TIME_LIMIT_MS};
    int max_rows = 0; // of the maximum window, as the console reports it

    void SetUp() override {
        RuntimeTest::SetUp();
        ASSERT_NE(con_open(), 0);
        const CONSOLE_SCREEN_BUFFER_INFO& s = con_state()->screen;
        ASSERT_EQ(s.dwSize.X, WIDTH);
        ASSERT_EQ(s.dwSize.Y, HEIGHT);
        ASSERT_EQ(s.srWindow.Top, 0);
        ASSERT_EQ(s.srWindow.Right, WIDTH - 1);
        ASSERT_EQ(s.srWindow.Bottom, BOTTOM);
        ASSERT_EQ(s.dwMaximumWindowSize.X, 80);
        max_rows = screen_info().dwMaximumWindowSize.Y;
        ASSERT_EQ(s.dwMaximumWindowSize.Y, max_rows);
        ASSERT_GT(max_rows, BOTTOM + 1);
        ASSERT_EQ(con_state()->colour, INITIAL_COLOUR);
    }
    void TearDown() override {
        con_close();
        RuntimeTest::TearDown();
    }
};

const std::string BLANK_ROW(WIDTH, ' ');

// The row on which a marker put there by the test now stands, -1 if gone.
int row_of(const std::string& screen, const std::string& marker) {
    for (int y = 0; y < HEIGHT; y++)
        if (screen.compare(y * WIDTH, marker.size(), marker) == 0) return y;
    return -1;
}

// Markers on a row above the output and on a row below the window show how
// far the whole buffer moved.
const std::string MARK_HIGH = "marker on row 5", MARK_LOW = "marker on row 200";
void put_markers(void) {
    put_text(0, 5, MARK_HIGH);
    put_text(0, 200, MARK_LOW);
}
void expect_scrolled(const std::string& screen, int scrolls) {
    EXPECT_EQ(row_of(screen, MARK_HIGH), 5 - scrolls);
    EXPECT_EQ(row_of(screen, MARK_LOW), 200 - scrolls);
}

// The cursor to any cell of the buffer, below the rows con_locate reaches
// too, as output brings it there: new lines from the top.
void cursor_to(int x, int y) {
    con_locate(0, 0);
    for (int i = 0; i < y; i++) con_new_line();
    if (x) con_print(std::string(x, ' ').c_str());
}

// The window's top row, as the module keeps it and as the console has it;
// its height stays.
void expect_window_top(int top) {
    const SMALL_RECT& module = con_state()->screen.srWindow;
    SMALL_RECT shown = screen_info().srWindow;
    EXPECT_EQ(module.Top, top);
    EXPECT_EQ(module.Bottom, top + BOTTOM);
    EXPECT_EQ(shown.Top, top);
    EXPECT_EQ(shown.Bottom, top + BOTTOM);
    EXPECT_EQ(shown.Left, 0);
}

struct PrintCase {
    const char* name;
    int x, y, len;
    int scrolls;      // rows the buffer moves up first
    int end_x, end_y; // the cursor afterwards
    int top;          // the window's top row afterwards
};
const PrintCase print_cases[] = {
    {"79 bytes on the window's bottom row", 0, 24, 79, 0, 79, 24, 0},
    {"80 bytes on the window's bottom row run on below it", 0, 24, 80, 0, 0, 25, 1},
    {"20 bytes across the right edge below the window", 70, 24, 20, 0, 10, 25, 1},
    {"80 bytes in mid-window", 0, 10, 80, 0, 0, 11, 0},
    {"300 bytes cut to 250 on the window's bottom row", 0, 24, 300, 0, 10, 27, 3},
    {"79 bytes on the last row", 0, 299, 79, 0, 79, 299, 275},
    {"80 bytes on the last row", 0, 299, 80, 1, 0, 299, 275},
    {"20 bytes across the right edge of the last row", 70, 299, 20, 1, 10, 299, 275},
    {"300 bytes cut to 250 on the last row", 0, 299, 300, 3, 10, 299, 275},
    {"250 bytes two rows above the last", 0, 297, 250, 1, 10, 299, 275},
};

TEST_F(ConsoleTest, PrintRunsOnBelowTheWindowAndScrollsOnlyAtTheLastRow) {
    for (const PrintCase& c : print_cases) {
        SCOPED_TRACE(c.name);
        con_clear();
        cursor_to(c.x, c.y);
        put_markers();
        std::string text = pattern_text(c.len);
        con_print(text.c_str());

        std::string screen = read_cells(0, 0, WIDTH * HEIGHT);
        expect_scrolled(screen, c.scrolls);
        int written = c.len < 250 ? c.len : 250;
        size_t start = (size_t)((c.y - c.scrolls) * WIDTH + c.x);
        EXPECT_EQ(screen.substr(start, written), text.substr(0, written));
        if (start + written < screen.size()) {
            EXPECT_EQ(screen[start + written], ' '); // nothing behind the 250th byte
        }
        EXPECT_EQ(module_cursor(), Cell(c.end_x, c.end_y));
        EXPECT_EQ(console_cursor(), Cell(c.end_x, c.end_y));
        expect_window_top(c.top);
    }
}

TEST_F(ConsoleTest, NullOrEmptyTextPrintsNothingButStillEndsALine) {
    for (const char* text : {(const char*)nullptr, ""}) {
        SCOPED_TRACE(text ? "empty" : "null");
        con_locate(5, 7);
        SetConsoleCursorPosition(screen_handle(), COORD{40, 3}); // the console's cursor elsewhere
        con_reload();
        con_print(text);
        EXPECT_EQ(console_cursor(), Cell(40, 3)); // not even the cursor was set
        EXPECT_EQ(module_cursor(), Cell(5, 7));
        EXPECT_EQ(read_row(7), BLANK_ROW);
        con_print_line(text);
        EXPECT_EQ(module_cursor(), Cell(0, 8));
        EXPECT_EQ(console_cursor(), Cell(0, 8));
    }
}

TEST_F(ConsoleTest, ControlBytesAreWrittenAsCells) {
    const std::string text = "a\tb\nc\rd\x07\x08\x1b\x7f!";
    con_locate(0, 4);
    con_print(text.c_str());
    EXPECT_EQ(read_cells(0, 4, (int)text.size() + 1), text + " ");
    EXPECT_EQ(module_cursor(), Cell((int)text.size(), 4));
    EXPECT_EQ(console_cursor(), Cell((int)text.size(), 4));
}

TEST_F(ConsoleTest, NewLineScrollsOnlyFromTheLastRow) {
    struct Case {
        int y, end_y, scrolls, top;
    };
    const Case cases[] = {
        {24, 25, 0, 1},     // the window's bottom row: the window follows
        {10, 11, 0, 0},     // mid-window
        {30, 31, 0, 7},     // below the window: the window came along
        {298, 299, 0, 275}, // onto the last row
        {299, 299, 1, 275}, // the last row: the whole buffer moves
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.y);
        con_clear();
        cursor_to(17, c.y);
        put_markers();
        con_new_line();
        expect_scrolled(read_cells(0, 0, WIDTH * HEIGHT), c.scrolls);
        EXPECT_EQ(module_cursor(), Cell(0, c.end_y));
        EXPECT_EQ(console_cursor(), Cell(0, c.end_y));
        expect_window_top(c.top);
    }
}

// A listing keeps every line in the rows it went to while the buffer has
// rows below; past the buffer's last row it keeps the last ones. Wine
// refuses a scroll rectangle reaching one past the buffer; were it handed
// over, every line after the 300th would overwrite the last row.
TEST_F(ConsoleTest, ListingKeepsItsLinesAndPastTheBufferItsLastOnes) {
    struct Case {
        int lines, first; // the line on row 0 afterwards
        int cursor_row, top;
    };
    const Case cases[] = {{40, 0, 40, 16}, {299, 0, 299, 275}, {310, 11, 299, 275}};
    char line[32];
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        con_clear();
        for (int i = 0; i < c.lines; i++) {
            wsprintfA(line, "export %03d", i);
            con_print_line(line);
        }
        std::string screen = read_cells(0, 0, WIDTH * HEIGHT);
        for (int y = 0; y < c.cursor_row; y++) {
            wsprintfA(line, "export %03d", y + c.first);
            ASSERT_EQ(screen.substr((size_t)y * WIDTH, WIDTH),
                      std::string(line) + std::string(WIDTH - strlen(line), ' '))
                << "row " << y;
        }
        EXPECT_EQ(screen.substr((size_t)c.cursor_row * WIDTH, WIDTH), BLANK_ROW);
        EXPECT_EQ(module_cursor(), Cell(0, c.cursor_row));
        EXPECT_EQ(console_cursor(), Cell(0, c.cursor_row));
        expect_window_top(c.top);
    }
}

TEST_F(ConsoleTest, LocateKeepsToTheMaximumWindowSize) {
    struct Case {
        uint32_t x, y;
        bool set;
        Cell want;
    };
    const Case cases[] = {
        {79, (uint32_t)max_rows - 1, true, {79, max_rows - 1}}, // the maximum window's last cell
        {80, 0, false, {}},                                     // column equal to the maximum width
        {0, (uint32_t)max_rows, false, {}},                     // row equal to the maximum height
        {0xFFFFFFFF, 0, false, {}},                             // -1 as 16 bits is 65535
        {0x10005, 0x20003, true, {5, 3}},                       // only the low 16 bits count
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.x << ", " << c.y);
        ASSERT_NE(con_locate(2, 2), 0);
        int32_t result = con_locate(c.x, c.y);
        Cell want = c.set ? c.want : Cell(2, 2);
        EXPECT_EQ(result != 0, c.set);
        EXPECT_EQ(module_cursor(), want);
        EXPECT_EQ(console_cursor(), want);
        EXPECT_EQ(con_column(), (uint32_t)want.first);
    }
}

TEST_F(ConsoleTest, ColourAppliesToWrittenAndScrolledInCells) {
    EXPECT_EQ(con_set_colour(15, 1), 1);
    EXPECT_EQ(con_state()->colour, 31);
    const uint32_t refused[][2] = {{16, 0}, {0, 16}, {0xFFFFFFFF, 0}, {0, 0xFFFFFFFF}};
    for (const auto& r : refused) {
        EXPECT_EQ(con_set_colour(r[0], r[1]), 0);
        EXPECT_EQ(con_state()->colour, 31);
    }
    // Setting the colour alone changes nothing on the screen. (The cells of a
    // new Wine console hold attribute 7, though the console reports 15.)
    const std::vector<WORD> row_before = read_attributes(0, BOTTOM - 1, WIDTH);
    EXPECT_NE(row_before, std::vector<WORD>(WIDTH, 31));

    cursor_to(0, HEIGHT - 1);
    con_print(pattern_text(80).c_str()); // one scroll: the text on the last row but one
    EXPECT_EQ(read_attributes(0, HEIGHT - 2, WIDTH), std::vector<WORD>(WIDTH, 31));
    EXPECT_EQ(read_attributes(0, HEIGHT - 1, WIDTH), std::vector<WORD>(WIDTH, 31));
    EXPECT_EQ(read_attributes(0, BOTTOM - 2, WIDTH), row_before); // moved up unchanged
}

TEST_F(ConsoleTest, CursorSizeInTenthsOrHidden) {
    struct Case {
        uint32_t size;
        bool set;
        DWORD percent;
        BOOL visible;
    };
    const Case cases[] = {
        {0, true, 1, FALSE}, {1, true, 10, TRUE},       {10, true, 100, TRUE},
        {11, false, 0, 0},   {0xFFFFFFFF, false, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        ASSERT_NE(con_set_cursor_size(5), 0);
        EXPECT_EQ(con_set_cursor_size(c.size) != 0, c.set);
        DWORD percent = c.set ? c.percent : 50;
        BOOL visible = c.set ? c.visible : TRUE;
        CONSOLE_CURSOR_INFO info = {};
        GetConsoleCursorInfo(screen_handle(), &info);
        EXPECT_EQ(info.dwSize, percent);
        EXPECT_EQ(info.bVisible, visible);
        EXPECT_EQ(con_state()->cursor_info.dwSize, percent);
        EXPECT_EQ(con_state()->cursor_info.bVisible, visible);
    }
}

// The title is UTF-8 text, read back as its characters whatever the
// console's code page (437 in a new console), and cut to CON_TITLE_MAX
// units, never inside a character.
TEST_F(ConsoleTest, TitleIsSet) {
    struct Case {
        std::string title;
        std::wstring want;
    };
    const std::string sun = "\xE6\x97\xA5";
    std::string many_suns;
    for (uint32_t i = 0; i < CON_TITLE_MAX + 5; i++) many_suns += sun;
    const Case cases[] = {
        {"dllpeek console test", L"dllpeek console test"},
        {"fichier_\xC3\xA9t\xC3\xA9_" + sun + ".dll", L"fichier_\u00E9t\u00E9_\u65E5.dll"},
        {std::string(CON_TITLE_MAX + 10, 't'), std::wstring(CON_TITLE_MAX, L't')},
        // CON_TITLE_MAX bytes stop inside the 341st character of three.
        {"a" + many_suns, L"a" + std::wstring(CON_TITLE_MAX / 3 - 1, L'\u65E5')},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.title.substr(0, 40));
        EXPECT_NE(con_set_title(c.title.c_str()), 0);
        wchar_t title[2048] = {};
        GetConsoleTitleW(title, 2048);
        EXPECT_TRUE(title == c.want);
    }
    EXPECT_NE(con_set_title(nullptr), 0); // as the empty title
}

TEST_F(ConsoleTest, SecondOpenChangesNothing) {
    con_locate(3, 4);
    con_set_colour(2, 3);
    ConsoleState before;
    memcpy(&before, con_state(), sizeof before);
    HWND window = GetConsoleWindow();
    EXPECT_EQ(con_open(), 0);
    EXPECT_EQ(con_state()->is_open, 1);
    EXPECT_EQ(con_state()->input_handle, before.input_handle);
    EXPECT_EQ(con_state()->output_handle, before.output_handle);
    EXPECT_EQ(memcmp(&con_state()->screen, &before.screen, sizeof before.screen), 0);
    EXPECT_EQ(con_state()->colour, 2 + 16 * 3);
    EXPECT_EQ(GetConsoleWindow(), window);
}

TEST_F(ConsoleTest, CloseFreesTheConsoleAndOpenTakesAFreshOne) {
    con_locate(3, 4);
    con_set_colour(2, 3);
    HANDLE input = con_state()->input_handle;
    con_close();
    EXPECT_EQ(con_state()->is_open, 0);
    EXPECT_EQ(con_state()->output_handle, nullptr);
    EXPECT_EQ(con_state()->input_handle, input);
    EXPECT_EQ(con_state()->colour, 2 + 16 * 3);
    EXPECT_EQ(module_cursor(), Cell(3, 4));
    EXPECT_EQ(GetConsoleWindow(), nullptr);

    // A console the process got elsewhere makes AllocConsole fail (error 5):
    // con_open lets go of it and takes a fresh one of its own, which does not
    // have the title given to the other.
    ASSERT_TRUE(AllocConsole());
    ASSERT_TRUE(SetConsoleTitleA("got elsewhere"));
    EXPECT_EQ(con_open(), INITIAL_COLOUR);
    EXPECT_EQ(con_state()->is_open, 1);
    EXPECT_EQ(con_state()->colour, INITIAL_COLOUR);
    EXPECT_EQ(module_cursor(), Cell(0, 0));
    EXPECT_NE(GetConsoleWindow(), nullptr);
    char title[64] = {};
    GetConsoleTitleA(title, sizeof title);
    EXPECT_STRNE(title, "got elsewhere");
    con_print("fresh");
    EXPECT_EQ(read_cells(0, 0, 5), "fresh");
}

// Line input. Each case prints its prompt at the start of row 3 in colour 10
// and feeds every key, Enter included, before con_read_line runs.
struct LineCase {
    const char* name;
    Keys keys;
    std::string line;
};
const char LINE_PROMPT[] = "> ";
const int LINE_ROW = 3;
const WORD LINE_COLOUR = 10;

TEST_F(ConsoleTest, ReadLineEchoesAndEdits) {
    const Keys ignored = press('\t', 0x0F) + press(0x1B, 0x01) + press('\n', 0x1C) +
                         press(1, 0x1E) + press(2, 0x30) + press(4, 0x20) + press(26, 0x2C) +
                         press(0, 0x48) /* up */ + press(0, 0x3B) /* F1 */;
    const LineCase cases[] = {
        {"Enter at once", enter(), ""},
        {"a, b, Backspace, c", type_text("ab") + backspace() + type_text("c") + enter(), "ac"},
        {"Backspace erases the last cell", type_text("ab") + backspace() + enter(), "a"},
        {"Backspace first", backspace() + backspace() + type_text("x") + enter(), "x"},
        {"control, arrow and function keys", ignored + type_text("ok") + enter(), "ok"},
        {"records other than key presses",
         Keys{other_record(MOUSE_EVENT), other_record(FOCUS_EVENT),
              other_record(WINDOW_BUFFER_SIZE_EVENT), key_record('z', 0x2C, FALSE)} +
             type_text("k") + enter(),
         "k"},
        {"codes 127 to 255", type_text("\x7f\x80\xc8\xff") + enter(), "\x7f\x80\xc8\xff"},
        {"a key held down counts once",
         Keys{key_record('r', 0x13, TRUE, 5), key_record('r', 0x13, FALSE)} + enter(), "r"},
    };
    for (const LineCase& c : cases) {
        SCOPED_TRACE(c.name);
        con_clear();
        con_set_colour(LINE_COLOUR, 0);
        con_locate(0, LINE_ROW);
        con_print(LINE_PROMPT);
        feed(c.keys);
        char* start = work_cursor;
        char* line = con_read_line();
        EXPECT_EQ(line, start);
        EXPECT_EQ(std::string(line), c.line);
        EXPECT_EQ(work_cursor, start + c.line.size());
        EXPECT_EQ(*work_cursor, 0);
        EXPECT_EQ(records_waiting(), 1u); // only the release of Enter is left

        std::string shown = LINE_PROMPT + c.line;
        EXPECT_EQ(read_row(LINE_ROW), shown + std::string(WIDTH - shown.size(), ' '));
        EXPECT_EQ(read_attributes(0, LINE_ROW, (int)shown.size()),
                  std::vector<WORD>(shown.size(), LINE_COLOUR));
        EXPECT_EQ(module_cursor(), Cell((int)shown.size(), LINE_ROW));
        EXPECT_EQ(console_cursor(), Cell((int)shown.size(), LINE_ROW));
        FlushConsoleInputBuffer(con_state()->input_handle);
        work_cursor = start;
    }
}

TEST_F(ConsoleTest, ReadLineStopsAtTheRightEdgeUntilBackspace) {
    const std::string prompt = "Enter the function to call: "; // 28 bytes: 52 cells left
    std::string typed;
    for (int i = 0; i < 55; i++) typed += (char)('a' + i % 26);
    con_locate(0, LINE_ROW);
    con_print(prompt.c_str());
    feed(type_text(typed) + backspace() + type_text("ZY") + enter());
    std::string line = con_read_line();
    std::string want = typed.substr(0, 51) + "Z";
    EXPECT_EQ(line, want);
    EXPECT_EQ(read_row(LINE_ROW), prompt + want);
    // The module's cursor stands one past the last column. Wine, like Windows,
    // refuses that position (error 87), so the console's own cursor stays in
    // the last column, where the Backspace left it.
    EXPECT_EQ(module_cursor(), Cell(WIDTH, LINE_ROW));
    EXPECT_EQ(console_cursor(), Cell(WIDTH - 1, LINE_ROW));

    // Output behind a line that filled its row goes on at the next row's
    // start: the console writes nothing at column 80.
    con_print("Result: 7");
    EXPECT_EQ(read_cells(0, LINE_ROW + 1, 10), "Result: 7 ");
    EXPECT_EQ(module_cursor(), Cell(9, LINE_ROW + 1));
}

// A prompt widened for a name of 250 characters: the row before keeps its
// cells, the line takes the whole name and the cursor stands behind it, in
// the console too (a console of the tool's own; the console build's tests
// hold con_widen against more widths and the direct path).
TEST_F(ConsoleTest, WidenedRowTakesTheWholeName) {
    const std::string prompt = "Enter the function to call: ";
    const int wide = (int)prompt.size() + 250 + 1;
    con_locate(0, LINE_ROW - 1);
    con_print(pattern_text(WIDTH).c_str());
    con_print(prompt.c_str());
    ASSERT_EQ(con_widen((uint32_t)wide), wide);
    EXPECT_EQ(screen_info().dwSize.X, wide);
    std::string name = pattern_text(250);
    feed(type_text(name) + enter());
    EXPECT_EQ(con_read_line(), name);
    EXPECT_EQ(read_cells(0, LINE_ROW - 1, WIDTH + 1), pattern_text(WIDTH) + " ");
    EXPECT_EQ(read_row(LINE_ROW), prompt + name + " ");
    EXPECT_EQ(module_cursor(), Cell(wide - 1, LINE_ROW));
    EXPECT_EQ(console_cursor(), Cell(wide - 1, LINE_ROW));
}

TEST_F(ConsoleTest, InputKeepsToTheEndOfTheWorkArea) {
    char block[16];
    memset(block, 0x5A, sizeof block);
    str_work_area(block, 8); // room for 7 bytes of a line and its NUL
    con_locate(0, LINE_ROW);
    feed(type_text("abcdefghij") + enter());
    char* line = con_read_line();
    EXPECT_EQ(line, block);
    EXPECT_STREQ(line, "abcdefg");
    EXPECT_EQ(work_cursor, block + 7);
    EXPECT_EQ(read_row(LINE_ROW), "abcdefg" + std::string(WIDTH - 7, ' ')); // no echo either
    EXPECT_EQ(module_cursor(), Cell(7, LINE_ROW));
    EXPECT_EQ(std::string(block + 8, 8), std::string(8, 0x5A));

    // A key polled with room for one byte only keeps its character.
    FlushConsoleInputBuffer(con_state()->input_handle);
    str_work_area(block + 6, 2);
    feed(press('q', 0x10));
    EXPECT_STREQ(con_poll_key(), "q");
    EXPECT_EQ(work_cursor, block + 7);
    EXPECT_EQ(std::string(block + 8, 8), std::string(8, 0x5A));
}

// A line whose caller handles keys of its own: bytes it adds go in and show
// as typed ones do, control bytes as cells, up to the row's end or the
// room, whichever comes first; its erasing stops at the line's start, and
// its keys are those con_read_line takes, a Tab handed back untouched.
TEST_F(ConsoleTest, CallersLineKeepsToTheRowAndTheRoom) {
    const std::string prompt = "Enter the function to call: "; // 52 cells left on the row
    struct TypeCase {
        const char* name;
        uint32_t room;
        std::string bytes;
        uint32_t added;
    };
    const std::string long_text = pattern_text(60);
    const TypeCase cases[] = {
        {"control bytes and bytes above 127", 64, "a\t\x01\x7f\xe9", 5},
        {"cut at the row's end", 64, long_text, 52},
        {"cut at the room", 5, long_text, 5},
        {"nothing", 64, "", 0},
    };
    for (const TypeCase& c : cases) {
        SCOPED_TRACE(c.name);
        con_clear();
        con_locate(0, LINE_ROW);
        con_print(prompt.c_str());
        char block[72];
        memset(block, 0x5A, sizeof block);
        ConLine line = {block, 0, c.room};
        EXPECT_EQ(con_line_type(&line, c.bytes.data(), (uint32_t)c.bytes.size()), c.added);
        EXPECT_EQ(line.size, c.added);
        EXPECT_EQ(std::string(block, c.added), c.bytes.substr(0, c.added));
        EXPECT_EQ(block[c.added], 0x5A);
        EXPECT_EQ(read_cells(0, LINE_ROW, WIDTH),
                  (prompt + c.bytes.substr(0, c.added) + std::string(WIDTH, ' ')).substr(0, WIDTH));
        EXPECT_EQ(module_cursor(), Cell((int)(prompt.size() + c.added), LINE_ROW));
        // A full row or room takes nothing more.
        bool full = c.added == WIDTH - prompt.size() || c.added == c.room;
        EXPECT_EQ(con_line_type(&line, "z", 1), full ? 0u : 1u);
        // More erased than typed: the prompt stays whole.
        con_line_erase(&line, line.size + 3);
        EXPECT_EQ(line.size, 0u);
        EXPECT_EQ(read_row(LINE_ROW), prompt + std::string(WIDTH - prompt.size(), ' '));
        EXPECT_EQ(module_cursor(), Cell((int)prompt.size(), LINE_ROW));
        EXPECT_EQ(console_cursor(), Cell((int)prompt.size(), LINE_ROW));
    }

    // The line echoed again below, as after a listing printed under it: its
    // bytes show again, unchanged; where the row has fewer cells left, the
    // line keeps what shows.
    con_clear();
    con_locate(0, LINE_ROW);
    char block[8];
    ConLine line = {block, 0, sizeof block};
    con_line_type(&line, "abcde", 5);
    con_locate(WIDTH - 3, LINE_ROW + 1);
    con_line_echo(&line);
    EXPECT_EQ(line.size, 3u);
    EXPECT_EQ(std::string(block, 5), "abcde");
    EXPECT_EQ(read_cells(WIDTH - 3, LINE_ROW + 1, 3), "abc");
    con_locate(0, LINE_ROW + 2);
    con_line_echo(&line);
    EXPECT_EQ(line.size, 3u);
    EXPECT_EQ(read_cells(0, LINE_ROW + 2, 4), "abc ");
    EXPECT_EQ(module_cursor(), Cell(3, LINE_ROW + 2));

    // Keys one at a time: a Tab comes back and changes nothing.
    feed(type_text("x") + press('\t', 0x0F) + backspace() + backspace() + type_text("y") + enter());
    const uint32_t want[] = {'x', 0, CON_KEY_TAB,  0, CON_KEY_BACKSPACE, 0, CON_KEY_BACKSPACE, 0,
                             'y', 0, CON_KEY_ENTER};
    for (uint32_t key : want) EXPECT_EQ(con_line_key(&line), key);
    EXPECT_EQ(std::string(block, line.size), "aby");
    EXPECT_EQ(read_cells(0, LINE_ROW + 2, 4), "aby ");
}

TEST_F(ConsoleTest, ReadLineReturnsWhenReadsFail) {
    con_close(); // the input handle now names no console
    char* start = work_cursor;
    char* line = con_read_line();
    EXPECT_EQ(line, start);
    EXPECT_STREQ(line, "");
    EXPECT_EQ(work_cursor, start);
}

struct PollCase {
    const char* name;
    Keys waiting;
    std::string result;
    DWORD left; // records still waiting afterwards
};

TEST_F(ConsoleTest, PollKeyTakesAtMostOneRecord) {
    const INPUT_RECORD next = key_record('s', 0x1F, TRUE); // must stay in the buffer
    const PollCase cases[] = {
        {"empty buffer", {}, "", 0},
        {"key release", {key_record('a', 0x1E, FALSE), next}, "", 1},
        {"mouse record", {other_record(MOUSE_EVENT), next}, "", 1},
        {"letter", {key_record('q', 0x10, TRUE), next}, "q\x10", 1},
        {"arrow key", {key_record(0, 0x48, TRUE), next}, "\xff\x48", 1},
        {"scan code above 255", {key_record('w', 0xE011, TRUE)}, "w\x11", 0},
        // Scan-code byte 0: the character alone, the cursor on its NUL.
        {"scan-code byte 0", {key_record('z', 0x0100, TRUE)}, "z", 0},
    };
    for (const PollCase& c : cases) {
        SCOPED_TRACE(c.name);
        FlushConsoleInputBuffer(con_state()->input_handle);
        feed(c.waiting);
        char* start = work_cursor;
        char* result = con_poll_key(); // would wait for ever on an empty buffer if it read
        EXPECT_EQ(result, start);
        EXPECT_EQ(std::string(result), c.result);
        EXPECT_EQ(work_cursor, start + c.result.size());
        EXPECT_EQ(*work_cursor, 0);
        EXPECT_EQ(records_waiting(), c.left);
        work_cursor = start;
    }
}

// A fresh process, so that the module has never been opened: its snapshot is
// all zero, with a buffer width of 0.
TEST(ConsoleBeforeOpen, OutputDoesNothingAndInputReturns) {
    EXPECT_EXIT(
        {
            HangGuard guard(TEST_TIME_LIMIT_MS);
            char area[8];
            str_work_area(area, sizeof area);
            con_print("text before any console");
            con_print_line("a line");
            con_new_line();
            con_put_cells("ab", 2);
            con_scroll_up();
            con_clear();
            bool refused = con_locate(0, 0) == 0 && con_widen(200) == 0;
            bool stayed = module_cursor() == Cell(0, 0);
            char* line = con_read_line();
            bool empty_line = line == area && !*line;
            char* key = con_poll_key();
            bool no_key = key == area && !*key;
            _exit(refused && stayed && empty_line && no_key ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
