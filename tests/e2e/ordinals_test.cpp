// Exports without a name, end to end: their "#N" rows after the names, calls
// by "#N" with arguments, Tab over the rows, and the refusals. The fixture
// (ordinals.cpp, ordinals.def) has the names named_five, named_three and
// named_twelve on ordinals 5, 3 and 12, and nameless exports on 7, 10, 15
// and 17 (a forwarder to kernel32's GetCurrentProcessId); each function
// returns its ordinal, #10 ten times its first argument plus its second.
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

const std::vector<std::string> LISTED = {"",   "named_five", "named_three", "named_twelve",
                                         "#7", "#10",        "#15",         "#17"};

std::string trimmed(const std::string& text) {
    size_t end = text.find_last_not_of(' ');
    return end == std::string::npos ? "" : text.substr(0, end + 1);
}

// One run of the tool on a DLL, from its start to its prompt.
struct ToolRun {
    ToolDriver tool;
    int prompt_row = -1;
    std::vector<std::string> rows;

    bool start(const std::string& dll) {
        if (!tool.start(" \"" + dll + "\"") || !tool.attach_console()) return false;
        if (!tool.wait_for_text(trimmed(PROMPT))) return false;
        rows = tool.screen_rows();
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i] == trimmed(PROMPT)) prompt_row = (int)i;
        return prompt_row >= 0;
    }
    // The rows above the prompt's, from the first.
    std::vector<std::string> listing() const {
        return std::vector<std::string>(rows.begin(), rows.begin() + prompt_row);
    }
    // Waits until the cursor's row reads the prompt and `line`; the screen
    // is then in `rows`, the row's number in `*row`.
    bool line_reads(const std::string& line, int* row) {
        std::string want = trimmed(PROMPT + line);
        for (DWORD waited = 0; waited < WAIT_MS; waited += POLL_MS) {
            rows = tool.screen_rows();
            int y = tool.cursor().Y;
            if (y >= 0 && y < (int)rows.size() && rows[y] == want) {
                *row = y;
                return true;
            }
            if (!tool.running()) return false;
            Sleep(POLL_MS);
        }
        return false;
    }
    // Types the line and Enter; the rows below the prompt's once `closing`
    // shows, the first `count` of them. A listing that filled the buffer
    // moves the prompt's row up with each new row.
    std::vector<std::string> answer(const std::string& line, const char* closing, size_t count) {
        tool.type(line);
        tool.press_enter();
        std::vector<std::string> below;
        if (!tool.wait_for_text(closing)) return below;
        rows = tool.screen_rows();
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i].compare(0, PROMPT.size() - 1, PROMPT, 0, PROMPT.size() - 1) == 0)
                prompt_row = (int)i;
        for (size_t i = 0; i < count; i++) {
            size_t at = (size_t)prompt_row + 1 + i;
            below.push_back(at < rows.size() ? rows[at] : "<none>");
        }
        return below;
    }
    void finish() {
        tool.press_enter();
        DWORD code = 1;
        EXPECT_TRUE(tool.wait_exit(&code)) << tool.last_error();
        EXPECT_EQ(code, 0u);
    }
    std::string row(int y) const { return y >= 0 && y < (int)rows.size() ? rows[y] : "<none>"; }
};

std::string ordinals_dll() {
    return fixture_path("e2e_ordinals.dll");
}

// The names in the order of the name table, then a "#N" row for each export
// without a name, in ascending order; gaps have none.
TEST(Ordinals, ListedAfterTheNames) {
    ToolRun run;
    ASSERT_TRUE(run.start(ordinals_dll())) << run.tool.last_error();
    EXPECT_EQ(run.listing(), LISTED);
    run.answer("", NOT_A_FUNCTION, 1);
    run.finish();
}

// Each line a run of its own: the nameless exports and the named ones by
// their ordinals, with arguments as for a name; every ordinal the DLL does
// not export, and '#' without digits, is no function.
TEST(Ordinals, CalledByOrdinal) {
    const struct {
        std::string line, answer;
    } cases[] = {
        {"#7", "Result: 7"},
        {"#15", "Result: 15"},
        {"#10 4 2", "Result: 42"},
        {"#10   2    4  ", "Result: 24"},
        {"#010 1 2", "Result: 12"},
        {"#3", "Result: 3"}, // a named export, by its ordinal
        {"#12", "Result: 12"},
        {"#10 4 x", "Error, argument 2 cannot be read ("}, // its reason follows
        {"#6", NOT_A_FUNCTION},                            // a gap
        {"#2", NOT_A_FUNCTION},                            // below the table's Base
        {"#18", NOT_A_FUNCTION},                           // beyond the table
        {"#65539", NOT_A_FUNCTION},                        // 3 above 65,536: no 16-bit ordinal
        {"#0", NOT_A_FUNCTION},
        {"#", NOT_A_FUNCTION},
        {"#x", NOT_A_FUNCTION},
        {"#7x", NOT_A_FUNCTION},
        {"# 7", NOT_A_FUNCTION},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("typed '" + c.line + "'");
        ToolRun run;
        ASSERT_TRUE(run.start(ordinals_dll())) << run.tool.last_error();
        bool called = c.answer.compare(0, 7, "Result:") == 0;
        std::vector<std::string> below =
            run.answer(c.line, called ? CALLED : "Press enter to quit", 2);
        EXPECT_EQ(run.row(run.prompt_row), trimmed(PROMPT + c.line));
        ASSERT_EQ(below.size(), 2u);
        if (c.answer.back() == '(') {
            // An argument that cannot be read: the row begins so, and may run
            // on over the next.
            EXPECT_EQ(below[0].compare(0, c.answer.size(), c.answer), 0) << below[0];
        } else {
            EXPECT_EQ(below, (std::vector<std::string>{c.answer, called ? CALLED : ""}));
        }
        run.finish();
    }
}

// A nameless export that forwards to another DLL is found by the loader's
// own lookup by ordinal: kernel32's GetCurrentProcessId gives the tool's id.
TEST(Ordinals, ForwarderCalledThroughTheLoader) {
    ToolRun run;
    ASSERT_TRUE(run.start(ordinals_dll())) << run.tool.last_error();
    EXPECT_EQ(run.answer("#17", CALLED, 1),
              std::vector<std::string>{"Result: " + std::to_string(run.tool.process_id())});
    run.finish();
}

// Tab takes the rows as names: '#' and two Tabs list every one below the
// prompt; "#1" and Tab stops at their common beginning, a second Tab lists
// those it could go on with, and a unique beginning completes.
TEST(Ordinals, TabOverTheRows) {
    const struct {
        std::string keys, line;
        std::vector<std::string> listed;
        std::string more, called, result;
    } cases[] = {
        {"#\t\t", "#", {"#7", "#10", "#15", "#17"}, "7", "#7", "Result: 7"},
        {"#1\t\t", "#1", {"#10", "#15", "#17"}, "5", "#15", "Result: 15"},
        {"#15\t", "#15", {}, "", "#15", "Result: 15"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("typed '" + c.keys + "'");
        ToolRun run;
        ASSERT_TRUE(run.start(ordinals_dll())) << run.tool.last_error();
        run.tool.type(c.keys + "!");
        int row = -1;
        ASSERT_TRUE(run.line_reads(c.line + "!", &row)) << run.row(run.tool.cursor().Y);
        EXPECT_EQ(row, run.prompt_row + (int)(c.listed.empty() ? 0 : c.listed.size() + 1));
        for (size_t i = 0; i < c.listed.size(); i++)
            EXPECT_EQ(run.row(run.prompt_row + 1 + (int)i), c.listed[i]) << i;
        run.tool.type("\b" + c.more);
        ASSERT_TRUE(run.line_reads(c.called, &row)) << run.row(run.tool.cursor().Y);
        run.tool.press_enter();
        ASSERT_TRUE(run.tool.wait_for_text(CALLED)) << run.tool.last_error();
        run.rows = run.tool.screen_rows();
        EXPECT_EQ(run.row(row + 1), c.result);
        run.finish();
    }
}

// A DLL of one nameless export lists its "#1" and calls it; one listed
// without being loaded (its DllMain refuses) lists the same rows, the Not
// loaded row after them, and calls nothing.
TEST(Ordinals, NamelessOnlyAndNotLoaded) {
    {
        ToolRun run;
        ASSERT_TRUE(run.start(fixture_path("lib_ordinal_only.dll"))) << run.tool.last_error();
        EXPECT_EQ(run.listing(), (std::vector<std::string>{"", "#1"}));
        EXPECT_EQ(run.answer("#1", CALLED, 1), std::vector<std::string>{"Result: 7"});
        run.finish();
    }
    for (const char* line : {"#7", "#3", "#1"}) {
        SCOPED_TRACE(line);
        ToolRun run;
        ASSERT_TRUE(run.start(fixture_path("e2e_ordinals_refused.dll"))) << run.tool.last_error();
        std::vector<std::string> listing = run.listing();
        ASSERT_EQ(listing.size(), LISTED.size() + 1);
        EXPECT_EQ(std::vector<std::string>(listing.begin(), listing.end() - 1), LISTED);
        EXPECT_EQ(listing.back().compare(0, 22, "Not loaded: error 1114"), 0) << listing.back();
        EXPECT_EQ(run.answer(line, NOT_A_FUNCTION, 1), std::vector<std::string>{NOT_A_FUNCTION});
        run.finish();
    }
}

// A real DLL: Wine's shlwapi exports most of its functions by ordinal
// alone; #25 and #27 forward to user32's IsCharAlphaW and IsCharLowerW.
TEST(Ordinals, SystemLibraryCalledByOrdinal) {
    const struct {
        const char* line;
        const char* result;
    } cases[] = {{"#25 65", "Result: 1"}, {"#27 65", "Result: 0"}, {"#27 97", "Result: 1"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        ToolRun run;
        ASSERT_TRUE(run.start("C:\\windows\\system32\\shlwapi.dll")) << run.tool.last_error();
        EXPECT_EQ(run.answer(c.line, CALLED, 1), std::vector<std::string>{c.result});
        run.finish();
    }
}

} // namespace
