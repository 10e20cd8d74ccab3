// The write-behind layer against the direct path: the same scripted
// scenario runs twice, each time on a fresh console of the same geometry,
// once with every operation going straight to the console and once through
// the copy; afterwards the whole buffer (characters and attributes), the
// console's cursor and window and the module's cursor must be the same.
//
// Built with the console build of the module (it takes the console the
// process has), so that the console can be sized before con_open.
//
// Time: the direct path makes about five console calls per line and scrolls
// the whole buffer for each line on the window's bottom row; 20,000 lines
// take it about 15 s on 80 x 300 and about 70 s on 120 x 9001. The largest
// listing therefore runs on 80 x 300 only, and 3,000 lines on every geometry.
#include "tests/console/console_support.h"

#include "runtime/strings/strings.h"

#include <string.h>

static_assert(CONSOLE_BUILD == 1, "this test is built with the console build of the module");

namespace {

struct Geometry {
    SHORT width, height, window_width, window_height;
};
const Geometry geometries[] = {
    {80, 300, 80, 25}, {120, 9001, 120, 30}, {120, 300, 80, 25},
    {80, 25, 80, 25},  {40, 3, 40, 3},       {40, 2, 40, 2},
};

std::string geometry_name(const Geometry& g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + "/" +
           std::to_string(g.window_width) + "x" + std::to_string(g.window_height);
}

// A fresh console of the process with the geometry, window at the top left.
// The window shrinks first: a buffer may not be smaller than its window.
bool make_console(const Geometry& g) {
    FreeConsole();
    if (!alloc_console()) return false;
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    SMALL_RECT tiny = {0, 0, 0, 0};
    SMALL_RECT window = {0, 0, (SHORT)(g.window_width - 1), (SHORT)(g.window_height - 1)};
    if (!SetConsoleWindowInfo(out, TRUE, &tiny) ||
        !SetConsoleScreenBufferSize(out, COORD{g.width, g.height}) ||
        !SetConsoleWindowInfo(out, TRUE, &window))
        return false;
    CONSOLE_SCREEN_BUFFER_INFO info;
    return GetConsoleScreenBufferInfo(out, &info) && info.dwSize.X == g.width &&
           info.dwSize.Y == g.height && info.srWindow.Left == 0 && info.srWindow.Top == 0 &&
           info.srWindow.Right == window.Right && info.srWindow.Bottom == window.Bottom;
}

// What a run leaves behind.
struct Outcome {
    std::vector<CHAR_INFO> cells;
    COORD cursor;
    SMALL_RECT window;
    Cell module;
};

Outcome outcome_now(void) {
    con_flush();
    Outcome o;
    HANDLE out = con_state()->output_handle;
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(out, &info);
    o.cursor = info.dwCursorPosition;
    o.window = info.srWindow;
    o.module = module_cursor();
    int width = info.dwSize.X, height = info.dwSize.Y;
    o.cells.resize((size_t)width * height);
    const int rows = 100; // rows of one read
    for (int y = 0; y < height; y += rows) {
        int n = height - y < rows ? height - y : rows;
        SMALL_RECT region = {0, (SHORT)y, (SHORT)(width - 1), (SHORT)(y + n - 1)};
        if (!ReadConsoleOutputW(out, &o.cells[(size_t)y * width], COORD{(SHORT)width, (SHORT)n},
                                COORD{0, 0}, &region))
            o.cells.clear();
    }
    return o;
}

// Empty when equal, else where and how they first differ.
std::string outcome_difference(const Outcome& direct, const Outcome& batched, int width) {
    if (direct.cells.empty() || batched.cells.size() != direct.cells.size())
        return "buffers not read back";
    for (size_t i = 0; i < direct.cells.size(); i++) {
        const CHAR_INFO &a = direct.cells[i], &b = batched.cells[i];
        if (a.Char.UnicodeChar != b.Char.UnicodeChar || a.Attributes != b.Attributes) {
            char text[160];
            wsprintfA(text, "cell (%d, %d): direct %04X/%02X, batched %04X/%02X", (int)(i % width),
                      (int)(i / width), a.Char.UnicodeChar, a.Attributes, b.Char.UnicodeChar,
                      b.Attributes);
            return text;
        }
    }
    std::string s;
    auto pair = [](int x, int y) {
        return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
    };
    if (direct.cursor.X != batched.cursor.X || direct.cursor.Y != batched.cursor.Y)
        s += "console cursor: direct " + pair(direct.cursor.X, direct.cursor.Y) + ", batched " +
             pair(batched.cursor.X, batched.cursor.Y) + "; ";
    if (memcmp(&direct.window, &batched.window, sizeof direct.window) != 0)
        s += "window top-left: direct " + pair(direct.window.Left, direct.window.Top) +
             ", batched " + pair(batched.window.Left, batched.window.Top) + "; ";
    if (direct.module != batched.module)
        s += "module cursor: direct " + pair(direct.module.first, direct.module.second) +
             ", batched " + pair(batched.module.first, batched.module.second);
    return s;
}

// The listing as the tool prints it: an empty line, the names, the prompt.
void listing(int count) {
    con_print_line("");
    char line[48];
    for (int i = 0; i < count; i++) {
        wsprintfA(line, "export_name_%05d", i);
        con_print_line(line);
    }
    con_print("Enter the function to call: ");
}

void scenario_wrapped_texts(void) {
    con_locate(3, 1);
    for (int len = 100; len <= 250; len += 10) {
        con_print(pattern_text(len).c_str());
        if (len % 20 == 0) con_new_line();
    }
    con_print(pattern_text(250).c_str());
}

void scenario_control_bytes(void) {
    // Every byte value but NUL, control codes included, as cells.
    std::string bytes;
    for (int b = 1; b < 256; b++) bytes += (char)b;
    con_print(bytes.substr(0, 130).c_str());
    con_new_line();
    con_print(bytes.substr(130).c_str());
    con_print_line("\t\n\r\x1b tail");
}

void scenario_line_input(void) {
    listing(30);
    feed(type_text("ab") + backspace() + type_text("c") + backspace() + backspace() + backspace() +
         type_text("xyz") + enter());
    char* start = work_cursor;
    EXPECT_STREQ(con_read_line(), "xyz");
    work_cursor = start;
    con_print_line("");
    con_print_line("Result: 7");
    con_print_line("Function called! Press enter to quit");
    // A line that runs into the right edge, a Backspace there, more text behind.
    con_print("Enter the function to call: ");
    feed(type_text(std::string(120, 'q')) + backspace() + type_text("Z") + enter());
    con_read_line();
    work_cursor = start;
    con_print_line("after the full line");
}

void scenario_colours(void) {
    char line[48];
    for (int i = 0; i < 60; i++) {
        con_set_colour((uint32_t)i % 16, (uint32_t)(i / 3) % 16);
        wsprintfA(line, "colour line %d", i);
        con_print_line(line);
        if (i % 7 == 0) con_new_line(); // a scroll in the colour just set
    }
    con_set_colour(16, 0); // refused: no change
    con_print(pattern_text(200).c_str());
}

void scenario_locate(void) {
    con_print_line("first line");
    const uint32_t places[][2] = {{10, 2}, {0, 0}, {70, 1}, {0, 24}, {5, 40}, {1, 29}, {100, 5}};
    for (const auto& p : places) {
        con_locate(p[0], p[1]);
        con_print("located text that is rather long, long enough to wrap on narrow windows ....");
        con_print_line("!");
    }
    con_locate(0, 1);
    con_print(pattern_text(250).c_str());
}

void scenario_clear(void) {
    listing(40);
    con_set_colour(14, 1);
    con_clear();
    con_print_line("after the clear");
    listing(30);
    con_clear();
    con_print("behind a second clear");
}

void scenario_prefilled(void) {
    // The buffer as another program left it: text and colours everywhere,
    // the cursor in mid-window.
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(out, &info);
    int width = info.dwSize.X, height = info.dwSize.Y;
    std::vector<CHAR_INFO> cells((size_t)width * height);
    for (size_t i = 0; i < cells.size(); i++) {
        cells[i].Char.UnicodeChar = (WCHAR)('!' + i % 90);
        cells[i].Attributes = (WORD)(i / width % 256);
    }
    for (int y = 0; y < height; y += 100) {
        int n = height - y < 100 ? height - y : 100;
        SMALL_RECT region = {0, (SHORT)y, (SHORT)(width - 1), (SHORT)(y + n - 1)};
        WriteConsoleOutputW(out, &cells[(size_t)y * width], COORD{(SHORT)width, (SHORT)n},
                            COORD{0, 0}, &region);
    }
    SetConsoleCursorPosition(out, COORD{7, (SHORT)(info.srWindow.Bottom / 2)});
}

// What the tool does around a called function, which may write to the
// console itself: through the text stream (moving the console's cursor) and
// into cells of its own choosing.
void scenario_called_function(void) {
    listing(40);
    con_print_line("");
    con_print("Result: ");
    con_flush();
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    DWORD done = 0;
    const char text[] = "written by the function\r\nand a second line";
    WriteConsoleA(out, text, sizeof text - 1, &done, nullptr);
    FillConsoleOutputAttribute(out, 0x4E, 30, COORD{5, 2}, &done);
    con_reload();
    con_print_line("7");
    con_print_line("Function called! Press enter to quit");
}

void scenario_after_prefill(void) {
    listing(60);
}

struct Scenario {
    const char* name;
    void (*before_open)(void); // on the fresh console, before con_open; may be null
    void (*run)(int);
    int arg;
    bool every_geometry; // else 80 x 300 only
};

void run_listing(int n) {
    listing(n);
}
void run_plain(int which) {
    void (*const plain[])(void) = {scenario_wrapped_texts, scenario_control_bytes,
                                   scenario_line_input,    scenario_colours,
                                   scenario_locate,        scenario_clear,
                                   scenario_after_prefill, scenario_called_function};
    plain[which]();
}

const Scenario scenarios[] = {
    {"listing of 0", nullptr, run_listing, 0, true},
    {"listing of 1", nullptr, run_listing, 1, true},
    {"listing of 24", nullptr, run_listing, 24, true},
    {"listing of 25", nullptr, run_listing, 25, true},
    {"listing of 26", nullptr, run_listing, 26, true},
    {"listing of 300", nullptr, run_listing, 300, true},
    {"listing of 301", nullptr, run_listing, 301, true},
    {"listing of 3000", nullptr, run_listing, 3000, true},
    {"listing of 20000", nullptr, run_listing, 20000, false},
    {"wrapped texts", nullptr, run_plain, 0, true},
    {"control bytes", nullptr, run_plain, 1, true},
    {"line input", nullptr, run_plain, 2, true},
    {"colours", nullptr, run_plain, 3, true},
    {"locate", nullptr, run_plain, 4, true},
    {"clear", nullptr, run_plain, 5, true},
    {"buffer filled before con_open", scenario_prefilled, run_plain, 6, true},
    {"a called function writing to the console", nullptr, run_plain, 7, true},
};

class CompareTest : public ::testing::Test {
  protected:
    char area[4096];
    UINT code_page = 0; // the console's output code page for the runs; 0 leaves it
    void SetUp() override { str_work_area(area, sizeof area); }
    void TearDown() override {
        con_close();
        con_test_direct_only(0);
        FreeConsole();
    }

    // One run of the scenario on a fresh console; false when the console
    // could not be had or the path was not the one asked for.
    bool run(const Geometry& g, const Scenario& s, bool direct, Outcome* outcome) {
        con_close();
        if (!make_console(g)) return false;
        if (s.before_open) s.before_open();
        if (code_page && !SetConsoleOutputCP(code_page)) return false;
        con_test_direct_only(direct);
        if (!con_open()) return false;
        if ((con_state()->cells == nullptr) != direct) return false;
        s.run(s.arg);
        *outcome = outcome_now();
        return true;
    }
};

TEST_F(CompareTest, BatchedLayerLeavesTheDirectPathsScreen) {
    HangGuard guard(280000);
    for (const Geometry& g : geometries) {
        for (const Scenario& s : scenarios) {
            if (!s.every_geometry && g.width * g.height != 80 * 300) continue;
            SCOPED_TRACE(geometry_name(g) + ", " + s.name);
            Outcome direct, batched;
            ASSERT_TRUE(run(g, s, true, &direct));
            ASSERT_TRUE(run(g, s, false, &batched));
            EXPECT_EQ(outcome_difference(direct, batched, g.width), "");
        }
    }
}

// The byte table comes from the console's output code page, as the A-variant
// calls convert: every byte value gives the same cell on both paths.
TEST_F(CompareTest, SingleByteCodePagesGiveTheSameCells) {
    const Scenario bytes = {"control bytes", nullptr, run_plain, 1, true};
    for (UINT cp : {437u, 850u, 866u, 1252u}) {
        SCOPED_TRACE(cp);
        code_page = cp;
        Outcome direct, batched;
        ASSERT_TRUE(run(geometries[0], bytes, true, &direct));
        ASSERT_TRUE(run(geometries[0], bytes, false, &batched));
        EXPECT_EQ(outcome_difference(direct, batched, geometries[0].width), "");
    }
}

// Where one byte need not be one character there is no copy; output goes
// straight to the console.
TEST_F(CompareTest, MultiByteCodePageKeepsToTheDirectPath) {
    for (UINT cp : {65001u, 932u}) {
        SCOPED_TRACE(cp);
        con_close();
        ASSERT_TRUE(make_console(geometries[0]));
        ASSERT_TRUE(SetConsoleOutputCP(cp));
        ASSERT_NE(con_open(), 0);
        EXPECT_EQ(con_state()->cells, nullptr);
        con_locate(0, 2);
        con_print("plain text");
        EXPECT_EQ(read_cells(0, 2, 11), "plain text ");
        EXPECT_EQ(console_cursor(), Cell(10, 2));
    }
}

} // namespace
