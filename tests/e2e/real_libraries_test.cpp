// Real libraries called through the shipped tool, each row held against an
// independent computation (real_library_rows.py: Python's zlib and
// hashlib, the Debian package's version): zlib's version text, a compress
// whose length comes back in a cell and whose bytes fill a buffer, and
// libgcrypt's SHA-256 written into a buffer of 32 bytes, and its version.
// The DLLs are Debian's MinGW builds of the tree's kind.
#include "tests/e2e/tool_driver.h"

#include "tests/e2e/real_library_rows.h"
#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <string.h>

#include <string>
#include <vector>

namespace {

const char PROMPT_ROW[] = "Enter the function to call:";
const char CALLED[] = "Function called! Press enter to quit";

struct RealCase {
    const char* dll;
    std::string typed;
    std::vector<std::string> rows; // after the result row, the closing one last
    const char* result;            // the result row, or null for any
};

const RealCase real_cases[] = {
    {REAL_ZLIB_DLL, "zlibVersion", {"Points to: \"" REAL_ZLIB_VERSION "\"", CALLED}, nullptr},
    {REAL_ZLIB_DLL,
     "compress [32] &32 \"" REAL_COMPRESS_TEXT "\" " REAL_COMPRESS_SOURCE_LENGTH,
     {"Argument 1: " REAL_COMPRESS_HEX, "Argument 2: " REAL_COMPRESS_LENGTH, CALLED},
     "Result: 0"},
    {REAL_GCRYPT_DLL,
     "gcry_check_version \"1.0.0\"", // it reads three numbers
     {"Points to: \"" REAL_GCRYPT_VERSION "\"", CALLED},
     nullptr},
    // GCRY_MD_SHA256 is 8; the function gives nothing back.
    {REAL_GCRYPT_DLL,
     "gcry_md_hash_buffer 8 [32] \"abc\" 3",
     {"Argument 2: " REAL_SHA256_HEX, CALLED},
     nullptr},
};

// Each call in a console 160 columns wide, so that a hash of 32 bytes fits
// its row.
TEST(RealLibraries, RowsMatchAnIndependentComputation) {
    for (const RealCase& c : real_cases) {
        SCOPED_TRACE(c.typed);
        ToolDriver tool;
        tool.set_console_size({160, 300}, {160, 25});
        ASSERT_TRUE(tool.start(std::string(" \"") + c.dll + "\"")) << tool.last_error();
        ASSERT_TRUE(tool.attach_console() && tool.wait_for_text(PROMPT_ROW)) << tool.last_error();
        tool.type(c.typed);
        tool.press_enter();
        ASSERT_TRUE(tool.wait_for_text(CALLED)) << tool.last_error();
        std::vector<std::string> rows = tool.screen_rows();
        int prompt_row = -1;
        for (size_t i = 0; i < rows.size(); i++)
            if (rows[i].compare(0, strlen(PROMPT_ROW), PROMPT_ROW) == 0) prompt_row = (int)i;
        ASSERT_GE(prompt_row, 0);
        size_t at = (size_t)prompt_row + 1;
        ASSERT_LT(at, rows.size());
        if (c.result)
            EXPECT_EQ(rows[at], c.result);
        else
            EXPECT_EQ(rows[at].compare(0, 8, "Result: "), 0) << rows[at];
        at++;
        // A 64-bit exe may find the text's address above 4 GiB: its row
        // comes first then.
        if (at < rows.size() && rows[at].compare(0, 15, "64-bit result: ") == 0) at++;
        for (size_t i = 0; i < c.rows.size(); i++, at++)
            EXPECT_EQ(at < rows.size() ? rows[at] : "(no row)", c.rows[i]) << "row " << at;
        tool.press_enter();
        DWORD code = 1;
        ASSERT_TRUE(tool.wait_exit(&code)) << tool.last_error();
        EXPECT_EQ(code, 0u);
    }
}

} // namespace
