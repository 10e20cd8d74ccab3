// The shipped tool from file dialog to exit, driven the way a person would:
// the dialog answered, the console read back, keys typed.
#include "tests/e2e/tool_driver.h"

#include "runtime/library/pe_format.h"
#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <tlhelp32.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

const char PROMPT[] = "Enter the function to call: ";
// Rows are read with their trailing blanks cut, the prompt's own included.
const char PROMPT_ROW[] = "Enter the function to call:";
const char CALLED[] = "Function called! Press enter to quit";
const char NOT_A_FUNCTION[] = "Error, not a function! Press enter to quit";

// One run up to the prompt: the dialog answered with `file` (or the path
// given on the command line), the console attached, the prompt on screen.
// Gives the row of the prompt.
struct PromptRun {
    ToolDriver tool;
    std::vector<std::string> rows;
    int prompt_row = -1;
    int answer_row = -1; // the prompt's row after the answer: it may have scrolled
    std::string dialog_title;
    bool share_console = false; // start the tool on a console of the driver's
    bool twin = false;          // the dialogue runs in the twin the tool starts
    bool tool_had_console = false;

    bool reach_prompt(const std::string& file) { return reach(&file, ""); }
    // No dialog: the path comes in `arguments`.
    bool reach_prompt_given(const std::string& arguments) { return reach(nullptr, arguments); }
    // No dialog: the file, quoted, on the command line. For the tests of
    // what comes after the choice, which is the same either way; a run
    // through the dialog costs about half a second more.
    bool reach_prompt_with(const std::string& file) {
        return reach_prompt_given(" \"" + file + "\"");
    }

    bool reach(const std::string* file, const std::string& arguments) {
        if (!(share_console ? tool.start_sharing_console(arguments) : tool.start(arguments)))
            return false;
        if (file && !tool.answer_dialog(*file, &dialog_title)) return false;
        if (twin) {
            if (!tool.follow_twin()) return false;
            tool_had_console = tool.has_console(tool.tool_id());
        }
        if (!tool.attach_console() || !tool.wait_for_text(PROMPT_ROW)) return false;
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
    // Types the last line and Enter; the tool must then end with the exit
    // code, 0 unless told.
    void finish(const std::string& last_line = "", DWORD want = 0) {
        tool.type(last_line);
        tool.press_enter();
        DWORD code = 1;
        ASSERT_TRUE(tool.wait_exit(&code)) << tool.last_error();
        EXPECT_EQ(code, want);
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
    // The cursor comes to the console after the rows that show it.
    EXPECT_TRUE(run.tool.wait_for_cursor({(SHORT)strlen(PROMPT), 4})) << run.tool.last_error();
    // Every name fits the prompt's row: the console stays as it opened.
    CONSOLE_SCREEN_BUFFER_INFO screen = run.tool.screen_info();
    EXPECT_EQ(screen.dwSize.X, 80);
    EXPECT_EQ(screen.srWindow.Right - screen.srWindow.Left + 1, 80);

    ASSERT_TRUE(run.answer("A", CALLED)) << run.tool.last_error();
    EXPECT_EQ(run.row(4), std::string(PROMPT) + "A");
    EXPECT_EQ(run.row(5), "Result: -1");
    EXPECT_EQ(run.row(6), CALLED);
    EXPECT_TRUE(run.tool.wait_for_cursor({0, 7})) << run.tool.last_error();

    // What is typed before the last Enter is echoed and changes nothing.
    run.tool.type("B quit");
    ASSERT_TRUE(run.tool.wait_for_text("B quit"));
    EXPECT_EQ(run.tool.screen_rows()[7], "B quit");
    EXPECT_TRUE(run.tool.running());
    run.finish();
}

std::vector<std::string> first_rows(const PromptRun& run, size_t n) {
    return std::vector<std::string>(run.rows.begin(),
                                    run.rows.begin() + std::min(n, run.rows.size()));
}

// The rest of a run of e2e_abc.dll from its prompt: the listing of A, B and
// C, the call of `name` with its result line, the end with exit code 0.
void expect_abc_run(PromptRun& run, const char* name, const char* result) {
    ASSERT_EQ(run.prompt_row, 4);
    EXPECT_EQ(first_rows(run, 4), (std::vector<std::string>{"", "A", "B", "C"}));
    ASSERT_TRUE(run.answer(name, CALLED)) << run.tool.last_error();
    EXPECT_EQ(run.row(5), result);
    run.finish();
}

// Copies a file to `to` (UTF-8 paths); false when it could not.
bool copy_file(const std::string& from, const std::string& to) {
    return CopyFileW(utf16(from).c_str(), utf16(to).c_str(), FALSE) != 0;
}

// The tool's exe copied alone into `folder`, under its own name.
std::string copy_tool_into(const std::string& folder) {
    std::string exe = tool_path();
    std::string copy = folder + exe.substr(exe.find_last_of('\\'));
    return copy_file(exe, copy) ? copy : std::string();
}

// A path on the command line stands in for the file dialog, as a drop on the
// exe's icon, "Open with" or a shortcut hand it over: quoted or not, with
// blanks or without.
TEST(Start, PathOnTheCommandLineSkipsTheDialog) {
    TempFolder folder("command line");
    std::string spaced = folder.path("a b.dll");
    ASSERT_TRUE(copy_file(fixture_path("e2e_abc.dll"), spaced));
    const std::string argument_cases[] = {
        " " + fixture_path("e2e_abc.dll"), // no blanks, no quotes
        " \"" + spaced + "\"",             // dropped on the icon
        "  " + spaced + " \t ",            // typed by hand: blanks inside, and behind it
        " \"" + spaced + "\" \"" + folder.path("missing.dll") + "\"", // a second file dropped
    };
    for (const std::string& arguments : argument_cases) {
        SCOPED_TRACE(arguments);
        PromptRun run;
        // No dialog is answered: the tool reaches its prompt without one.
        ASSERT_TRUE(run.reach_prompt_given(arguments)) << run.tool.last_error();
        expect_abc_run(run, "C", "Result: 3");
    }
}

// A relative path is taken from the current folder. Handed to the loader as
// it is, a bare name would be looked for in the exe's folder first: there
// lies another DLL of the same name.
TEST(Start, RelativePathIsTakenFromTheCurrentFolder) {
    TempFolder base("relative");
    std::string exe_folder = base.path("tool"), current = base.path("current");
    ASSERT_TRUE(CreateDirectoryA(exe_folder.c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(current.c_str(), nullptr));
    std::string exe = copy_tool_into(exe_folder);
    ASSERT_FALSE(exe.empty());
    ASSERT_TRUE(copy_file(fixture_path("e2e_results.dll"), exe_folder + "\\abc.dll"));
    ASSERT_TRUE(copy_file(fixture_path("e2e_abc.dll"), current + "\\abc.dll"));
    PromptRun run;
    run.tool.set_exe(exe);
    run.tool.set_folder(current);
    ASSERT_TRUE(run.reach_prompt_given(" abc.dll")) << run.tool.last_error();
    expect_abc_run(run, "B", "Result: 2");
}

// A path that names no file gets the box that the dialog's missing file
// gets, and so do paths too long for any file: one of 32,000 bytes, near
// the longest a command line holds, and one of 66,000 bytes in UTF-8, more
// than the work area holds.
// A DLL whose entry code breaks the system's loader (Wine's recursion to the
// end of the stack) ends the tool while it loads: before the prompt, with
// exit code 0 and no line of its own, as the guide says; no box, no hang.
TEST(Start, DllThatBreaksTheLoaderEndsTheToolBeforeThePrompt) {
    ToolDriver tool;
    ASSERT_TRUE(tool.start(" \"" + fixture_path("faulting/e2e_breaks_loader.dll") + "\""))
        << tool.last_error();
    DWORD code = 1;
    ASSERT_TRUE(tool.wait_exit(&code)) << tool.last_error();
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(tool.wait_window("#32770", nullptr), nullptr); // the tool has ended: at once
}

TEST(Start, CommandLinePathOfNoFileGetsTheBox) {
    TempFolder folder("no file");
    std::string wide_name;
    for (int i = 0; i < 22000; i++) wide_name += "\xE6\x97\xA5"; // U+65E5
    const std::string argument_cases[] = {
        " " + folder.path("missing.dll"),
        " \"" + folder.path("no such file.dll") + "\"",
        " " + folder.path(std::string(32000, 'a')),
        " " + wide_name,
    };
    for (const std::string& arguments : argument_cases) {
        SCOPED_TRACE(arguments.substr(0, 80));
        ToolDriver tool;
        ASSERT_TRUE(tool.start(arguments)) << tool.last_error();
        ASSERT_TRUE(tool.attach_console()) << tool.last_error();
        HWND box = tool.wait_window("#32770", "Error");
        ASSERT_NE(box, nullptr) << tool.ending();
        EXPECT_TRUE(used_rows(tool.screen_rows()).empty());
        std::string caption, text;
        ASSERT_TRUE(tool.answer_message_box(&caption, &text)) << tool.last_error();
        EXPECT_EQ(text, "File does not exist");
        DWORD code = 1;
        ASSERT_TRUE(tool.wait_exit(&code)) << tool.last_error();
        EXPECT_EQ(code, 0u);
    }
    EXPECT_EQ(GetFileAttributesA(folder.path("missing.dll").c_str()), INVALID_FILE_ATTRIBUTES);
}

struct CallCase {
    const char* name;
    const char* result;
    const char* wide = nullptr; // the 64-bit exe's row below the result
};
// The rows after the answer: the result, the 64-bit exe's row where the
// case has one, the closing one.
void expect_result_rows(const PromptRun& run, const CallCase& c) {
    EXPECT_EQ(run.row(run.answer_row + 1), c.result);
    int closing = run.answer_row + 2;
    if (sizeof(void*) == 8 && c.wide) {
        EXPECT_EQ(run.row(closing++), c.wide);
    }
    EXPECT_EQ(run.row(closing), CALLED);
}
const CallCase call_cases[] = {
    {"minus_one", "Result: -1"},
    {"all_bits", "Result: -1"},
    {"smallest", "Result: -2147483648"},
    {"largest", "Result: 2147483647"},
    {"above_32_bits", "Result: 5", "64-bit result: 4294967301 (0x0000000100000005)"},
    // Removes 12 bytes of arguments that were never pushed; the tool must
    // carry on as if nothing happened.
    {"stdcall_three", "Result: 12345"},
    // The function writes 20 characters where the console's cursor stands:
    // at the start of the result row, since "Result: " waits in the work
    // area until the number is known. The tool reads the console back after
    // the call and writes "Result: 5" over the first nine, so the row keeps
    // the function's text from its tenth character on; without that read the
    // row would be written back as the tool's copy has it, blank behind the
    // number.
    {"writes_to_the_console", "Result: 5JKLMNOPQRST"},
};

TEST(Calls, ResultsAreSigned32BitNumbers) {
    for (const CallCase& c : call_cases) {
        SCOPED_TRACE(c.name);
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt_with(fixture_path("e2e_results.dll")))
            << run.tool.last_error();
        ASSERT_TRUE(run.answer(c.name, CALLED)) << run.tool.last_error();
        EXPECT_EQ(run.row(run.answer_row), std::string(PROMPT) + c.name);
        expect_result_rows(run, c);
        run.finish();
    }
}

// A called function that writes to the console itself, after a listing
// that took the window down the buffer: its text stays where it wrote it
// (behind the result, which the tool writes at its own cursor), the listing
// above stays whole, and the window follows the lines after the call.
TEST(Calls, FunctionWritingBelowTheMovedWindowKeepsItsText) {
    PromptRun run;
    ASSERT_TRUE(run.reach_prompt_with(fixture_path("e2e_writing.dll"))) << run.tool.last_error();
    ASSERT_GT(run.prompt_row, 100);
    CONSOLE_SCREEN_BUFFER_INFO screen = run.tool.screen_info();
    EXPECT_GT(screen.srWindow.Top, 0);
    EXPECT_EQ(screen.srWindow.Bottom, run.prompt_row);
    std::vector<std::string> generated, listed;
    for (int i = 1; i <= 100; i++) generated.push_back("export_" + std::to_string(i));
    std::sort(generated.begin(), generated.end());
    for (int y = 0; y < run.prompt_row; y++)
        if (run.row(y).compare(0, 7, "export_") == 0) listed.push_back(run.row(y));
    EXPECT_EQ(listed, generated);
    ASSERT_TRUE(run.answer("export_1", CALLED)) << run.tool.last_error();
    EXPECT_EQ(run.row(0), "");
    EXPECT_EQ(run.answer_row, run.prompt_row);
    EXPECT_EQ(run.row(run.answer_row + 1), "Result: 5JKLMNOPQRST");
    EXPECT_EQ(run.row(run.answer_row + 2), CALLED);
    EXPECT_TRUE(run.tool.wait_for_cursor({0, (SHORT)(run.answer_row + 3)}))
        << run.tool.last_error();
    EXPECT_EQ(run.tool.screen_info().srWindow.Bottom, run.answer_row + 3);
    listed.clear();
    for (int y = 0; y < run.prompt_row; y++)
        if (run.row(y).compare(0, 7, "export_") == 0) listed.push_back(run.row(y));
    EXPECT_EQ(listed, generated);
    run.finish();
}

// The fixture's names, as its build writes them: "L<length>_", then "aZ_9"
// over and over, cut to the length.
std::string long_name(int length) {
    std::string name = "L" + std::to_string(length) + "_";
    while ((int)name.size() < length) name += "aZ_9";
    return name.substr(0, length);
}
const int long_name_lengths[] = {52, 53, 120, 250};

// Line input stops at the row's end, so the tool makes the prompt's row as
// wide as the longest name listed needs, behind the listing: the listing is
// what an 80-column console shows (a longer name wraps on to the rows below
// it), and then every name can be typed whole and called. The window follows
// the cursor past its right edge, so that what is typed stays in view.
TEST(Calls, EveryListedNameCanBeTypedWhole) {
    const int width = (int)strlen(PROMPT) + 250 + 1;
    // The name table is sorted: L120_..., L250_..., L52_..., L53_...
    std::vector<std::string> names;
    for (int length : long_name_lengths) names.push_back(long_name(length));
    std::sort(names.begin(), names.end());
    std::vector<std::string> listing{""};
    for (const std::string& name : names)
        for (size_t at = 0; at < name.size(); at += 80) listing.push_back(name.substr(at, 80));
    for (int length : long_name_lengths) {
        SCOPED_TRACE(length);
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt_with(fixture_path("e2e_long_names.dll")))
            << run.tool.last_error();
        ASSERT_EQ(run.prompt_row, (int)listing.size());
        EXPECT_EQ(first_rows(run, listing.size()), listing);
        CONSOLE_SCREEN_BUFFER_INFO screen = run.tool.screen_info();
        EXPECT_EQ(screen.dwSize.X, width);
        EXPECT_EQ(screen.srWindow.Right - screen.srWindow.Left + 1,
                  std::min<int>(run.tool.largest_window().X, width));

        std::string name = long_name(length);
        run.tool.type(name);
        ASSERT_TRUE(run.tool.wait_for_text(PROMPT + name)) << run.tool.last_error();
        // The window moves with the cursor, which comes after the echo.
        EXPECT_TRUE(
            run.tool.wait_for_cursor({(SHORT)(strlen(PROMPT) + length), (SHORT)run.prompt_row}))
            << run.tool.last_error();
        screen = run.tool.screen_info();
        EXPECT_GE(screen.dwCursorPosition.X, screen.srWindow.Left);
        EXPECT_LE(screen.dwCursorPosition.X, screen.srWindow.Right);
        ASSERT_TRUE(run.answer("", CALLED)) << run.tool.last_error();
        EXPECT_EQ(run.answer_row, run.prompt_row);
        EXPECT_EQ(run.row(run.answer_row), PROMPT + name);
        EXPECT_EQ(run.row(run.answer_row + 1), "Result: " + std::to_string(length));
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
    {"clobber_all_ret40", "Result: 7"},
    {"clobber_xmm", "Result: 7"},
    {"misalign_rsp", "Result: 7"},
    {"wide_result", "Result: 5", "64-bit result: 4294967301 (0x0000000100000005)"},
#endif
    {"leave_df_set", "Result: 7"},
};

TEST(Calls, CallSurvivesCalleeBreakingRegisterRules) {
    for (const CallCase& c : hostile_cases) {
        SCOPED_TRACE(c.name);
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt_with(fixture_path("lib_hostile_calls.dll")))
            << run.tool.last_error();
        ASSERT_TRUE(run.answer(c.name, CALLED)) << run.tool.last_error();
        expect_result_rows(run, c);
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
    {fixture_path("e2e_text.dll"), 1, "A"}, // opens, but is no library
    {fixture_path("e2e_noexports.dll"), 1, "DllEntry"},
    // DLLs that damaged their own image while loading: headers locked,
    // e_lfanew rewritten. The system's lookup finds nothing either.
    {fixture_path("lib_self_locked_headers.dll"), 1, "A"},
    {fixture_path("lib_self_moved_headers.dll"), 1, "A"},
    // Exported variables, in .data and in .rdata: listed, but no function.
    {fixture_path("lib_faults.dll"), 15, "data_value"},
    {fixture_path("lib_faults.dll"), 15, "constant_value"},
};

TEST(Dialogue, SecondEnding) {
    for (const EndingCase& c : not_a_function_cases) {
        SCOPED_TRACE(c.file + " typed '" + c.typed + "'");
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt_with(c.file)) << run.tool.last_error();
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

// A DLL chosen by its path finds its dependency in its own folder, as a
// plug-in or a toolchain's runtime DLLs do: lib_sibling.dll lies only there.
TEST(Calls, DependencyBesideTheDllIsFound) {
    PromptRun run;
    ASSERT_TRUE(run.reach_prompt_with(fixture_path("lib_uses_sibling.dll")))
        << run.tool.last_error();
    ASSERT_EQ(run.prompt_row, 3);
    EXPECT_EQ(first_rows(run, 3), (std::vector<std::string>{"", "call_sibling", "own_value"}));
    ASSERT_TRUE(run.answer("call_sibling", CALLED)) << run.tool.last_error();
    EXPECT_EQ(run.row(run.answer_row + 1), "Result: 42");
    run.finish();
}

// Files that open but cannot be loaded to run are mapped as images, or laid
// out from the file where the system maps nothing (another machine kind):
// their names are listed all the same, in the order of the export table,
// then one row says why the DLL is not loaded, and every name then gets the
// second ending.
struct NotLoadedCase {
    std::string file;
    uint16_t machine; // nonzero: a copy of the file with this machine in its header
    std::vector<std::string> names;
    std::string reason;
};
const std::string NEEDS_ABSENT = "Not loaded: it needs lib_absent_sibling.dll, which was not found";
const NotLoadedCase not_loaded_cases[] = {
    {fixture_path("lib_needs_absent.dll"), 0, {"call_sibling", "own_value"}, NEEDS_ABSENT},
    // The missing DLL is the dependency's: named all the same.
    {fixture_path("lib_needs_needs_absent.dll"), 0, {"call_through"}, NEEDS_ABSENT},
    // Eight levels down, the deepest that the search of the import tree
    // goes; nine levels down it is found by nothing, and the row gives the
    // load's error.
    {fixture_path("lib_deep_8.dll"), 0, {"deep_8"}, NEEDS_ABSENT},
    {fixture_path("lib_deep_9.dll"), 0, {"deep_9"}, "Not loaded: error 126: Module not found"},
    // Behind imports from an API set and an extension set that the system
    // does not know, which are not the missing module.
    {fixture_path("lib_needs_api_sets.dll"), 0, {"call_api_sets"}, NEEDS_ABSENT},
    // Cut to the row, less its last cell, so that the prompt takes the next.
    {fixture_path("lib_needs_long_absent.dll"),
     0,
     {"call_sibling", "own_value"},
     ("Not loaded: it needs " LONG_ABSENT_NAME ".dll, which was not found")},
    // The load's error and the system's text for it (Wine's), without its full stop.
    {fixture_path("lib_refuses.dll"),
     0,
     {"A", "B"},
     "Not loaded: error 1114: DLL initialization failed"},
    {fixture_path("lib_faults_on_attach.dll"),
     0,
     {"A", "B"},
     "Not loaded: error 998: No access to memory location"},
    // Machine kinds the system neither loads nor maps; a DLL of the other
    // kind goes to the twin, and without the twin it is mapped
    // (OtherKindWithoutTheTwinStaysWithTheTool).
    {fixture_path("e2e_abc.dll"), 0xAA64, {"A", "B", "C"}, "Not loaded: it is built for ARM64"},
    {fixture_path("e2e_abc.dll"), 0x01C4, {"A", "B", "C"}, "Not loaded: it is built for ARM"},
    {fixture_path("e2e_abc.dll"), 0x0200, {"A", "B", "C"}, "Not loaded: it is built for IA-64"},
    {fixture_path("e2e_abc.dll"),
     0x5032,
     {"A", "B", "C"},
     "Not loaded: it is built for machine 0x5032"},
    // Four digits, in upper case.
    {fixture_path("e2e_abc.dll"),
     0x01F0,
     {"A", "B", "C"},
     "Not loaded: it is built for machine 0x01F0"},
    // The system's loader faults on it (its first import is named outside
    // the image): a failed load like any other.
    {fixture_path("damaged/lib_import_outside.dll"),
     0,
     {"call_sibling", "own_value"},
     "Not loaded: error 998: No access to memory location"},
    // Refused by the system's loader and mapper (its SizeOfImage falls short
    // of its sections), laid out from the file. Wine's text holds an insert,
    // which stands for the file's name.
    {fixture_path("damaged/lib_image_cut.dll"),
     0,
     {"A", "B", "C"},
     "Not loaded: error 193: Bad EXE format for lib_image_cut.dll"},
};

TEST(Calls, ImageThatCannotRunIsListedNotCalled) {
    TempFolder folder("not_loaded");
    for (const NotLoadedCase& c : not_loaded_cases) {
        SCOPED_TRACE(c.file + " " + std::to_string(c.machine));
        std::string file = c.machine ? machine_copy(folder, c.file, c.machine) : c.file;
        ASSERT_FALSE(file.empty());
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt_with(file)) << run.tool.last_error();
        std::vector<std::string> listing{""};
        listing.insert(listing.end(), c.names.begin(), c.names.end());
        SHORT width = run.tool.screen_info().dwSize.X;
        listing.push_back(c.reason.substr(0, width - 1));
        ASSERT_EQ(run.prompt_row, (int)listing.size());
        EXPECT_EQ(first_rows(run, listing.size()), listing);
        std::string name = c.names.empty() ? "A" : c.names[0];
        ASSERT_TRUE(run.answer(name, NOT_A_FUNCTION)) << run.tool.last_error();
        EXPECT_EQ(run.row(run.prompt_row + 1), NOT_A_FUNCTION);
        run.finish();
    }
}

// A function that raises an exception and leaves it unhandled ends with one
// line naming the code in place of the result; the tool then waits for
// Enter and ends with exit code 0; the code is printed with all eight digits.
// One that handles its own exception (IsBadReadPtr of address 16 gives TRUE)
// returns its result as usual.
struct FaultCase {
    const char* name;
    std::string line;
    const char* closing; // the line below it, when there is one
};
std::string exception_line(const char* code) {
    return std::string("Error, exception ") + code + " in the function! Press enter to quit";
}
const FaultCase fault_cases[] = {
    {"read_null", exception_line("C0000005"), ""},
    {"write_null", exception_line("C0000005"), ""},
    {"illegal_instruction", exception_line("C000001D"), ""},
    {"divide_by_zero", exception_line("C0000094"), ""},
    {"breakpoint", exception_line("80000003"), ""},
    {"overflow_stack", exception_line("C00000FD"), ""},
    {"raise_small_code", exception_line("00001234"), ""},
    // As Wine's stub of a function it does not implement raises.
    {"raise_as_stub", exception_line("80000100"), ""},
    {"probe_unmapped", "Result: 1", CALLED},
};

TEST(Calls, ExceptionEndsTheCallNotTheTool) {
    for (const FaultCase& c : fault_cases) {
        SCOPED_TRACE(c.name);
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt_with(fixture_path("lib_faults.dll"))) << run.tool.last_error();
        ASSERT_TRUE(run.answer(c.name, c.line.c_str())) << run.tool.last_error();
        EXPECT_EQ(run.row(run.answer_row), std::string(PROMPT) + c.name);
        EXPECT_EQ(run.row(run.answer_row + 1), c.line);
        EXPECT_EQ(run.row(run.answer_row + 2), c.closing);
        // Read once the row shows the line, the cursor may not have come
        // down yet: the console takes it in a call after the rows.
        EXPECT_TRUE(run.tool.wait_for_cursor({0, (SHORT)(run.answer_row + (c.closing[0] ? 3 : 2))}))
            << run.tool.last_error();
        EXPECT_TRUE(run.tool.running());
        run.finish();
    }
}

// An export directory that claims 0x7fffffff names, far more than its
// tables hold: the listing runs on as far as the image holds, and the
// system's lookup of any name faults (Wine searches by halves over the
// claimed count), which makes it no function. The tool waits for Enter and
// ends as usual.
TEST(Calls, LookupThatFaultsInTheSystemIsNoFunction) {
    for (const char* name : {"A", "C", "not_exported"}) {
        SCOPED_TRACE(name);
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt_with(fixture_path("damaged/lib_many_names.dll")))
            << run.tool.last_error();
        // Thousands of rows, each kept below the one before.
        EXPECT_GT(run.prompt_row, 1000);
        EXPECT_EQ(run.row(0), "");
        ASSERT_TRUE(run.answer(name, NOT_A_FUNCTION)) << run.tool.last_error();
        EXPECT_EQ(run.row(run.answer_row), std::string(PROMPT) + name);
        EXPECT_EQ(run.row(run.answer_row + 1), NOT_A_FUNCTION);
        EXPECT_TRUE(run.tool.running());
        run.finish();
    }
    // Ctrl+C runs its handler on a thread that starts then, and a thread's
    // start takes the loader's lock, which the fault inside the system had
    // left taken: the tool ends as it does for a sound DLL (exit code 0
    // under Wine); with the lock still taken it would not end. The driver,
    // which shares the console, ignores the Ctrl+C itself.
    for (const char* file : {"e2e_abc.dll", "damaged/lib_many_names.dll"}) {
        SCOPED_TRACE(file);
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt_with(fixture_path(file))) << run.tool.last_error();
        ASSERT_TRUE(run.answer("D", NOT_A_FUNCTION)) << run.tool.last_error();
        SetConsoleCtrlHandler(nullptr, TRUE);
        run.tool.type("\x03");
        DWORD code = 1;
        bool ended = run.tool.wait_exit(&code);
        Sleep(200); // the event reaches the driver on a thread of its own
        SetConsoleCtrlHandler(nullptr, FALSE);
        ASSERT_TRUE(ended) << run.tool.last_error();
        EXPECT_EQ(code, 0u);
    }
}

// The tool's own end for an exception that nothing in the process handles:
// the exit code is the exception's, and neither Wine's debugger nor its crash
// report comes up. Before the final Enter the tool says so on a row of its
// own and waits for Enter; after it, it ends at once.
const char THREAD_FAULT[] = "Error, exception C0000005! Press enter to quit";

// Nothing but the tool's own rows is on the screen, once it has ended: the
// debugger writes its report into the console.
void expect_no_more_rows(PromptRun& run, int last_row) {
    std::vector<std::string> rows = used_rows(run.tool.screen_rows());
    EXPECT_EQ((int)rows.size(), last_row + 1)
        << "below the tool's rows: "
        << (rows.size() > (size_t)last_row + 1 ? rows[last_row + 1] : "");
    for (const std::string& text : rows)
        EXPECT_EQ(text.find("Unhandled exception"), text.npos) << text;
}

// A thread started by the called function faults: while the function waits
// for it, and after it has returned, with the tool waiting for Enter.
struct ThreadFaultCase {
    const char* name;
    std::vector<std::string> rows; // below the prompt's row
};
const ThreadFaultCase thread_fault_cases[] = {
    {"thread_faults", {THREAD_FAULT}},
    {"thread_faults_later", {"Result: 7", CALLED, THREAD_FAULT}},
};

TEST(Calls, ThreadThatFaultsEndsTheToolWithItsCode) {
    for (const ThreadFaultCase& c : thread_fault_cases) {
        SCOPED_TRACE(c.name);
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt_with(fixture_path("e2e_threads.dll")))
            << run.tool.last_error();
        ASSERT_TRUE(run.answer(c.name, THREAD_FAULT)) << run.tool.last_error();
        std::vector<std::string> below;
        for (size_t i = 0; i < c.rows.size(); i++)
            below.push_back(run.row(run.answer_row + 1 + (int)i));
        EXPECT_EQ(below, c.rows);
        Sleep(200);
        EXPECT_TRUE(run.tool.running()); // waiting for Enter
        int last = run.answer_row + (int)c.rows.size();
        expect_no_more_rows(run, last);
        run.finish("", 0xC0000005);
        expect_no_more_rows(run, last);
    }
}

// A thread that the DLL started as it loaded faults while the tool waits at
// its prompt, a name half typed: the line comes on a row of its own.
TEST(Calls, ThreadThatFaultsAtThePromptEndsTheToolWithItsCode) {
    PromptRun run;
    ASSERT_TRUE(run.reach_prompt_with(fixture_path("faulting/e2e_threads_at_load.dll")))
        << run.tool.last_error();
    run.tool.type("thr");
    ASSERT_TRUE(run.tool.wait_for_text(THREAD_FAULT)) << run.tool.last_error();
    std::vector<std::string> rows = run.tool.screen_rows();
    ASSERT_GT(rows.size(), (size_t)run.prompt_row + 1);
    EXPECT_EQ(rows[run.prompt_row], std::string(PROMPT) + "thr");
    EXPECT_EQ(rows[run.prompt_row + 1], THREAD_FAULT);
    EXPECT_TRUE(run.tool.running());
    run.rows = rows;
    expect_no_more_rows(run, run.prompt_row + 1);
    run.finish("", 0xC0000005);
}

// Wine's file dialog faults inside comdlg32 on a name of about 300
// characters typed into its name box. No console is open yet: the tool ends
// at once with the code, with no box of its own or of the system.
TEST(Dialogue, FileDialogThatFaultsEndsTheToolWithItsCode) {
    TempFolder folder("long name");
    ToolDriver tool;
    ASSERT_TRUE(tool.start()) << tool.last_error();
    // The dialog closes by the fault, as it would by OK.
    ASSERT_TRUE(tool.answer_dialog(folder.path(std::string(300, 'a') + ".dll")))
        << tool.last_error();
    DWORD code = 0;
    ASSERT_TRUE(tool.wait_exit(&code)) << tool.last_error();
    EXPECT_EQ(code, 0xC0000005u);
}

// A DLL that failed to load left a fiber-local-storage callback behind, which
// the process would run as it ends, after the final Enter, on code that is no
// longer mapped (an access violation, 0xC0000005, as a real DLL with a
// statically linked C runtime whose start-up met a delay-load failure
// ended the tool). Nothing of a failed load runs: the tool ends with 0.
TEST(Dialogue, CallbackLeftBehindNeverRunsAtTheEnd) {
    PromptRun run;
    ASSERT_TRUE(run.reach_prompt_with(fixture_path("faulting/e2e_left_behind.dll")))
        << run.tool.last_error();
    ASSERT_EQ(run.prompt_row, 3);
    EXPECT_EQ(first_rows(run, 3),
              (std::vector<std::string>{"", "left_behind",
                                        "Not loaded: error 1114: DLL initialization failed"}));
    ASSERT_TRUE(run.answer("left_behind", NOT_A_FUNCTION)) << run.tool.last_error();
    Sleep(200);
    EXPECT_TRUE(run.tool.running());
    run.finish("", 0);
    expect_no_more_rows(run, 4);
}

// An export table may hold an empty name, which the system's lookup finds;
// but an empty line, or one whose name is empty (a blank first), names
// nothing, and calls nothing.
TEST(Calls, EmptyLineIsNoName) {
    for (const char* line : {"", " 1"}) {
        SCOPED_TRACE(testing::Message() << "line \"" << line << "\"");
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt_with(fixture_path("damaged_names/e2e_empty_name.dll")))
            << run.tool.last_error();
        EXPECT_EQ(first_rows(run, 3), (std::vector<std::string>{"", "", "other"}));
        ASSERT_TRUE(run.answer(line, NOT_A_FUNCTION)) << run.tool.last_error();
        EXPECT_EQ(run.row(run.answer_row + 1), NOT_A_FUNCTION);
        run.finish();
    }
}

// A forwarded export's address lies in the module it forwards to, which is
// code: the call goes there (kernel32's GetCurrentProcessId).
TEST(Calls, ForwardedExportIsCalled) {
    PromptRun run;
    ASSERT_TRUE(run.reach_prompt_with(fixture_path("lib_faults.dll"))) << run.tool.last_error();
    ASSERT_TRUE(run.answer("forwarded_process_id", CALLED)) << run.tool.last_error();
    EXPECT_EQ(run.row(run.answer_row + 1), "Result: " + std::to_string(run.tool.process_id()));
    run.finish();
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
    TempFolder folder("missing");
    for (int cancelled = 0; cancelled < 2; cancelled++) {
        SCOPED_TRACE(cancelled ? "cancelled" : "missing file");
        ToolDriver tool;
        ASSERT_TRUE(tool.start()) << tool.last_error();
        if (cancelled)
            ASSERT_TRUE(tool.cancel_dialog()) << tool.last_error();
        else
            ASSERT_TRUE(tool.answer_dialog(folder.path("missing.dll"))) << tool.last_error();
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
    EXPECT_EQ(GetFileAttributesA(folder.path("missing.dll").c_str()), INVALID_FILE_ATTRIBUTES);
}

// Sets one of the driver's environment variables, which the tool inherits,
// for as long as it lives.
struct ScopedVariable {
    std::string name, old;
    bool had;
    ScopedVariable(const std::string& variable, const std::string& value) : name(variable) {
        char text[4096];
        DWORD n = GetEnvironmentVariableA(name.c_str(), text, sizeof text);
        had = n > 0 && n < sizeof text;
        if (had) old.assign(text, n);
        SetEnvironmentVariableA(name.c_str(), value.c_str());
    }
    ~ScopedVariable() { SetEnvironmentVariableA(name.c_str(), had ? old.c_str() : nullptr); }
};

// A tool started by a process that has a console shares that console, and
// its AllocConsole fails (error 5). It lets go of it and opens its own: the
// dialogue runs there, not in its starter's console.
TEST(Start, SharedConsoleIsLetGoForOneOfItsOwn) {
    PromptRun run;
    run.share_console = true;
    ASSERT_TRUE(run.reach_prompt(fixture_path("e2e_abc.dll"))) << run.tool.last_error();
    expect_abc_run(run, "B", "Result: 2");
}

// The marker DLL shows a load: a tool that loads it leaves the mark.
const char LOAD_MARK[] = "DLLPEEK_LOAD_MARK";
std::string marker_argument() {
    return " \"" + fixture_path("e2e_marker.dll") + "\"";
}

TEST(Start, LoadedMarkerLeavesItsMark) {
    TempFolder folder("mark");
    std::string mark = folder.path("loaded");
    ScopedVariable marking(LOAD_MARK, mark);
    PromptRun run;
    ASSERT_TRUE(run.reach_prompt_given(marker_argument())) << run.tool.last_error();
    EXPECT_EQ(run.row(1), "marked");
    EXPECT_NE(GetFileAttributesA(mark.c_str()), INVALID_FILE_ATTRIBUTES);
    ASSERT_TRUE(run.answer("marked", CALLED)) << run.tool.last_error();
    run.finish();
}

// A tool that can have no console at all says so in one message box and
// ends there, without loading the DLL: the marker leaves no mark. These
// tests run in a CTest entry of their own (dialogue_no_console_test) under
// the Wine DLL override "conhost.exe=d", which keeps Wine's console host
// from starting in this process and every process it starts. AllocConsole
// then fails (error 126 in a 32-bit process, 1 after FreeConsole in a
// 64-bit one). The override must be in the Unix environment: Wine takes
// WINEDLLOVERRIDES for a new process from there, not from the Windows
// environment a parent hands over.
TEST(NoConsole, OneMessageBoxAndTheDllIsNotLoaded) {
    char overrides[1024] = "";
    GetEnvironmentVariableA("WINEDLLOVERRIDES", overrides, sizeof overrides);
    ASSERT_NE(strstr(overrides, "conhost.exe=d"), nullptr)
        << "run through the dialogue_no_console_test entry of CTest";
    TempFolder folder("no console");
    std::string mark = folder.path("loaded");
    ScopedVariable marking(LOAD_MARK, mark);
    ToolDriver tool;
    ASSERT_TRUE(tool.start(marker_argument())) << tool.last_error();
    std::string caption, text;
    ASSERT_TRUE(tool.answer_message_box(&caption, &text)) << tool.last_error();
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(text, "No console could be opened");
    DWORD code = 1;
    ASSERT_TRUE(tool.wait_exit(&code)) << tool.last_error();
    EXPECT_EQ(code, 0u);
    EXPECT_EQ(GetFileAttributesA(mark.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Without comdlg32, which this group's CTest entry (dialogue_no_file_dialog_test)
// disables with the Wine DLL override "comdlg32=d": a path on the command
// line still reaches the prompt and the call, since nothing on that road
// needs the DLL, and without one the file request fails as a cancelled one
// does, with the empty name, so that the missing file's box ends the run.
TEST(NoFileDialog, TheCommandLineNeedsNoneAndTheRequestFails) {
    char overrides[1024] = "";
    GetEnvironmentVariableA("WINEDLLOVERRIDES", overrides, sizeof overrides);
    ASSERT_NE(strstr(overrides, "comdlg32=d"), nullptr)
        << "run through the dialogue_no_file_dialog_test entry of CTest";
    {
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt_with(fixture_path("e2e_abc.dll"))) << run.tool.last_error();
        expect_abc_run(run, "C", "Result: 3");
    }
    ToolDriver tool;
    ASSERT_TRUE(tool.start()) << tool.last_error();
    ASSERT_TRUE(tool.attach_console()) << tool.last_error();
    std::string caption, text;
    ASSERT_TRUE(tool.answer_message_box(&caption, &text)) << tool.last_error();
    EXPECT_EQ(caption, "Error");
    EXPECT_EQ(text, "File does not exist");
    DWORD code = 1;
    ASSERT_TRUE(tool.wait_exit(&code)) << tool.last_error();
    EXPECT_EQ(code, 0u);
}

// The other kind of DLL: x86-64 for dllpeek.exe, i686 for dllpeek64.exe.
const std::string OTHER_KIND_ABC = windows_path(OTHER_KIND_FIXTURE_DIR "/e2e_abc.dll");

// A DLL of the other kind goes to the twin beside the tool, whether chosen
// in the dialog or given on the command line: the twin's console lists and
// calls it, the tool itself opens none, and it ends when the twin ends, with
// the twin's exit code. What the starter asked of the console (its colour)
// reaches the twin's.
TEST(Start, OtherKindGoesToTheTwin) {
    for (bool dialog : {true, false}) {
        SCOPED_TRACE(dialog ? "chosen in the dialog" : "on the command line");
        PromptRun run;
        run.twin = true;
        const WORD colour = 0x1E;
        run.tool.set_console_colour(colour);
        ASSERT_TRUE(dialog ? run.reach_prompt(OTHER_KIND_ABC)
                           : run.reach_prompt_with(OTHER_KIND_ABC))
            << run.tool.last_error();
        EXPECT_FALSE(run.tool_had_console);
        ASSERT_EQ(run.prompt_row, 4);
        EXPECT_EQ(first_rows(run, 4), (std::vector<std::string>{"", "A", "B", "C"}));
        EXPECT_EQ(run.tool.attribute_at({0, 4}), colour);
        ASSERT_TRUE(run.answer("B", CALLED)) << run.tool.last_error();
        EXPECT_EQ(run.row(5), "Result: 2");
        EXPECT_TRUE(run.tool.tool_running()); // waiting for the twin
        if (dialog) {
            run.finish(); // the twin's 0
        } else {
            run.tool.end_twin(42);
            DWORD code = 0;
            ASSERT_TRUE(run.tool.wait_exit(&code)) << run.tool.last_error();
            EXPECT_EQ(code, 42u);
        }
    }
}

// Headers that only look like those of the other kind: each names the twin's
// machine where a PE header would have it, but the file is no PE image to
// read it from, so the tool keeps it and lists it as it lists any file it
// cannot load.
struct HeaderCase {
    const char* name;
    uint32_t header_offset; // e_lfanew
    bool mz;                // "MZ" at the start
    size_t size;            // of the whole file
};
const HeaderCase header_cases[] = {
    {"negative header offset", 0xFFFFFFFCu, true, 0x48},
    {"header offset past the end", 0x80, true, 0x48},
    {"no MZ", 0x40, false, 0x48},
};

TEST(Start, HeadersOfNoImageStayWithTheTool) {
#if defined(__x86_64__)
    const uint16_t twin_machine = PE_MACHINE_I386;
#else
    const uint16_t twin_machine = PE_MACHINE_AMD64;
#endif
    TempFolder folder("headers");
    for (const HeaderCase& c : header_cases) {
        SCOPED_TRACE(c.name);
        std::string bytes(c.size, '\0');
        if (c.mz) bytes.replace(0, 2, "MZ");
        memcpy(&bytes[PE_DOS_NT_OFFSET], &c.header_offset, 4);
        // "PE\0\0" and the twin's machine at 0x40, where a header would follow
        // the DOS header.
        bytes.replace(PE_DOS_HEADER_SIZE, 4, std::string("PE\0\0", 4));
        memcpy(&bytes[PE_DOS_HEADER_SIZE + PE_NT_MACHINE], &twin_machine, 2);
        std::string file = folder.path(std::string(c.name) + ".dll");
        std::ofstream(file, std::ios::binary) << bytes;
        PromptRun run;
        ASSERT_TRUE(run.reach_prompt_with(file)) << run.tool.last_error();
        EXPECT_EQ(run.tool.child_id(), 0u);
        EXPECT_EQ(run.prompt_row, 1);
        ASSERT_TRUE(run.answer("A", NOT_A_FUNCTION)) << run.tool.last_error();
        run.finish();
    }
}

// What the tool shows by itself for a DLL of the other kind when its twin is
// not beside it: the DLL mapped as an image, its names listed and why it is
// not loaded, none callable.
TEST(Start, OtherKindWithoutTheTwinStaysWithTheTool) {
#if defined(__x86_64__)
    const char reason[] = "Not loaded: it is built for x86";
#else
    const char reason[] = "Not loaded: it is built for x64";
#endif
    TempFolder folder("alone");
    std::string exe = copy_tool_into(folder.dir);
    ASSERT_FALSE(exe.empty());
    PromptRun run;
    run.tool.set_exe(exe);
    // Attached to the console of the tool itself, which started nothing.
    ASSERT_TRUE(run.reach_prompt_with(OTHER_KIND_ABC)) << run.tool.last_error();
    EXPECT_EQ(run.tool.child_id(), 0u);
    ASSERT_EQ(run.prompt_row, 5);
    EXPECT_EQ(first_rows(run, 5), (std::vector<std::string>{"", "A", "B", "C", reason}));
    ASSERT_TRUE(run.answer("A", NOT_A_FUNCTION)) << run.tool.last_error();
    run.finish();
}

// The names of the modules loaded in a process, in lower case; empty when
// the list could not be read (Wine's snapshot may fail while the process
// loads a module: it is taken again).
std::vector<std::string> loaded_modules(DWORD process_id) {
    std::vector<std::string> names;
    for (int attempt = 0; attempt < 10 && names.empty(); attempt++) {
        HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPMODULE, process_id);
        if (snapshot == INVALID_HANDLE_VALUE) {
            Sleep(20);
            continue;
        }
        MODULEENTRY32 entry = {};
        entry.dwSize = sizeof entry;
        for (BOOL more = Module32First(snapshot, &entry); more;
             more = Module32Next(snapshot, &entry)) {
            std::string name = entry.szModule;
            for (char& c : name) c = (char)tolower((unsigned char)c);
            names.push_back(name);
        }
        CloseHandle(snapshot);
    }
    return names;
}

// A run that shows no window loads none of the window DLLs: with the path on
// the command line, through the listing, the call and its result, and in
// the first exe of a hand-over while the twin runs, which reads a header
// and starts a process. Through the file dialog the requester has loaded
// them.
TEST(Start, OnlyARunWithAWindowLoadsTheWindowDlls) {
    const char* const window_dlls[] = {"user32.dll", "comctl32.dll", "comdlg32.dll"};
    struct LoadCase {
        const char* what;
        bool dialog, twin;
        bool loaded; // the window DLLs, in the tool's first process
    };
    const LoadCase cases[] = {
        {"command line", false, false, false},
        {"hand-over", false, true, false},
        {"file dialog", true, false, true},
    };
    for (const LoadCase& c : cases) {
        SCOPED_TRACE(c.what);
        PromptRun run;
        run.twin = c.twin;
        const std::string dll = c.twin ? OTHER_KIND_ABC : fixture_path("e2e_abc.dll");
        ASSERT_TRUE(c.dialog ? run.reach_prompt(dll) : run.reach_prompt_with(dll))
            << run.tool.last_error();
        ASSERT_TRUE(run.answer("C", CALLED)) << run.tool.last_error();
        EXPECT_EQ(run.row(run.answer_row + 1), "Result: 3");
        std::vector<std::string> modules = loaded_modules(run.tool.tool_id());
        ASSERT_NE(std::find(modules.begin(), modules.end(), "kernel32.dll"), modules.end())
            << "no module list of the tool";
        for (const char* window_dll : window_dlls)
            EXPECT_EQ(std::find(modules.begin(), modules.end(), window_dll) != modules.end(),
                      c.loaded)
                << window_dll;
        run.finish();
    }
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
    TempFolder base("non-ascii");
    std::string folder = base.path("\xE6\x97\xA5\xE6\x9C\xAC"); // U+65E5 U+672C in UTF-8
    ASSERT_TRUE(CreateDirectoryW(utf16(folder).c_str(), nullptr));
    std::string copy = folder + "\\abc.dll";
    ASSERT_TRUE(CopyFileW(utf16(fixture_path("e2e_abc.dll")).c_str(), utf16(copy).c_str(), FALSE));
    PromptRun run;
    ASSERT_TRUE(run.reach_prompt(copy)) << run.tool.last_error();
    expect_abc_run(run, "B", "Result: 2");
}

// A listing of 3,000 names in a fresh console (80 x 300 cells, the
// prefix's): the tool makes the buffer tall enough for the session, so row
// 0 keeps the empty line and every name stays in order above the prompt,
// where the window has followed the listing down. The call's lines go on
// below, and the window with them.
TEST(Dialogue, LongListingKeepsEveryNameAboveThePrompt) {
    PromptRun run;
    ASSERT_TRUE(run.reach_prompt(fixture_path("e2e_many.dll"))) << run.tool.last_error();
    // Names sort as text in the name table: the last is not export_3000.
    std::vector<std::string> all = {""};
    for (int i = 1; i <= MANY_EXPORTS; i++) all.push_back("export_" + std::to_string(i));
    std::sort(all.begin() + 1, all.end());
    ASSERT_EQ(run.prompt_row, MANY_EXPORTS + 1);
    EXPECT_EQ(first_rows(run, all.size()), all);
    CONSOLE_SCREEN_BUFFER_INFO screen = run.tool.screen_info();
    EXPECT_EQ(screen.dwSize.Y, 2 * (MANY_EXPORTS + 1) + 16);
    EXPECT_EQ(screen.srWindow.Bottom, run.prompt_row);
    EXPECT_EQ(screen.srWindow.Bottom - screen.srWindow.Top, 24);
    ASSERT_TRUE(run.answer("export_1", CALLED)) << run.tool.last_error();
    EXPECT_EQ(run.answer_row, run.prompt_row);
    EXPECT_EQ(run.row(run.answer_row + 1), "Result: 77");
    EXPECT_EQ(run.row(run.answer_row + 2), CALLED);
    EXPECT_EQ(first_rows(run, all.size()), all);
    EXPECT_TRUE(run.tool.wait_for_cursor({0, (SHORT)(run.answer_row + 3)}))
        << run.tool.last_error();
    EXPECT_EQ(run.tool.screen_info().srWindow.Bottom, run.answer_row + 3);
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
    names.insert(names.begin(), "");
    ASSERT_EQ(run.prompt_row, (int)names.size());
    EXPECT_EQ(first_rows(run, names.size()), names);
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
        // The parent's times change with whatever the other tests running
        // beside this one do in the temporary folder.
        if (strcmp(found.cFileName, "..") == 0) continue;
        names.push_back(found.cFileName + std::string(" ") +
                        std::to_string(found.ftLastWriteTime.dwLowDateTime) + " " +
                        std::to_string(found.nFileSizeLow));
    } while (FindNextFileA(search, &found));
    FindClose(search);
    std::sort(names.begin(), names.end());
    return names;
}

TEST(Dialogue, ChosenFileStaysUnchangedAndNothingIsCreated) {
    TempFolder folder("unchanged");
    std::string copy = folder.path("abc.dll");
    ASSERT_TRUE(CopyFileA(fixture_path("e2e_abc.dll").c_str(), copy.c_str(), FALSE));
    std::string bytes = file_bytes(copy);
    std::vector<std::string> before = folder_listing(folder.dir);
    PromptRun run;
    ASSERT_TRUE(run.reach_prompt(copy)) << run.tool.last_error();
    ASSERT_TRUE(run.answer("B", CALLED)) << run.tool.last_error();
    EXPECT_EQ(run.row(run.answer_row + 1), "Result: 2");
    run.finish();
    EXPECT_EQ(folder_listing(folder.dir), before);
    EXPECT_EQ(file_bytes(copy), bytes);
}

} // namespace
