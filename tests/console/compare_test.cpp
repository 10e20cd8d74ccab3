// The write-behind layer against the direct path: the same scripted
// scenario runs twice, each time on a fresh console of the same geometry,
// once with every operation going straight to the console and once through
// the copy; afterwards the whole buffer (characters and attributes), the
// console's cursor and window and the module's cursor must be the same.
//
// Built with the console build of the module (it takes the console the
// process has), so that the console can be sized before con_open.
//
// Each geometry with each of its scenarios is a test of its own, named
// "<geometry>_<scenario>", so that CTest can run one geometry per entry,
// side by side, each with its own time limit.
//
// Time: the direct path makes about five console calls per line and scrolls
// the whole buffer for each line on the window's bottom row: about 1 ms a
// line on 80 x 300 and 4 ms on 120 x 9001. So each listing here stops just
// past the boundary it is for (the first scroll, the buffer's height, half
// the buffer pending, the ring's wrap), and the long listing runs through
// the layer alone, held against the screen it must leave.
#include "tests/console/console_support.h"

#include "runtime/strings/strings.h"

#include <string.h>

#include <algorithm>

static_assert(CONSOLE_BUILD == 1, "this test is built with the console build of the module");

namespace {

// Time limit of one case; CTest's limit of a whole geometry lies above it.
const DWORD CASE_TIME_LIMIT_MS = 60000;

// The largest listing held against the direct path: about 4 s of it on
// 120 x 9001. Listings whose boundary lies further off are left out on that
// geometry, where a window at the buffer's end reaches the ring's wrap within
// a few lines instead.
const int DIRECT_LINES_MAX = 1000;

const Geometry geometries[] = {
    {80, 300, 80, 25},
    {120, 9001, 120, 30},
    {120, 300, 80, 25},
    {80, 25, 80, 25},
    {40, 3, 40, 3},
    {40, 2, 40, 2},
    // Taller than its window, yet within the maximum window (62 rows or
    // more): con_locate reaches the buffer's last row, and output from there
    // takes the cursor past it, where the console refuses it.
    {80, 40, 80, 25},
    // More cells than the layer rewrites whole, on few rows: pending scrolls
    // are flushed before they reach half the buffer, 35 of them.
    {1000, 70, 80, 25},
};

std::string geometry_name(const Geometry& g) {
    return std::to_string(g.width) + "x" + std::to_string(g.height) + "w" +
           std::to_string(g.window_width) + "x" + std::to_string(g.window_height);
}

// Rows of one read or write of a whole buffer: a million cells, in one call
// for every geometry of the table.
int rows_per_call(int width) {
    return width > 0 && width < 1000000 ? 1000000 / width : 1;
}

// What a run leaves behind.
struct Outcome {
    std::vector<CHAR_INFO> cells;
    COORD size;
    COORD cursor;
    SMALL_RECT window;
    Cell module;
};

// The whole buffer in one read (about 20 ms for 120 x 9001; row by row it
// would take seconds), in pieces only where one read would be too large.
Outcome outcome_now(void) {
    con_flush();
    Outcome o;
    HANDLE out = con_state()->output_handle;
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(out, &info);
    o.size = info.dwSize;
    o.cursor = info.dwCursorPosition;
    o.window = info.srWindow;
    o.module = module_cursor();
    int width = info.dwSize.X, height = info.dwSize.Y;
    o.cells.resize((size_t)width * height);
    const int rows = rows_per_call(width);
    for (int y = 0; y < height; y += rows) {
        int n = height - y < rows ? height - y : rows;
        SMALL_RECT region = {0, (SHORT)y, (SHORT)(width - 1), (SHORT)(y + n - 1)};
        if (!ReadConsoleOutputW(out, &o.cells[(size_t)y * width], COORD{(SHORT)width, (SHORT)n},
                                COORD{0, 0}, &region))
            o.cells.clear();
    }
    return o;
}

std::string pair_text(int x, int y) {
    return "(" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// Empty when equal, else where and how they first differ.
std::string outcome_difference(const Outcome& direct, const Outcome& batched) {
    if (direct.size.X != batched.size.X || direct.size.Y != batched.size.Y)
        return "buffer size: direct " + pair_text(direct.size.X, direct.size.Y) + ", batched " +
               pair_text(batched.size.X, batched.size.Y);
    if (direct.cells.empty() || batched.cells.size() != direct.cells.size())
        return "buffers not read back";
    int width = direct.size.X;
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
    if (direct.cursor.X != batched.cursor.X || direct.cursor.Y != batched.cursor.Y)
        s += "console cursor: direct " + pair_text(direct.cursor.X, direct.cursor.Y) +
             ", batched " + pair_text(batched.cursor.X, batched.cursor.Y) + "; ";
    if (memcmp(&direct.window, &batched.window, sizeof direct.window) != 0)
        s += "window top-left: direct " + pair_text(direct.window.Left, direct.window.Top) +
             ", batched " + pair_text(batched.window.Left, batched.window.Top) + "; ";
    if (direct.module != batched.module)
        s += "module cursor: direct " + pair_text(direct.module.first, direct.module.second) +
             ", batched " + pair_text(batched.module.first, batched.module.second);
    return s;
}

std::string listing_line(int i) {
    char line[48];
    wsprintfA(line, "export_name_%05d", i);
    return line;
}

// The listing as the tool prints it: an empty line, the names, the prompt.
const char PROMPT[] = "Enter the function to call: ";
void listing(int count) {
    con_print_line("");
    for (int i = 0; i < count; i++) con_print_line(listing_line(i).c_str());
    con_print(PROMPT);
}

void scenario_wrapped_texts(int) {
    con_locate(3, 1);
    for (int len = 100; len <= 250; len += 10) {
        con_print(pattern_text(len).c_str());
        if (len % 20 == 0) con_new_line();
    }
    con_print(pattern_text(250).c_str());
}

// Every byte value but NUL, control codes included, as cells.
std::string all_bytes(void) {
    std::string bytes;
    for (int b = 1; b < 256; b++) bytes += (char)b;
    return bytes;
}

void scenario_control_bytes(int) {
    std::string bytes = all_bytes();
    con_print(bytes.substr(0, 130).c_str());
    con_new_line();
    con_print(bytes.substr(130).c_str());
    con_print_line("\t\n\r\x1b tail");
}

// UTF-8 text: characters of one to four bytes, bytes that begin none,
// control characters, cuts, a text that wraps and one on the window's
// bottom row that scrolls, between byte texts.
const char UTF8_TEXT[] = "Not loaded: it needs \xC3\xA9t\xC3\xA9\xE6\x97\xA5\xF0\x9F\x98\x80"
                         ".dll \xFF\x1B[2J\r\n, which was not found";
void scenario_utf8_texts(int) {
    con_print_line("bytes first");
    con_print_utf8(UTF8_TEXT, CON_PRINT_MAX);
    con_new_line();
    con_print_utf8(UTF8_TEXT, 23);
    con_print_line(" behind a cut");
    std::string long_text;
    for (int i = 0; i < 100; i++) long_text += "\xE6\x97\xA5z";
    con_locate(5, 2);
    con_print_utf8(long_text.c_str(), CON_PRINT_MAX);
    con_locate(0, (uint32_t)con_state()->screen.srWindow.Bottom);
    con_print_utf8(long_text.c_str(), 120);
    con_print_line(all_bytes().substr(100, 60).c_str());
    con_print_utf8(UTF8_TEXT, CON_PRINT_MAX);
}

void scenario_line_input(int) {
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
    con_print(PROMPT);
    feed(type_text(std::string(120, 'q')) + backspace() + type_text("Z") + enter());
    con_read_line();
    work_cursor = start;
    con_print_line("after the full line");
}

// The tool's dialogue for a name longer than the prompt's row: the listing
// (the long name wrapped), the buffer widened before the prompt, the whole
// name typed, past the window's right edge where the window is narrower,
// and lines enough behind it to scroll the wider rows.
void scenario_widened_for_a_long_name(int) {
    listing(20);
    con_new_line();
    std::string name = pattern_text(250);
    con_print_line(name.c_str());
    con_widen((uint32_t)(strlen(PROMPT) + name.size() + 1));
    con_print(PROMPT);
    feed(type_text(name) + backspace() + type_text("Z") + enter());
    char* start = work_cursor;
    con_read_line();
    work_cursor = start;
    // Over rows written before the widening, whose gained columns are blank,
    // and few lines behind, so that those rows stay in the buffer.
    con_locate(3, 10);
    con_print("over a name");
    con_locate(0, 0);
    con_print(name.c_str());
    con_locate(0, (uint32_t)con_state()->screen.srWindow.Bottom);
    for (int i = 0; i < 4; i++) con_print_line(listing_line(i).c_str());
    con_print(name.c_str());
}

// A prompt that leaves three columns of its row, then four printable keys:
// the echo stops at the right edge, its cursor one past the last column,
// where the console refuses it, and the fourth key is not taken. The line
// ends there, so nothing after it moves the cursor on: what the layer hands
// over must be what the direct path left. (Typed from the first column on,
// a row of 1000 keys would take seconds.)
void scenario_line_to_the_right_edge(int) {
    listing(3);
    con_print_line("");
    const size_t most = CON_PRINT_MAX; // what one con_print writes
    for (size_t left = (size_t)con_state()->screen.dwSize.X - 3; left; left -= std::min(left, most))
        con_print(std::string(std::min(left, most), '>').c_str());
    char* start = work_cursor;
    feed(type_text("wxyz") + enter());
    EXPECT_STREQ(con_read_line(), "wxy");
    work_cursor = start;
}

void scenario_colours(int) {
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

void scenario_locate(int) {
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

// The cursor to the buffer's last row (below the window where the buffer is
// taller), short output there, then output that ends past the last row: the
// console refuses that position and keeps the last one it took, which the
// short output had set.
void scenario_cursor_past_the_last_row(int) {
    listing(5);
    const CONSOLE_SCREEN_BUFFER_INFO& s = con_state()->screen;
    con_locate(0, (uint32_t)s.dwSize.Y - 1);
    con_print("ab");
    con_print(pattern_text(200).c_str());
    con_print_line("behind it");
    con_print("cd");
}

void scenario_clear(int) {
    listing(40);
    con_set_colour(14, 1);
    con_clear();
    con_print_line("after the clear");
    listing(30);
    con_clear();
    con_print("behind a second clear");
}

// The buffer as another program left it: text and colours everywhere, the
// cursor in mid-window.
void prefill(void) {
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(out, &info);
    int width = info.dwSize.X, height = info.dwSize.Y;
    std::vector<CHAR_INFO> cells((size_t)width * height);
    for (size_t i = 0; i < cells.size(); i++) {
        cells[i].Char.UnicodeChar = (WCHAR)('!' + i % 90);
        cells[i].Attributes = (WORD)(i / width % 256);
    }
    int rows = rows_per_call(width);
    for (int y = 0; y < height; y += rows) {
        int n = height - y < rows ? height - y : rows;
        SMALL_RECT region = {0, (SHORT)y, (SHORT)(width - 1), (SHORT)(y + n - 1)};
        WriteConsoleOutputW(out, &cells[(size_t)y * width], COORD{(SHORT)width, (SHORT)n},
                            COORD{0, 0}, &region);
    }
    SetConsoleCursorPosition(out, COORD{7, (SHORT)(info.srWindow.Bottom / 2)});
}

// The window at the buffer's end and the cursor at its top, as after a long
// listing: the bottom rows of the buffer lie at the ring's end, so the
// layer's first scroll already wraps them round to its start.
void window_at_the_end(void) {
    prefill();
    HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(out, &info);
    SHORT rows = (SHORT)(info.srWindow.Bottom - info.srWindow.Top);
    SHORT last = (SHORT)(info.dwSize.Y - 1);
    SMALL_RECT window = {0, (SHORT)(last - rows), info.srWindow.Right, last};
    SetConsoleWindowInfo(out, TRUE, &window);
    SetConsoleCursorPosition(out, COORD{0, window.Top});
}

void scenario_listing(int n) {
    listing(n);
}

// Pauses longer than the flush time between parts of a listing, each part
// long enough to scroll: the layer flushes by time with scrolls, rows and a
// cursor pending.
void scenario_listing_with_pauses(int) {
    con_print_line("");
    for (int part = 0; part < 4; part++) {
        for (int i = 0; i < 20; i++) con_print_line(listing_line(part * 20 + i).c_str());
        con_print("partial line");
        Sleep(CON_FLUSH_MS + 5);
    }
    con_print(PROMPT);
}

// What the tool does around a called function: flush, the function, reload,
// the rest of the dialogue. `act` is what the function does to the console.
void around_a_call(void (*act)(HANDLE out)) {
    listing(40);
    con_print_line("");
    con_print("Result: ");
    con_flush();
    act(GetStdHandle(STD_OUTPUT_HANDLE));
    con_reload();
    con_print_line("7");
    con_print_line("Function called! Press enter to quit");
    // Bytes whose cells depend on the code page, then lines enough to scroll
    // a small buffer through: the function's changes must hold for them too.
    std::string bytes = all_bytes();
    con_print(bytes.substr(127, 100).c_str());
    con_print_line(bytes.substr(0, 127).c_str());
    con_print_utf8(UTF8_TEXT, CON_PRINT_MAX);
    con_new_line();
    for (int i = 0; i < 8; i++) con_print_line(listing_line(i).c_str());
    con_print(PROMPT);
    // Output from the snapshot's last row on, where con_locate reaches it:
    // past that row lies nothing, or the rows that a taller buffer gained.
    con_locate(0, (uint32_t)con_state()->screen.dwSize.Y - 1);
    con_print(pattern_text(200).c_str());
}

// It writes through the text stream (moving the console's cursor) and into
// cells of its own choosing.
void function_writes(HANDLE out) {
    DWORD done = 0;
    const char text[] = "written by the function\r\nand a second line";
    WriteConsoleA(out, text, sizeof text - 1, &done, nullptr);
    FillConsoleOutputAttribute(out, 0x4E, 30, COORD{5, 2}, &done);
}
// It switches the output to another code page of one byte per character, or
// to UTF-8, where one byte need not be one character.
void function_sets_code_page_850(HANDLE) {
    SetConsoleOutputCP(850);
}
void function_sets_utf8(HANDLE) {
    SetConsoleOutputCP(65001);
}
// It makes the buffer taller, or narrower (the window first where it is as
// wide as the buffer). The module keeps the geometry of its snapshot.
void function_makes_the_buffer_taller(HANDLE out) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(out, &info);
    SetConsoleScreenBufferSize(out, COORD{info.dwSize.X, (SHORT)(info.dwSize.Y + 10)});
}
void function_makes_the_buffer_narrower(HANDLE out) {
    CONSOLE_SCREEN_BUFFER_INFO info;
    GetConsoleScreenBufferInfo(out, &info);
    SHORT width = (SHORT)(info.dwSize.X - 10);
    SMALL_RECT window = info.srWindow;
    if (window.Right - window.Left + 1 > width) window.Right = (SHORT)(window.Left + width - 1);
    SetConsoleWindowInfo(out, TRUE, &window);
    SetConsoleScreenBufferSize(out, COORD{width, info.dwSize.Y});
}

void (*const functions[])(HANDLE) = {function_writes, function_sets_code_page_850,
                                     function_sets_utf8, function_makes_the_buffer_taller,
                                     function_makes_the_buffer_narrower};
void scenario_called_function(int which) {
    around_a_call(functions[which]);
}

struct Scenario {
    std::string name;
    void (*before_open)(void); // on the fresh console, before con_open; may be null
    void (*run)(int);
    int arg;
};

// The listings of one geometry: each just past one of its boundaries.
std::vector<int> listing_lengths(const Geometry& g) {
    int bottom = g.window_height - 1, h = g.height;
    // `n` names make n + 1 lines; scrolling begins with the line after the
    // one that reaches the window's bottom row.
    std::vector<int> lengths = {
        0,
        1,
        bottom - 1,
        bottom,
        bottom + 1,
        bottom + 2, // no scroll yet; the first ones
        h - 1,
        h,
        h + 1, // every row written; the first line gone
        bottom + h / 2,
        bottom + h / 2 + 1, // half the buffer scrolled, and one more
        bottom + h - 1,
        bottom + h, // the ring's wrap, and one more
    };
    std::vector<int> kept;
    for (int n : lengths)
        if (n >= 0 && n <= DIRECT_LINES_MAX && std::find(kept.begin(), kept.end(), n) == kept.end())
            kept.push_back(n);
    std::sort(kept.begin(), kept.end());
    return kept;
}

std::vector<Scenario> scenarios_of(const Geometry& g) {
    std::vector<Scenario> list;
    for (int n : listing_lengths(g))
        list.push_back({"listing_of_" + std::to_string(n), nullptr, scenario_listing, n});
    const Scenario plain[] = {
        {"wrapped_texts", nullptr, scenario_wrapped_texts, 0},
        {"control_bytes", nullptr, scenario_control_bytes, 0},
        {"utf8_texts", nullptr, scenario_utf8_texts, 0},
        {"line_input", nullptr, scenario_line_input, 0},
        {"widened_for_a_long_name", nullptr, scenario_widened_for_a_long_name, 0},
        {"line_to_the_right_edge", nullptr, scenario_line_to_the_right_edge, 0},
        {"colours", nullptr, scenario_colours, 0},
        {"locate", nullptr, scenario_locate, 0},
        {"cursor_past_the_last_row", nullptr, scenario_cursor_past_the_last_row, 0},
        {"clear", nullptr, scenario_clear, 0},
        {"listing_with_pauses", nullptr, scenario_listing_with_pauses, 0},
        {"buffer_filled_before_con_open", prefill, scenario_listing, 60},
        {"window_at_the_buffers_end", window_at_the_end, scenario_listing, 2 * g.window_height},
        {"called_function_writing", nullptr, scenario_called_function, 0},
        {"called_function_setting_code_page_850", nullptr, scenario_called_function, 1},
        {"called_function_setting_utf8", nullptr, scenario_called_function, 2},
        {"called_function_making_the_buffer_taller", nullptr, scenario_called_function, 3},
        {"called_function_making_the_buffer_narrower", nullptr, scenario_called_function, 4},
    };
    for (const Scenario& s : plain) list.push_back(s);
    return list;
}

struct CompareCase {
    Geometry geometry;
    Scenario scenario;
};

std::vector<CompareCase> compare_cases(void) {
    std::vector<CompareCase> cases;
    for (const Geometry& g : geometries)
        for (const Scenario& s : scenarios_of(g)) cases.push_back({g, s});
    return cases;
}

// One run of a scenario on a fresh console; false when the console could
// not be had or the path was not the one asked for.
bool run_once(const Geometry& g, const Scenario& s, bool direct, UINT code_page, Outcome* outcome) {
    con_close();
    if (!make_console(g)) return false;
    if (s.before_open) s.before_open();
    if (code_page && !SetConsoleOutputCP(code_page)) return false;
    con_test_direct_only(direct);
    if (!con_open()) return false;
    if ((con_writes_behind() == 0) != direct) return false;
    s.run(s.arg);
    *outcome = outcome_now();
    return true;
}

class CompareTest : public ::testing::TestWithParam<CompareCase> {
  protected:
    HangGuard guard{CASE_TIME_LIMIT_MS};
    char area[4096];
    void SetUp() override { str_work_area(area, sizeof area); }
    void TearDown() override {
        con_close();
        con_test_direct_only(0);
    }
};

TEST_P(CompareTest, LayerLeavesTheDirectPathsScreen) {
    const CompareCase& c = GetParam();
    Outcome direct, batched;
    ASSERT_TRUE(run_once(c.geometry, c.scenario, true, 0, &direct));
    ASSERT_TRUE(run_once(c.geometry, c.scenario, false, 0, &batched));
    EXPECT_EQ(outcome_difference(direct, batched), "");
}

INSTANTIATE_TEST_SUITE_P(Geometries, CompareTest, ::testing::ValuesIn(compare_cases()),
                         [](const ::testing::TestParamInfo<CompareCase>& param) {
                             return geometry_name(param.param.geometry) + "_" +
                                    param.param.scenario.name;
                         });

class CompareOnce : public ::testing::Test {
  protected:
    HangGuard guard{CASE_TIME_LIMIT_MS};
    char area[4096];
    void SetUp() override { str_work_area(area, sizeof area); }
    void TearDown() override {
        con_close();
        con_test_direct_only(0);
    }
};

// Each geometry of the table runs as a CTest entry of its own, named in the
// build's list: a geometry missing there would never run.
TEST_F(CompareOnce, EveryGeometryHasItsCTestEntry) {
    std::string names;
    for (const Geometry& g : geometries) names += (names.empty() ? "" : " ") + geometry_name(g);
    EXPECT_EQ(names, COMPARE_GEOMETRIES);
}

// The byte table comes from the console's output code page, as the A-variant
// calls convert: every byte value gives the same cell on both paths.
TEST_F(CompareOnce, SingleByteCodePagesGiveTheSameCells) {
    const Scenario bytes = {"control bytes", nullptr, scenario_control_bytes, 0};
    for (UINT cp : {437u, 850u, 866u, 1252u}) {
        SCOPED_TRACE(cp);
        Outcome direct, batched;
        ASSERT_TRUE(run_once(geometries[0], bytes, true, cp, &direct));
        ASSERT_TRUE(run_once(geometries[0], bytes, false, cp, &batched));
        EXPECT_EQ(outcome_difference(direct, batched), "");
    }
}

// Where one byte need not be one character there is no copy; output goes
// straight to the console.
TEST_F(CompareOnce, MultiByteCodePageKeepsToTheDirectPath) {
    for (UINT cp : {65001u, 932u}) {
        SCOPED_TRACE(cp);
        con_close();
        ASSERT_TRUE(make_console(geometries[0]));
        ASSERT_TRUE(SetConsoleOutputCP(cp));
        ASSERT_NE(con_open(), 0);
        EXPECT_EQ(con_writes_behind(), 0);
        con_locate(0, 2);
        con_print("plain text");
        EXPECT_EQ(read_cells(0, 2, 11), "plain text ");
        EXPECT_EQ(console_cursor(), Cell(10, 2));
    }
}

// A listing far longer than the buffer through the layer alone: many turns
// of the ring, and on 120 x 9001 many flushes at the pending-scroll cap. The
// screen must be its last lines and the prompt, each cell in the colour of
// the console, and the window on the buffer's last rows.
TEST_F(CompareOnce, LongListingLeavesItsLastLines) {
    const int names = 20000;
    for (const Geometry& g : {geometries[0], geometries[1]}) {
        SCOPED_TRACE(geometry_name(g));
        con_close();
        ASSERT_TRUE(make_console(g));
        ASSERT_NE(con_open(), 0);
        ASSERT_EQ(con_writes_behind(), 1);
        WORD colour = con_state()->colour;
        listing(names);
        Outcome o = outcome_now();
        ASSERT_EQ(o.cells.size(), (size_t)g.width * g.height);
        // names + 1 lines, the prompt behind them on the buffer's last row.
        int bottom = g.height - 1, lines = names + 1;
        std::string want_row;
        for (int y = 0; y < g.height; y++) {
            // Row y holds line y + lines - bottom of the listing (the empty
            // line being line 0); rows below the prompt's are blank.
            int line = y + lines - bottom;
            std::string text = y == bottom                ? PROMPT
                               : line > 0 && line < lines ? listing_line(line - 1)
                                                          : "";
            std::string got;
            bool colours = true;
            for (int x = 0; x < g.width; x++) {
                const CHAR_INFO& cell = o.cells[(size_t)y * g.width + x];
                got += (char)cell.Char.UnicodeChar;
                colours = colours && cell.Attributes == colour;
            }
            ASSERT_EQ(got, text + std::string(g.width - text.size(), ' ')) << "row " << y;
            ASSERT_TRUE(colours) << "row " << y;
        }
        EXPECT_EQ(cell_of(o.cursor), Cell((int)strlen(PROMPT), bottom));
        EXPECT_EQ(o.module, Cell((int)strlen(PROMPT), bottom));
        EXPECT_EQ(o.window.Top, g.height - g.window_height);
        EXPECT_EQ(o.window.Bottom, bottom);
    }
}

// Output that keeps coming reaches the console within CON_FLUSH_MS: after a
// pause longer than that, the next text brings everything before it to the
// screen, though nothing asked for a flush. The console is read straight
// here: the helpers that read it flush first.
TEST_F(CompareOnce, OutputReachesTheConsoleAfterAPause) {
    const Geometry& g = geometries[0];
    ASSERT_TRUE(make_console(g));
    ASSERT_NE(con_open(), 0);
    ASSERT_EQ(con_writes_behind(), 1);
    listing(40);
    Sleep(CON_FLUSH_MS + 10);
    con_print("after the pause");
    HANDLE out = con_state()->output_handle;
    int bottom = 41; // below the 41 lines of the listing, the window brought down to it
    std::string want = std::string(PROMPT) + "after the pause";
    std::string row(g.width, '\0');
    DWORD got = 0;
    ReadConsoleOutputCharacterA(out, &row[0], g.width, COORD{0, (SHORT)bottom}, &got);
    EXPECT_EQ(row, want + std::string(g.width - want.size(), ' '));
    ReadConsoleOutputCharacterA(out, &row[0], g.width, COORD{0, (SHORT)(bottom - 1)}, &got);
    EXPECT_EQ(row.substr(0, 17), listing_line(39));
    CONSOLE_SCREEN_BUFFER_INFO info = {};
    GetConsoleScreenBufferInfo(out, &info);
    EXPECT_EQ(cell_of(info.dwCursorPosition), Cell((int)want.size(), bottom));
}

} // namespace
