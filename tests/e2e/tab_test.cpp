// The Tab at the tool's prompt, driven the way a person would: the DLL's
// path on the command line, keys typed into the console, the screen read
// back. The fixture (tab_names.cpp) lists, in the order of its name table:
// L250_..., L300_..., middle_part_once, one_shared_x, tab_common_alpha,
// tab_common_beta, tab_unique_function, two_shared_y.
#include "tests/e2e/tool_driver.h"

#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

const std::string PROMPT = "Enter the function to call: ";
const char CALLED[] = "Function called! Press enter to quit";
const char NOT_A_FUNCTION[] = "Error, not a function! Press enter to quit";
const DWORD POLL_MS = 20, WAIT_MS = 20000;

// "L<length>_" and then "aZ_9" over and over, cut to the length, as the
// build writes the names.
std::string long_name(size_t length) {
    std::string name = "L" + std::to_string(length) + "_";
    while (name.size() < length) name += "aZ_9";
    return name.substr(0, length);
}

const std::vector<std::string> LISTED = {
    long_name(250),     long_name(300),    "middle_part_once",    "one_shared_x",
    "tab_common_alpha", "tab_common_beta", "tab_unique_function", "two_shared_y"};

// A row as the driver reads it: trailing blanks cut.
std::string trimmed(const std::string& text) {
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// One run of the tool on a DLL, from its start to its prompt.
struct TabRun {
    ToolDriver tool;
    int prompt_row = -1; // the first prompt's row
    std::vector<std::string> rows;

    bool start(const std::string& dll) {
        if (!tool.start(" \"" + dll + "\"") || !tool.attach_console()) return false;
        if (!tool.wait_for_text(trimmed(PROMPT))) return false;
        rows = tool.screen_rows();
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i] == trimmed(PROMPT)) prompt_row = (int)i;
        return prompt_row >= 0;
    }
    // Waits until the cursor's row reads the prompt and `line`; the screen
    // is then in `rows`, the row's number in `*row`.
    bool line_reads(const std::string& line, int* row = nullptr) {
        std::string want = trimmed(PROMPT + line);
        for (DWORD waited = 0; waited < WAIT_MS; waited += POLL_MS) {
            rows = tool.screen_rows();
            int y = tool.cursor().Y;
            if (y >= 0 && y < (int)rows.size() && rows[y] == want) {
                if (row) *row = y;
                return true;
            }
            if (!tool.running()) return false;
            Sleep(POLL_MS);
        }
        return false;
    }
    // Types the keys, then a marker that only a line input still waiting
    // takes in behind them all, and waits for the line and the marker; the
    // marker is erased again. The screen is in `rows`.
    bool type_then_see(const std::string& keys, const std::string& line, int* row = nullptr) {
        tool.type(keys + "!");
        if (!line_reads(line + "!", row)) return false;
        tool.type("\b");
        return line_reads(line, row);
    }
    // Enter, and the closing text on the row below the line's.
    bool enter_then_see(const char* closing) {
        tool.press_enter();
        return tool.wait_for_text(closing);
    }
    // The final Enter; the tool must end with 0.
    void finish() {
        tool.press_enter();
        DWORD code = 1;
        EXPECT_TRUE(tool.wait_exit(&code)) << tool.last_error();
        EXPECT_EQ(code, 0u);
    }
    std::string row(int y) const { return y >= 0 && y < (int)rows.size() ? rows[y] : "<none>"; }
};

std::string tab_names(void) {
    return fixture_path("e2e_tab_names.dll");
}

// What Tab does to the line, each case a run of its own that calls what the
// line holds at the end: a unique beginning completed whole, a common one of
// several stopped there, a part of one name replacing the line, no
// candidate (or a blank in the line) changing nothing, Backspace erasing
// completed characters like typed ones, names longer than the listing
// prints completed whole from their first five characters.
TEST(Tab, CompletesTheLine) {
    struct Case {
        const char* name;
        std::string keys, line; // what is typed, what the line then reads
        const char* closing;    // after Enter
        std::string result;     // the row below it, if called
    };
    const Case cases[] = {
        {"one name begins with it", "tab_u\t", "tab_unique_function", CALLED, "Result: 13"},
        {"the common beginning of two", "tab_c\t", "tab_common_", NOT_A_FUNCTION, ""},
        {"typing on after it", "tab_c\tb\t", "tab_common_beta", CALLED, "Result: 12"},
        {"a part in the middle of one name", "part_on\t", "middle_part_once", CALLED, "Result: 16"},
        {"a part in two names", "shared\t", "shared", NOT_A_FUNCTION, ""},
        {"no candidate", "zzz\t\t", "zzz", NOT_A_FUNCTION, ""},
        {"a blank in the line", "tab_u 1\t\t", "tab_u 1", NOT_A_FUNCTION, ""},
        {"Backspace after a completion", "tab_u\t\b\b\b\b\b\b\b\b\b", "tab_unique", NOT_A_FUNCTION,
         ""},
        {"Backspace, then Tab again", "tab_u\t\b\b\b\b\b\b\b\b\b\t", "tab_unique_function", CALLED,
         "Result: 13"},
        {"250 characters from the first five", "L250_\t", long_name(250), CALLED, "Result: 250"},
        {"300 characters, longer than listed", "L300_\t", long_name(300), CALLED, "Result: 300"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabRun run;
        ASSERT_TRUE(run.start(tab_names())) << run.tool.last_error();
        // The console is 80 columns wide; the prompt's row is widened for
        // the longest name and the cursor behind it.
        EXPECT_EQ(run.tool.screen_info().dwSize.X, (SHORT)(PROMPT.size() + 300 + 1));
        int row = -1;
        ASSERT_TRUE(run.type_then_see(c.keys, c.line, &row)) << run.row(run.tool.cursor().Y);
        EXPECT_EQ(row, run.prompt_row); // nothing listed: the line is where it began
        EXPECT_EQ(run.row(row + 1), "");
        ASSERT_TRUE(run.enter_then_see(c.closing)) << run.tool.last_error();
        run.rows = run.tool.screen_rows();
        EXPECT_EQ(run.row(row), trimmed(PROMPT + c.line));
        if (!c.result.empty()) {
            EXPECT_EQ(run.row(row + 1), c.result);
        }
        run.finish();
    }
}

// A second Tab that adds nothing lists the candidates below the prompt's
// row, a row each as the listing prints them (cut at 250 characters), then
// the prompt and the line again on the next row, where typing goes on.
TEST(Tab, SecondTabListsTheCandidates) {
    struct Case {
        const char* name;
        std::string keys, line;          // typed before the two Tabs; the line after them
        std::vector<std::string> listed; // the rows the second Tab prints
        std::string more, called;        // typed after them, what the line then reads
        std::string result;
    };
    std::vector<std::string> every;
    for (const std::string& name : LISTED) every.push_back(name.substr(0, 250));
    const Case cases[] = {
        {"a common beginning",
         "tab_c",
         "tab_common_",
         {"tab_common_alpha", "tab_common_beta"},
         "a\t",
         "tab_common_alpha",
         "Result: 11"},
        {"a part in two names",
         "shared",
         "shared",
         {"one_shared_x", "two_shared_y"},
         "_y\t",
         "two_shared_y",
         "Result: 15"},
        {"the empty line: every name", "", "", every, "mi\t", "middle_part_once", "Result: 16"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TabRun run;
        ASSERT_TRUE(run.start(tab_names())) << run.tool.last_error();
        // No marker between the two Tabs: the key before the second must be
        // the first.
        run.tool.type(c.keys + "\t\t");
        int row = -1;
        ASSERT_TRUE(run.type_then_see("", c.line, &row)) << run.row(run.tool.cursor().Y);
        ASSERT_EQ(row, run.prompt_row + (int)c.listed.size() + 1) << [&] {
            std::string all;
            for (const std::string& r : used_rows(run.rows)) all += r.substr(0, 60) + "\n";
            return all;
        }();
        EXPECT_EQ(run.row(run.prompt_row), trimmed(PROMPT + c.line));
        for (size_t i = 0; i < c.listed.size(); i++)
            EXPECT_EQ(run.row(run.prompt_row + 1 + (int)i), c.listed[i]) << i;
        ASSERT_TRUE(run.type_then_see(c.more, c.called)) << run.row(run.tool.cursor().Y);
        ASSERT_TRUE(run.enter_then_see(CALLED)) << run.tool.last_error();
        // A line on the window's bottom row is scrolled up by the result.
        run.rows = run.tool.screen_rows();
        int answer = -1;
        for (size_t i = 0; i < run.rows.size(); i++)
            if (run.rows[i] == trimmed(PROMPT + c.called)) answer = (int)i;
        EXPECT_EQ(run.row(answer + 1), c.result);
        run.finish();
    }
}

// A DLL listed without being loaded completes its names as well: one whose
// DllMain refuses (mapped as an image) and an ARM64 copy (laid out from the
// file). The row that says why stands above the prompt, and the call is
// still refused.
TEST(Tab, CompletesOnADllListedWithoutLoading) {
    TempFolder folder;
    struct Case {
        std::string dll, reason; // the start of the row above the prompt
    };
    const Case cases[] = {
        {fixture_path("e2e_tab_names_refused.dll"), "Not loaded: error 1114"},
        {machine_copy(folder, tab_names(), 0xAA64), "Not loaded: it is built for ARM64"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reason);
        ASSERT_FALSE(c.dll.empty());
        TabRun run;
        ASSERT_TRUE(run.start(c.dll)) << run.tool.last_error();
        EXPECT_EQ(run.row(run.prompt_row - 1).compare(0, c.reason.size(), c.reason), 0)
            << run.row(run.prompt_row - 1);
        EXPECT_EQ(run.row(run.prompt_row - 2), "two_shared_y");
        ASSERT_TRUE(run.type_then_see("tab_u\t", "tab_unique_function"))
            << run.row(run.tool.cursor().Y);
        ASSERT_TRUE(run.enter_then_see(NOT_A_FUNCTION)) << run.tool.last_error();
        run.finish();
    }
}

// Tab after Tab at a line that fills the prompt's row changes nothing and
// writes nothing past the row; a Backspace then and Enter still call the
// name. The final wait for Enter ignores Tab, as it does every control key.
TEST(Tab, ManyTabsAtTheRowsEndAndTabAtTheFinalWait) {
    TabRun run;
    ASSERT_TRUE(run.start(tab_names())) << run.tool.last_error();
    const std::string name = long_name(300);
    ASSERT_TRUE(run.type_then_see("L300_\t", name)) << run.row(run.tool.cursor().Y);
    // One more character fills the row: 28 + 301 cells of 329.
    run.tool.type("x" + std::string(10000, '\t') + "\b!");
    int row = -1;
    ASSERT_TRUE(run.line_reads(name + "!", &row)) << run.row(run.tool.cursor().Y);
    EXPECT_EQ(row, run.prompt_row);
    EXPECT_EQ(run.row(row + 1), "");
    run.tool.type("\b");
    ASSERT_TRUE(run.line_reads(name));
    ASSERT_TRUE(run.enter_then_see(CALLED)) << run.tool.last_error();
    run.tool.type("\tk\t");
    ASSERT_TRUE(run.tool.wait_for_text("Result: 300"));
    for (DWORD waited = 0; waited < WAIT_MS && run.row(row + 3) != "k"; waited += POLL_MS) {
        Sleep(POLL_MS);
        run.rows = run.tool.screen_rows();
    }
    EXPECT_EQ(run.row(row + 1), "Result: 300");
    EXPECT_EQ(run.row(row + 2), CALLED);
    EXPECT_EQ(run.row(row + 3), "k");
    EXPECT_EQ(run.tool.cursor().X, 1);
    run.finish();
}

// A Tab that fills the row to its end (the widest row, 1,312 columns, and
// names longer than its room): the console's cursor stands on the row's
// last cell, where typing goes on after a Backspace, not where it stood
// before the Tab (column 29), nor, after the second Tab's candidates,
// behind the prompt (28).
TEST(Tab, CursorFollowsALineThatFillsTheRow) {
    TabRun run;
    ASSERT_TRUE(run.start(fixture_path("e2e_tab_fills.dll"))) << run.tool.last_error();
    const SHORT width = run.tool.screen_info().dwSize.X;
    ASSERT_EQ(width, 1312);
    const std::string line = "W" + std::string(width - PROMPT.size() - 1, 'w');
    run.tool.type("W\t");
    int row = -1;
    ASSERT_TRUE(run.line_reads(line, &row)) << run.row(run.tool.cursor().Y);
    EXPECT_TRUE(run.tool.wait_for_cursor({(SHORT)(width - 1), (SHORT)row}))
        << "cursor at " << run.tool.cursor().X;
    run.tool.type("\t");
    // Both names below the prompt, a row each, then the prompt again.
    int again = row + 3;
    EXPECT_TRUE(run.tool.wait_for_cursor({(SHORT)(width - 1), (SHORT)again}))
        << "cursor at " << run.tool.cursor().X << "," << run.tool.cursor().Y;
    run.rows = run.tool.screen_rows();
    EXPECT_EQ(run.row(again), trimmed(PROMPT + line));
    ASSERT_TRUE(run.enter_then_see(NOT_A_FUNCTION)) << run.tool.last_error();
    run.finish();
}

// A DLL that locked the page of its export directory while loading lists
// the empty line alone: Tab after Tab walks what the listing walked, finds
// no name, and neither faults nor changes the line. No name is looked up
// (the system's lookup faults on the page and hangs); the driver ends the tool.
TEST(Tab, LockedExportDirectoryCompletesNothing) {
    TabRun run;
    ASSERT_TRUE(run.start(fixture_path("lib_self_locked_exports.dll"))) << run.tool.last_error();
    EXPECT_EQ(run.prompt_row, 1);
    int row = -1;
    ASSERT_TRUE(run.type_then_see("\t\t\t", "", &row)) << run.row(run.tool.cursor().Y);
    EXPECT_EQ(row, 1);
    EXPECT_TRUE(run.tool.running());
    EXPECT_EQ(used_rows(run.tool.screen_rows()).size(), 2u);
}

} // namespace
