// The shipped tool from file dialog to exit, driven the way a person would:
// the dialog answered, the console read back, keys typed.
#include "tests/e2e/tool_driver.h"

#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char PROMPT[] = "Enter the function to call: ";
// Rows are read with their trailing blanks cut, the prompt's own included.
const char PROMPT_ROW[] = "Enter the function to call:";
const char CALLED[] = "Function called! Press enter to quit";
const char NOT_A_FUNCTION[] = "Error, not a function! Press enter to quit";

// One run up to the prompt: the dialog answered with `file`, the console
// attached, the prompt on screen. Gives the row of the prompt.
struct PromptRun {
    ToolDriver tool;
    std::vector<std::string> rows;
    int prompt_row = -1;
    int answer_row = -1; // the prompt's row after the answer: it may have scrolled
    std::string dialog_title;

    bool reach_prompt(const std::string& file, const std::string& arguments = "") {
        if (!tool.start(arguments) || !tool.answer_dialog(file, &dialog_title) ||
            !tool.attach_console() || !tool.wait_for_text(PROMPT_ROW))
            return false;
        rows = tool.screen_rows();
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i] == PROMPT_ROW) prompt_row = (int)i;
        return prompt_row >= 0;
    }
    // Types a name and Enter, waits for the closing text, reads the screen.
    bool answer(const std::string& name, const char* closing) {
        tool.type(name);
        tool.press_enter();
        if (!tool.wait_for_text(closing)) return false;
        rows = tool.screen_rows();
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i].compare(0, strlen(PROMPT_ROW), PROMPT_ROW) == 0) answer_row = (int)i;
        return answer_row >= 0;
    }
    // Types the last line and Enter; the tool must then end with exit code 0.
    void finish(const std::string& last_line = "") {
        tool.type(last_line);
        tool.press_enter();
        DWORD code = 1;
        ASSERT_TRUE(tool.wait_exit(&code)) << tool.last_error();
        EXPECT_EQ(code, 0u);
    }
    std::string row(int i) const { return i >= 0 && i < (int)rows.size() ? rows[i] : "(no row)"; }
};

TEST(Dialogue, ListsExportsCallsAndWaitsForEnter) {
    PromptRun run;
    ASSERT_TRUE(run.reach_prompt(fixture_path("e2e_abc.dll"))) << run.tool.last_error();
    EXPECT_EQ(run.dialog_title, "Choose a DLL");
    // An empty line first, then the names in table order, then the prompt.
    ASSERT_EQ(run.prompt_row, 4);
    EXPECT_EQ(run.row(0), "");
    EXPECT_EQ(run.row(1), "A");
    EXPECT_EQ(run.row(2), "B");
    EXPECT_EQ(run.row(3), "C");
    COORD at_prompt = run.tool.cursor();
    EXPECT_EQ(at_prompt.X, (SHORT)strlen(PROMPT));
    EXPECT_EQ(at_prompt.Y, 4);

    ASSERT_TRUE(run.answer("A", CALLED)) << run.tool.last_error();
    EXPECT_EQ(run.row(4), std::string(PROMPT) + "A");
    EXPECT_EQ(run.row(5), "Result: -1");
    EXPECT_EQ(run.row(6), CALLED);
    COORD waiting = run.tool.cursor();
    EXPECT_EQ(waiting.X, 0);
    EXPECT_EQ(waiting.Y, 7);

    // What is typed before the last Enter is echoed and changes nothing.
    run.tool.type("B quit");
    ASSERT_TRUE(run.tool.wait_for_text("B quit"));
    EXPECT_EQ(run.tool.screen_rows()[7], "B quit");
    EXPECT_TRUE(run.tool.running());
    run.finish();
}

TEST(Dialogue, CommandLineIsIgnored) {
    for (const char* arguments : {" /x --help", " \"a b\" c:\\nothing.dll -1"}) {
        SCOPED_TRACE(arguments);
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt(fixture_path("e2e_abc.dll"), arguments))
            << run.tool.last_error();
        EXPECT_EQ(run.prompt_row, 4);
        EXPECT_EQ(run.row(3), "C");
        ASSERT_TRUE(run.answer("C", CALLED)) << run.tool.last_error();
        EXPECT_EQ(run.row(5), "Result: 3");
        run.finish();
    }
}

struct CallCase {
    const char* name;
    const char* result;
};
const CallCase call_cases[] = {
    {"minus_one", "Result: -1"},
    {"all_bits", "Result: -1"},
    {"smallest", "Result: -2147483648"},
    {"largest", "Result: 2147483647"},
    {"above_32_bits", "Result: 5"},
    // Removes 12 bytes of arguments that were never pushed; the tool must
    // carry on as if nothing happened.
    {"stdcall_three", "Result: 12345"},
};

TEST(Dialogue, ResultsAreSigned32BitNumbers) {
    for (const CallCase& c : call_cases) {
        SCOPED_TRACE(c.name);
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt(fixture_path("e2e_results.dll"))) << run.tool.last_error();
        ASSERT_TRUE(run.answer(c.name, CALLED)) << run.tool.last_error();
        EXPECT_EQ(run.row(run.answer_row), std::string(PROMPT) + c.name);
        EXPECT_EQ(run.row(run.answer_row + 1), c.result);
        EXPECT_EQ(run.row(run.answer_row + 2), CALLED);
        run.finish();
    }
}

// Functions that overwrite the registers their caller keeps, move the stack
// pointer or leave the direction flag set (the library tests' fixture).
const CallCase hostile_cases[] = {
#if defined(__i386__)
    {"clobber_ebx", "Result: 7"},  {"clobber_esi", "Result: 7"},       {"clobber_edi", "Result: 7"},
    {"zero_ebp", "Result: 7"},     {"clobber_all_ret20", "Result: 7"},
#elif defined(__x86_64__)
    {"clobber_all_ret40", "Result: 7"}, {"clobber_xmm", "Result: 7"},
    {"misalign_rsp", "Result: 7"},      {"wide_result", "Result: 5"},
#endif
    {"leave_df_set", "Result: 7"},
};

TEST(Dialogue, CallSurvivesCalleeBreakingRegisterRules) {
    for (const CallCase& c : hostile_cases) {
        SCOPED_TRACE(c.name);
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt(fixture_path("lib_hostile_calls.dll")))
            << run.tool.last_error();
        ASSERT_TRUE(run.answer(c.name, CALLED)) << run.tool.last_error();
        EXPECT_EQ(run.row(run.answer_row + 1), c.result);
        EXPECT_EQ(run.row(run.answer_row + 2), CALLED);
        run.finish();
    }
}

struct EndingCase {
    std::string file;
    int prompt_row; // 1 when the listing is the empty line alone
    const char* typed;
};
const EndingCase not_a_function_cases[] = {
    {fixture_path("e2e_abc.dll"), 4, "a"},  // letter case counts
    {fixture_path("e2e_abc.dll"), 4, ""},   // Enter alone
    {fixture_path("e2e_abc.dll"), 4, "D"},  // not exported
    {fixture_path("e2e_abc.dll"), 4, "A "}, // a trailing blank is part of the name
    {fixture_path("e2e_text.dll"), 1, "A"}, // opens, but is no library
    {fixture_path("e2e_noexports.dll"), 1, "DllEntry"},
    // The other tool's kind of DLL (x86-64 for dllpeek.exe, i686 for
    // dllpeek64.exe): it opens as a file but does not load.
    // DLLs that damaged their own image while loading: headers locked,
    // e_lfanew rewritten. The system's lookup finds nothing either.
    {fixture_path("lib_self_locked_headers.dll"), 1, "A"},
    {fixture_path("lib_self_moved_headers.dll"), 1, "A"},
    {windows_path(OTHER_KIND_FIXTURE_DIR "/e2e_abc.dll"), 1, "A"},
};

TEST(Dialogue, SecondEnding) {
    for (const EndingCase& c : not_a_function_cases) {
        SCOPED_TRACE(c.file + " typed '" + c.typed + "'");
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt(c.file)) << run.tool.last_error();
        ASSERT_EQ(run.prompt_row, c.prompt_row);
        if (c.prompt_row == 1) {
            EXPECT_EQ(run.row(0), "");
        }
        ASSERT_TRUE(run.answer(c.typed, NOT_A_FUNCTION)) << run.tool.last_error();
        std::string typed_row = std::string(PROMPT) + c.typed;
        typed_row = typed_row.substr(0, typed_row.find_last_not_of(' ') + 1);
        EXPECT_EQ(run.answer_row, c.prompt_row);
        EXPECT_EQ(run.row(c.prompt_row), typed_row);
        EXPECT_EQ(run.row(c.prompt_row + 1), NOT_A_FUNCTION);
        EXPECT_EQ(run.row(c.prompt_row + 2), "");
        run.finish("A");
    }
}

// A DLL that locked the page of its export directory while loading: the
// listing is the empty line, and the tool waits at the prompt. The lookup of
// a typed name would be the system loader's business, and Wine's faults on
// the locked page inside its own lookup, after which the process hangs; so
// no name is typed, and the driver ends the tool.
TEST(Dialogue, LockedExportDirectoryListsNothing) {
    PromptRun run;
    ASSERT_TRUE(run.reach_prompt(fixture_path("lib_self_locked_exports.dll")))
        << run.tool.last_error();
    EXPECT_EQ(run.prompt_row, 1);
    EXPECT_EQ(run.row(0), "");
    Sleep(200); // time to fault, had the listing touched the locked page
    EXPECT_TRUE(run.tool.running());
    EXPECT_EQ(used_rows(run.tool.screen_rows()).size(), 2u);
}

// A cancelled dialog and a name of a missing file both end in one message
// box over the still empty console, then exit code 0 without a listing.
TEST(Dialogue, FileThatCannotBeOpenedGetsOneMessageBox) {
    std::string folder = temp_folder("missing");
    TempFolderRemoval removal{folder};
    for (int cancelled = 0; cancelled < 2; cancelled++) {
        SCOPED_TRACE(cancelled ? "cancelled" : "missing file");
        ToolDriver tool;
        ASSERT_TRUE(tool.start()) << tool.last_error();
        if (cancelled)
            ASSERT_TRUE(tool.cancel_dialog()) << tool.last_error();
        else
            ASSERT_TRUE(tool.answer_dialog(folder + "\\missing.dll")) << tool.last_error();
        ASSERT_TRUE(tool.attach_console()) << tool.last_error();
        std::string caption, text;
        // The box is found first, then the console read while it is shown.
        HWND box = tool.wait_window("#32770", "Error");
        ASSERT_NE(box, nullptr);
        EXPECT_TRUE(used_rows(tool.screen_rows()).empty());
        EXPECT_NE(GetDlgItem(box, IDOK), nullptr);
        EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
        ASSERT_TRUE(tool.answer_message_box(&caption, &text)) << tool.last_error();
        EXPECT_EQ(caption, "Error");
        EXPECT_EQ(text, "File does not exist");
        DWORD code = 1;
        ASSERT_TRUE(tool.wait_exit(&code)) << tool.last_error();
        EXPECT_EQ(code, 0u);
    }
    // Nothing was created where the missing file was named.
    EXPECT_EQ(GetFileAttributesA((folder + "\\missing.dll").c_str()), INVALID_FILE_ATTRIBUTES);
}

// A tool that cannot have a console says so in one message box and ends in
// order, instead of running its dialogue on nothing.
TEST(Dialogue, NoConsoleGetsOneMessageBox) {
    ToolDriver tool;
    ASSERT_TRUE(tool.start_sharing_console()) << tool.last_error();
    ASSERT_TRUE(tool.answer_dialog(fixture_path("e2e_abc.dll"))) << tool.last_error();
    std::string caption, text;
    ASSERT_TRUE(tool.answer_message_box(&caption, &text)) << tool.last_error();
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(text, "No console could be opened");
    DWORD code = 1;
    ASSERT_TRUE(tool.wait_exit(&code)) << tool.last_error();
    EXPECT_EQ(code, 0u);
}

// A console of black text on black is a console all the same, though the
// colour that con_open gives back is then 0.
TEST(Dialogue, BlackOnBlackConsoleIsAConsole) {
    PromptRun run;
    run.tool.set_console_colour(0);
    ASSERT_TRUE(run.reach_prompt(fixture_path("e2e_abc.dll"))) << run.tool.last_error();
    EXPECT_EQ(run.prompt_row, 4);
    EXPECT_EQ(run.tool.attribute_at({0, (SHORT)run.prompt_row}), 0);
    ASSERT_TRUE(run.answer("B", CALLED)) << run.tool.last_error();
    EXPECT_EQ(run.row(run.answer_row + 1), "Result: 2");
    run.finish();
}

// A folder named with characters outside the driver's ANSI code page (1252):
// the tool's manifest makes its own ANSI code page UTF-8, so the dialog, the
// existence test and the loader all see the real path.
TEST(Dialogue, PathOutsideTheAnsiCodePage) {
    std::string base = temp_folder("non-ascii");
    TempFolderRemoval removal{base};
    std::string folder = base + "\\\xE6\x97\xA5\xE6\x9C\xAC"; // U+65E5 U+672C in UTF-8
    ASSERT_TRUE(CreateDirectoryW(utf16(folder).c_str(), nullptr));
    std::string copy = folder + "\\abc.dll";
    ASSERT_TRUE(CopyFileW(utf16(fixture_path("e2e_abc.dll")).c_str(), utf16(copy).c_str(), FALSE));
    PromptRun run;
    ASSERT_TRUE(run.reach_prompt(copy)) << run.tool.last_error();
    ASSERT_EQ(run.prompt_row, 4);
    EXPECT_EQ(std::vector<std::string>(run.rows.begin(), run.rows.begin() + 4),
              (std::vector<std::string>{"", "A", "B", "C"}));
    ASSERT_TRUE(run.answer("B", CALLED)) << run.tool.last_error();
    EXPECT_EQ(run.row(run.answer_row + 1), "Result: 2");
    run.finish();
}

TEST(Dialogue, LongListingScrollsItsLastNamesAboveThePrompt) {
    PromptRun run;
    ASSERT_TRUE(run.reach_prompt(fixture_path("e2e_many.dll"))) << run.tool.last_error();
    // The window's bottom row holds the prompt; the buffer scrolled under it.
    ASSERT_EQ(run.prompt_row, 24);
    // Names sort as text in the name table: the last is not export_3000.
    std::vector<std::string> all;
    for (int i = 1; i <= MANY_EXPORTS; i++) all.push_back("export_" + std::to_string(i));
    std::sort(all.begin(), all.end());
    std::vector<std::string> tail(all.end() - 24, all.end());
    EXPECT_EQ(std::vector<std::string>(run.rows.begin(), run.rows.begin() + 24), tail);
    ASSERT_TRUE(run.answer("export_1", CALLED)) << run.tool.last_error();
    // Each line after the prompt scrolled the buffer once more.
    EXPECT_EQ(run.answer_row, 21);
    EXPECT_EQ(run.row(21), std::string(PROMPT) + "export_1");
    EXPECT_EQ(run.row(22), "Result: 77");
    EXPECT_EQ(run.row(23), CALLED);
    run.finish();
}

std::vector<std::string> read_lines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream in(path);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

TEST(Dialogue, SystemLibraryMatchesAnIndependentReader) {
    const char* names_file = getenv("DLLPEEK_KERNEL32_NAMES");
    ASSERT_NE(names_file, nullptr) << "run through run_dialogue_test.sh";
    std::vector<std::string> names = read_lines(names_file);
    ASSERT_GT(names.size(), 24u);
    PromptRun run;
    ASSERT_TRUE(run.reach_prompt("C:\\windows\\system32\\kernel32.dll")) << run.tool.last_error();
    ASSERT_EQ(run.prompt_row, 24);
    EXPECT_EQ(std::vector<std::string>(run.rows.begin(), run.rows.begin() + 24),
              std::vector<std::string>(names.end() - 24, names.end()));
    ASSERT_TRUE(run.answer("GetCurrentProcessId", CALLED)) << run.tool.last_error();
    EXPECT_EQ(run.row(run.answer_row + 1), "Result: " + std::to_string(run.tool.process_id()));
    run.finish();
}

std::string file_bytes(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

std::vector<std::string> folder_listing(const std::string& folder) {
    std::vector<std::string> names;
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((folder + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(found.cFileName + std::string(" ") +
                        std::to_string(found.ftLastWriteTime.dwLowDateTime) + " " +
                        std::to_string(found.nFileSizeLow));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Dialogue, ChosenFileStaysUnchangedAndNothingIsCreated) {
    std::string folder = temp_folder("unchanged");
    TempFolderRemoval removal{folder};
    std::string copy = folder + "\\abc.dll";
    ASSERT_TRUE(CopyFileA(fixture_path("e2e_abc.dll").c_str(), copy.c_str(), FALSE));
    std::string bytes = file_bytes(copy);
    std::vector<std::string> before = folder_listing(folder);
    PromptRun run;
    ASSERT_TRUE(run.reach_prompt(copy)) << run.tool.last_error();
    ASSERT_TRUE(run.answer("B", CALLED)) << run.tool.last_error();
    EXPECT_EQ(run.row(run.answer_row + 1), "Result: 2");
    run.finish();
    EXPECT_EQ(folder_listing(folder), before);
    EXPECT_EQ(file_bytes(copy), bytes);
}

} // namespace
