// DLLs that cannot be loaded to run, as the shipped tool shows them: import
// cycles whose load fails, DLLs whose DllMain meets a delay-load failure,
// one needing a DLL whose every path is too long for the loader, one whose
// DllMain raises a code of its own. Each is listed with the row that says
// why, and no name of it is called.
#include "tests/e2e/tool_driver.h"

#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

const char PROMPT_ROW[] = "Enter the function to call:"; // trailing blanks cut
const char NOT_A_FUNCTION[] = "Error, not a function! Press enter to quit";

// One run of the tool with the file on its command line: up to the prompt,
// the rows read back, a name typed, the closing line read, Enter, the end.
struct ToolRun {
    ToolDriver tool;
    std::vector<std::string> rows;
    int prompt_row = -1;

    bool reach_prompt(const std::string& file) {
        if (!tool.start(" \"" + file + "\"") || !tool.attach_console() ||
            !tool.wait_for_text(PROMPT_ROW))
            return false;
        rows = tool.screen_rows();
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i] == PROMPT_ROW) prompt_row = (int)i;
        return prompt_row >= 0;
    }
    // Types the name and Enter; gives the row below the prompt's once it
    // reads `closing`, else what it read.
    std::string answer(const std::string& name, const std::string& closing) {
        tool.type(name);
        tool.press_enter();
        tool.wait_for_text(closing);
        rows = tool.screen_rows();
        return prompt_row + 1 < (int)rows.size() ? rows[prompt_row + 1] : "(no row)";
    }
    void finish() {
        tool.press_enter();
        DWORD code = 1;
        ASSERT_TRUE(tool.wait_exit(&code)) << tool.last_error();
        EXPECT_EQ(code, 0u);
    }
};

struct NotLoadedCase {
    const char* file;
    std::vector<std::string> names;
    std::string reason;
};
const std::string NEEDS_NOWHERE = "Not loaded: it needs lib_nowhere.dll, which was not found";
const NotLoadedCase not_loaded_cases[] = {
    // Import cycles: two DLLs, opened from either end; a DLL that imports
    // itself; three DLLs, opened from the first and from the one that needs
    // the DLL found nowhere. Wine leaves what the failed load met behind, as
    // loaded: `f` would read a word its DllMain never set and jump through
    // imports never bound.
    {"lib_cycle_a.dll", {"cycle_a_value", "f"}, NEEDS_NOWHERE},
    {"lib_cycle_b.dll", {"cycle_b_value", "f"}, NEEDS_NOWHERE},
    {"lib_cycle_self.dll", {"cycle_self_value", "f"}, NEEDS_NOWHERE},
    {"lib_cycle3_a.dll", {"cycle3_a_value", "f"}, NEEDS_NOWHERE},
    {"lib_cycle3_c.dll", {"cycle3_c_value", "f"}, NEEDS_NOWHERE},
    // A DllMain calling a delay-loaded import: its DLL found nowhere, or a
    // function its DLL lacks (both Wine's error 317, which has no text).
    {"lib_delay_absent_module.dll",
     {"f", "own_value"},
     "Not loaded: it needs lib_delay_absent.dll, which was not found"},
    {"lib_delay_absent_function.dll",
     {"f", "own_value"},
     "Not loaded: it needs not_in_kernel32 from kernel32.dll, which was not found"},
    // A function imported by its ordinal alone: the ordinal in decimal.
    {"lib_delay_absent_ordinal.dll",
     {"f", "own_value"},
     "Not loaded: it needs #1234 from version.dll, which was not found"},
    // A raised delay-load failure whose record says what is not so: a DLL
    // not found that is found everywhere (kernel32.dll), a function whose
    // name cannot be read. Only what was checked is said.
    {"lib_made_up_delay_module.dll", {"A", "B"}, "Not loaded: error 317 (exception C06D007E)"},
    {"lib_made_up_delay_function.dll",
     {"A", "B"},
     "Not loaded: it needs a function from kernel32.dll, which was not found"},
    // Every path to the missing DLL is too long for the loader (error 206):
    // not found all the same, and named, cut to the row.
    {"lib_needs_far_absent.dll",
     {"call_sibling", "own_value"},
     "Not loaded: it needs " FAR_ABSENT_NAME ".dll, which was not found"},
    // An error without a text of the system's: the exception that failed it.
    {"lib_raises_on_attach.dll", {"A", "B"}, "Not loaded: error 3762556929 (exception E0441001)"},
};

TEST(NotLoaded, ListedWithTheReasonAndNothingCalled) {
    for (const NotLoadedCase& c : not_loaded_cases) {
        SCOPED_TRACE(c.file);
        ToolRun run;
        ASSERT_TRUE(run.reach_prompt(fixture_path(c.file))) << run.tool.last_error();
        std::vector<std::string> listing{""};
        listing.insert(listing.end(), c.names.begin(), c.names.end());
        SHORT width = run.tool.screen_info().dwSize.X;
        listing.push_back(c.reason.substr(0, width - 1));
        ASSERT_EQ(run.prompt_row, (int)listing.size());
        EXPECT_EQ(std::vector<std::string>(run.rows.begin(), run.rows.begin() + listing.size()),
                  listing);
        // `f` where the DLL has one: every listed name goes the same way.
        std::string name = c.names[0];
        for (const std::string& listed : c.names)
            if (listed == "f") name = listed;
        EXPECT_EQ(run.answer(name, NOT_A_FUNCTION), NOT_A_FUNCTION);
        run.finish();
    }
}

// A delay-load failure inside a called function ends the call as any
// exception does, with its code.
TEST(NotLoaded, DelayLoadFailureInTheFunctionEndsTheCall) {
    ToolRun run;
    ASSERT_TRUE(run.reach_prompt(fixture_path("lib_delay_in_function.dll")))
        << run.tool.last_error();
    EXPECT_EQ(std::vector<std::string>(run.rows.begin(), run.rows.begin() + 3),
              (std::vector<std::string>{"", "f", "own_value"}));
    ASSERT_EQ(run.prompt_row, 3); // loaded: no row of why not
    const std::string line = "Error, exception C06D007F in the function! Press enter to quit";
    EXPECT_EQ(run.answer("f", line), line);
    run.finish();
}

} // namespace
