// Arguments typed after the function's name at the prompt, end to end: the
// shipped tool started on a fixture whose functions show where each argument
// arrived, the line typed, the screen read back, Enter, the exit code.
#include "tests/e2e/tool_driver.h"

#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

const char PROMPT[] = "Enter the function to call: ";
const char PROMPT_ROW[] = "Enter the function to call:";
const char CALLED[] = "Function called! Press enter to quit";
const char NOT_A_FUNCTION[] = "Error, not a function! Press enter to quit";

const char FORM[] = "not a number, text, floating value, buffer or cell";
const char QUOTE[] = "the quote is not closed";
const char RANGE[] = "out of range";
const char TOO_MANY[] = "too many arguments";
const char BUFFER_SIZE[] = "a buffer holds 1 to 4096 bytes";
const char NO_ROOM[] = "no room left for it";

std::string unread(int number, const char* reason) {
    return "Error, argument " + std::to_string(number) + " cannot be read (" + reason +
           ")! Press enter to quit";
}

struct TypedCase {
    const char* file; // a fixture
    std::string typed;
    std::vector<std::string> rows; // what follows the prompt's row, the last closing the run
};

const TypedCase typed_cases[] = {
    // Numbers, each in its place: the sums' digits are the arguments.
    {"e2e_typed_args.dll", "weigh2 1 2", {"Result: 21", CALLED}},
    {"e2e_typed_args.dll", "weigh2   2    1   ", {"Result: 12", CALLED}},
    {"e2e_typed_args.dll", "weigh8 1 2 3 4 5 6 7 8", {"Result: 12345678", CALLED}},
    {"e2e_typed_args.dll", "weigh8_stdcall 8 7 6 5 4 3 2 1", {"Result: 87654321", CALLED}},
    {"e2e_typed_args.dll", "weigh8 1 2 3", {"Result: 12300000", CALLED}}, // the rest read 0
    {"e2e_typed_args.dll", "identity -5", {"Result: -5", CALLED}},
    {"e2e_typed_args.dll", "identity 0x7FFFFFFF", {"Result: 2147483647", CALLED}},
    {"e2e_typed_args.dll", "identity 0XdeadBEEF", {"Result: -559038737", CALLED}},
    {"e2e_typed_args.dll", "identity +0", {"Result: 0", CALLED}},
#if defined(__i386__)
    {"e2e_typed_args.dll", "identity 4294967295", {"Result: -1", CALLED}},
    {"e2e_typed_args.dll", "identity -2147483648", {"Result: -2147483648", CALLED}},
    {"e2e_typed_args.dll", "noisy 4294967296", {unread(1, RANGE), ""}},
    {"e2e_typed_args.dll", "noisy -2147483649", {unread(1, RANGE), ""}},
    {"e2e_typed_args.dll", "noisy 0x100000000", {unread(1, RANGE), ""}},
#elif defined(__x86_64__)
    // 64 bits each, a negative number sign-extended: the high half shows.
    {"e2e_typed_args.dll", "high_half 0x123456789ABCDEF0", {"Result: 305419896", CALLED}},
    {"e2e_typed_args.dll", "high_half -5", {"Result: -1", CALLED}},
    {"e2e_typed_args.dll", "high_half 0xFFFFFFFF", {"Result: 0", CALLED}},
    {"e2e_typed_args.dll", "high_half 4294967296", {"Result: 1", CALLED}},
    {"e2e_typed_args.dll", "high_half 18446744073709551615", {"Result: -1", CALLED}},
    {"e2e_typed_args.dll", "high_half -9223372036854775808", {"Result: -2147483648", CALLED}},
    {"e2e_typed_args.dll", "noisy 18446744073709551616", {unread(1, RANGE), ""}},
    {"e2e_typed_args.dll", "noisy -9223372036854775809", {unread(1, RANGE), ""}},
    {"e2e_typed_args.dll", "noisy 0x10000000000000000", {unread(1, RANGE), ""}},
#endif
    // Texts: an escaped quote and backslash, blanks inside, none at all.
    {"e2e_typed_args.dll", "text_length \"a\\\"b\\\\c\"", {"Result: 5", CALLED}},
    {"e2e_typed_args.dll", "text_byte \"a\\\"b\\\\c\" 1", {"Result: 34", CALLED}},
    {"e2e_typed_args.dll", "text_byte \"a\\\"b\\\\c\" 3", {"Result: 92", CALLED}},
    {"e2e_typed_args.dll", "text_length \" two  blanks \"", {"Result: 13", CALLED}},
    {"e2e_typed_args.dll", "text_length \"\"", {"Result: 0", CALLED}},
    {"e2e_typed_args.dll", "text_byte \"\" 0", {"Result: 0", CALLED}},
    // The whole line first: an exported name holding a blank is called bare.
    {"e2e_typed_args.dll", "two words", {"Result: 22", CALLED}},
    {"e2e_typed_args.dll", "two 5", {"Result: 1005", CALLED}},
    {"e2e_abc.dll", "A ", {"Result: -1", CALLED}}, // blanks behind the name count for nothing
    // The function called once, and its output where it wrote it.
    {"e2e_typed_args.dll", "noisy 7", {"Result: 7 NOISY", CALLED}},
    // A bad argument calls nothing (no NOISY) and names its number.
    {"e2e_typed_args.dll", "noisy word", {unread(1, FORM), ""}},
    {"e2e_typed_args.dll", "noisy 1 2 x", {unread(3, FORM), ""}},
    {"e2e_typed_args.dll", "noisy 1 \"abc", {unread(2, QUOTE), ""}},
    {"e2e_typed_args.dll", "noisy \"abc\"def", {unread(1, FORM), ""}},
    {"e2e_typed_args.dll", "noisy 0x", {unread(1, FORM), ""}},
    {"e2e_typed_args.dll", "noisy [x]", {unread(1, FORM), ""}},
    {"e2e_typed_args.dll", "noisy &x", {unread(1, FORM), ""}},
    {"e2e_typed_args.dll", "noisy 1.5.5", {unread(1, FORM), ""}},
    {"e2e_typed_args.dll", "noisy 1 1e", {unread(2, FORM), ""}},
    {"e2e_typed_args.dll", "noisy 1.5ff", {unread(1, FORM), ""}},
    {"e2e_typed_args.dll", "noisy [16", {unread(1, FORM), ""}},
    {"e2e_typed_args.dll", "noisy 1e999", {unread(1, RANGE), ""}},
    {"e2e_typed_args.dll", "noisy 2.5 1e39f", {unread(2, RANGE), ""}},
    {"e2e_typed_args.dll", "noisy [0]", {unread(1, BUFFER_SIZE), ""}},
    {"e2e_typed_args.dll", "noisy [8] [4097]", {unread(2, BUFFER_SIZE), ""}},
    {"e2e_typed_args.dll", "noisy [4096] [4096] [4096] [4096] &1", {unread(5, NO_ROOM), ""}},
#if defined(__i386__)
    // A double takes two places here: the sixteenth argument would take a 17th.
    {"e2e_typed_args.dll", "noisy 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1.5", {unread(16, TOO_MANY), ""}},
#endif
    {"e2e_typed_args.dll", "noisy -0x1", {unread(1, FORM), ""}},
    {"e2e_typed_args.dll", "noisy 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1", {"Result: 1 NOISY", CALLED}},
    {"e2e_typed_args.dll", "noisy 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1", {unread(17, TOO_MANY), ""}},
    // A name that is no function, whatever follows it.
    {"e2e_typed_args.dll", "nothing 1 2", {NOT_A_FUNCTION, ""}},
    {"e2e_typed_args.dll", "a_variable 1", {NOT_A_FUNCTION, ""}},
    {"e2e_typed_args.dll", "a_variable word", {NOT_A_FUNCTION, ""}},
    {"e2e_abc.dll", " A", {NOT_A_FUNCTION, ""}}, // a blank first: the name is empty
    // A DLL listed without being loaded (its DllMain refuses).
    {"lib_refuses.dll", "A 1", {NOT_A_FUNCTION, ""}},
};

// Each line typed at the prompt of a fresh run: the rows after the prompt's
// as the case says, nothing more of the function's on the screen where it
// was not called, the tool still waiting, then Enter ends it with 0.
TEST(Arguments, TypedAfterTheName) {
    for (const TypedCase& c : typed_cases) {
        SCOPED_TRACE(std::string(c.file) + " typed '" + c.typed + "'");
        ToolDriver tool;
        ASSERT_TRUE(tool.start(" \"" + fixture_path(c.file) + "\"")) << tool.last_error();
        ASSERT_TRUE(tool.attach_console() && tool.wait_for_text(PROMPT_ROW)) << tool.last_error();
        // A row longer than the console's 80 columns goes on in the next.
        std::vector<std::string> want;
        for (const std::string& row : c.rows) {
            size_t at = 0;
            // The screen's rows come without their trailing blanks.
            for (; row.size() - at > 80; at += 80) {
                std::string piece = row.substr(at, 80);
                want.push_back(piece.substr(0, piece.find_last_not_of(' ') + 1));
            }
            want.push_back(row.substr(at));
        }
        tool.type(c.typed);
        tool.press_enter();
        ASSERT_TRUE(tool.wait_for_text(want.back().empty() ? want[want.size() - 2] : want.back()))
            << tool.last_error();
        std::vector<std::string> rows = tool.screen_rows();
        int prompt_row = -1;
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i].compare(0, strlen(PROMPT_ROW), PROMPT_ROW) == 0) prompt_row = (int)i;
        ASSERT_GE(prompt_row, 0);
        std::string typed_row = PROMPT + c.typed;
        EXPECT_EQ(rows[prompt_row], typed_row.substr(0, typed_row.find_last_not_of(' ') + 1));
        for (size_t i = 0; i < want.size(); i++) {
            size_t at = (size_t)prompt_row + 1 + i;
            EXPECT_EQ(at < rows.size() ? rows[at] : "(no row)", want[i]) << "row " << at;
        }
        if (c.rows[0].find("NOISY") == std::string::npos) {
            for (const std::string& row : rows) EXPECT_EQ(row.find("NOISY"), std::string::npos);
        }
        EXPECT_TRUE(tool.running()) << "the wait for Enter";
        tool.press_enter();
        DWORD code = 1;
        ASSERT_TRUE(tool.wait_exit(&code)) << tool.last_error();
        EXPECT_EQ(code, 0u);
    }
}

// A line that reaches the end of the prompt's row widens the row, 80
// columns at a time: the whole line arrives (the text's length is the
// result) and the prompt's row shows it whole. An 80-column console holds
// 52 characters behind the prompt; 56 and 300 go past it.
TEST(Arguments, LongLineWidensTheRow) {
    for (size_t length : {42u, 286u, 52u - 14u}) {
        std::string typed = "text_length \"" + std::string(length, 'a') + "\"";
        SCOPED_TRACE(typed.size());
        ToolDriver tool;
        ASSERT_TRUE(tool.start(" \"" + fixture_path("e2e_typed_args.dll") + "\""))
            << tool.last_error();
        ASSERT_TRUE(tool.attach_console() && tool.wait_for_text(PROMPT_ROW)) << tool.last_error();
        tool.type(typed);
        tool.press_enter();
        std::string result = "Result: " + std::to_string(length);
        ASSERT_TRUE(tool.wait_for_text(CALLED)) << tool.last_error();
        std::vector<std::string> rows = tool.screen_rows();
        int prompt_row = -1;
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i].compare(0, strlen(PROMPT_ROW), PROMPT_ROW) == 0) prompt_row = (int)i;
        ASSERT_GE(prompt_row, 0);
        ASSERT_LT((size_t)prompt_row + 2, rows.size());
        EXPECT_EQ(rows[prompt_row], PROMPT + typed);
        EXPECT_EQ(rows[prompt_row + 1], result);
        EXPECT_EQ(rows[prompt_row + 2], CALLED);
        // The row: 80 columns while the line fits them, else the next step
        // of 80 that holds it and the cursor behind it.
        size_t need = strlen(PROMPT) + typed.size();
        size_t want = need < 80 ? 80 : (need / 80 + 1) * 80;
        CONSOLE_SCREEN_BUFFER_INFO info;
        HANDLE out =
            CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_TRUE(GetConsoleScreenBufferInfo(out, &info));
        CloseHandle(out);
        EXPECT_EQ((size_t)info.dwSize.X, want);
        tool.press_enter();
        DWORD code = 1;
        ASSERT_TRUE(tool.wait_exit(&code)) << tool.last_error();
        EXPECT_EQ(code, 0u);
    }
}

} // namespace
