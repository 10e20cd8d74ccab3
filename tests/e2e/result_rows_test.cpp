// The rows below a call's result line, end to end: the shipped tool started
// on a fixture (result_rows.cpp) whose functions return texts, addresses
// that must not be read, 64-bit and floating values, and fill the buffers
// and cells they are handed; the line typed, the screen read back as its
// characters, Enter, the exit code.
#include "tests/e2e/tool_driver.h"

#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

const char PROMPT[] = "Enter the function to call: ";
const char PROMPT_ROW[] = "Enter the function to call:";
const char CALLED[] = "Function called! Press enter to quit";
// A result row whose number is an address, which no test can know.
const char ANY_RESULT[] = "Result: *";

std::string repeat(const std::string& part, int times) {
    std::string s;
    for (int i = 0; i < times; i++) s += part;
    return s;
}
// The first `n` of 0123456789 repeated (long_text).
std::string digits(int n) {
    std::string s;
    for (int i = 0; i < n; i++) s += (char)('0' + i % 10);
    return s;
}

struct RowsCase {
    std::string typed;
    std::vector<std::string> rows; // what follows the prompt's row, the last closing the run
};

// At an 80-column console a row holds 79 cells.
const RowsCase rows_cases[] = {
    // Texts the result points to, and what is no text.
    {"version_text", {ANY_RESULT, "Points to: \"rows 1.2.3\"", CALLED}},
    {"utf8_text", {ANY_RESULT, "Points to: \"caf\xc3\xa9 \xe6\x97\xa5\xe6\x9c\xac\"", CALLED}},
    {"wide_text", {ANY_RESULT, "Points to: L\"wide\"", CALLED}},
    {"control_text", {ANY_RESULT, CALLED}},
    {"long_text", {ANY_RESULT, "Points to: \"" + digits(79 - 15) + "...", CALLED}},
    {"edge_text", {ANY_RESULT, CALLED}},    // runs into a page without access
    {"freed_text", {ANY_RESULT, CALLED}},   // given back before it came
    {"guarded_text", {ANY_RESULT, CALLED}}, // on a guard page
    // Small numbers are no addresses, nor -1 a 64-bit value.
    {"five", {"Result: 5", CALLED}},
    {"minus_one", {"Result: -1", CALLED}},
#if defined(__x86_64__)
    {"wide_value",
     {"Result: -1698898192", "64-bit result: 1311768467463790320 (0x123456789ABCDEF0)", CALLED}},
    // A floating result comes in XMM0, which nothing tells apart.
    {"three_and_a_half", {ANY_RESULT, CALLED}},
#else
    {"wide_value", {"Result: -1698898192", CALLED}},
    {"three_and_a_half", {ANY_RESULT, "Floating result: 3.5", CALLED}},
    {"a_tenth", {ANY_RESULT, "Floating result: 0.1", CALLED}},
    {"small_negative", {ANY_RESULT, "Floating result: -2.5e-07", CALLED}},
    {"a_float", {ANY_RESULT, "Floating result: 0.375", CALLED}},
#endif
    // Floating arguments, where each arrived.
    {"thousand_times 1.5", {"Result: 1500", CALLED}},
    {"thousand_times -0.25", {"Result: -250", CALLED}},
    {"two_doubles 1.5 2.25", {"Result: 152", CALLED}},
    {"float_thousand_times 1.25f", {"Result: 1250", CALLED}},
    {"mixed 1 2.5 3", {"Result: 12503", CALLED}},
    // Buffers and cells as the callee left them.
    {"fill_text [16] 16", {"Result: 9", "Argument 1: \"filled in\"", CALLED}},
    {"fill_text [4] 4", {"Result: 3", "Argument 1: \"fil\"", CALLED}},
    {"fill_bytes [4]", {"Result: 4", "Argument 1: 00 01 FE FF", CALLED}},
    {"fill_bytes [8]", {"Result: 4", "Argument 1: 00 01 FE FF 00 00 00 00", CALLED}},
    {"fill_bytes [4096]",
     {"Result: 4", "Argument 1: 00 01 FE FF" + repeat(" 00", 17) + " ...", CALLED}},
    {"add_to &5 3", {"Result: 8", "Argument 1: 8", CALLED}},
    {"set_negative &0", {"Result: 0", "Argument 1: -7", CALLED}},
#if defined(__x86_64__)
    {"set_wide &0", {"Result: 0", "Argument 1: 591751049 (64 bits: 4886718345)", CALLED}},
    {"add_to &-1 1", {"Result: 0", "Argument 1: 0 (64 bits: -4294967296)", CALLED}},
#else
    {"set_wide &0", {"Result: 0", "Argument 1: 591751049", CALLED}},
    {"add_to &-1 1", {"Result: 0", "Argument 1: 0", CALLED}},
#endif
    // All the room there is: four buffers of 4,096 bytes.
    {"fill_bytes [4096] [4096] [4096] [4096]",
     {"Result: 4", "Argument 1: 00 01 FE FF" + repeat(" 00", 17) + " ...",
      "Argument 2:" + repeat(" 00", 21) + " ...", "Argument 3:" + repeat(" 00", 21) + " ...",
      "Argument 4:" + repeat(" 00", 21) + " ...", CALLED}},
    {"fill_then_fault [8]", {"Error, exception C0000005 in the function! Press enter to quit"}},
    {"two_buffers_and_a_cell [16] [2] &0",
     {"Result: 3", "Argument 1: \"filled in\"", "Argument 2: AB CD", "Argument 3: 42", CALLED}},
};

// Each line typed at the prompt of a fresh run: the rows after the prompt's
// as the case says and no more, the tool still waiting, then Enter ends it
// with 0.
TEST(ResultRows, BelowTheResult) {
    for (const RowsCase& c : rows_cases) {
        SCOPED_TRACE("typed '" + c.typed + "'");
        ToolDriver tool;
        ASSERT_TRUE(tool.start(" \"" + fixture_path("e2e_result_rows.dll") + "\""))
            << tool.last_error();
        ASSERT_TRUE(tool.attach_console() && tool.wait_for_text(PROMPT_ROW)) << tool.last_error();
        tool.type(c.typed);
        tool.press_enter();
        ASSERT_TRUE(tool.wait_for_text(c.rows.back())) << tool.last_error();
        std::vector<std::string> rows = tool.screen_rows_utf8();
        int prompt_row = -1;
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i].compare(0, strlen(PROMPT_ROW), PROMPT_ROW) == 0) prompt_row = (int)i;
        ASSERT_GE(prompt_row, 0);
        EXPECT_EQ(rows[prompt_row], PROMPT + c.typed);
        size_t at = (size_t)prompt_row + 1;
        for (size_t i = 0; i < c.rows.size(); i++, at++) {
            std::string got = at < rows.size() ? rows[at] : "(no row)";
            if (c.rows[i] != ANY_RESULT) {
                EXPECT_EQ(got, c.rows[i]) << "row " << at;
                continue;
            }
            EXPECT_EQ(got.compare(0, 8, "Result: "), 0) << got;
            EXPECT_GT(got.size(), 8u) << got;
            // A 64-bit exe may load the DLL above 4 GiB: an address result
            // then has its 64-bit row, whose decimal and hex must agree and
            // whose low half is the result line's.
            const char WIDE[] = "64-bit result: ";
            if (sizeof(void*) == 8 && at + 1 < rows.size() &&
                rows[at + 1].compare(0, strlen(WIDE), WIDE) == 0) {
                at++;
                const char* text = rows[at].c_str() + strlen(WIDE);
                char* end = nullptr;
                long long decimal = strtoll(text, &end, 10);
                ASSERT_EQ(strncmp(end, " (0x", 4), 0) << rows[at];
                unsigned long long hex = strtoull(end + 4, &end, 16);
                EXPECT_EQ(std::string(end), ")") << rows[at];
                EXPECT_EQ((unsigned long long)decimal, hex) << rows[at];
                EXPECT_EQ(got, "Result: " + std::to_string((int32_t)(uint32_t)hex));
            }
        }
        size_t after = at;
        EXPECT_TRUE(after >= rows.size() || rows[after].empty()) << rows[after];
        EXPECT_TRUE(tool.running()) << "the wait for Enter";
        tool.press_enter();
        DWORD code = 1;
        ASSERT_TRUE(tool.wait_exit(&code)) << tool.last_error();
        EXPECT_EQ(code, 0u);
    }
}

} // namespace
