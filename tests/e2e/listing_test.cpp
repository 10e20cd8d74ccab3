// The listing as a person sees it: the rows of the tool's console, read
// back whole, in consoles of chosen sizes.
#include "tests/e2e/tool_driver.h"

#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

const char PROMPT_ROW[] = "Enter the function to call:";

// The names of e2e_tall.dll in the export name table's order, as its
// definition in CMakeLists.txt builds them.
std::vector<std::string> tall_names(void) {
    const std::string filler(110, 'w');
    std::vector<std::string> names;
    for (int i = 1; i <= TALL_NAMES; i++) {
        char name[16];
        wsprintfA(name, "name_%04d", i);
        names.push_back(name);
        if (i == TALL_LONG_AFTER) names.push_back(names.back() + "_" + filler);
    }
    names.push_back("z_" + filler + "wwwwwwww");
    return names;
}

// The rows a listing of `names` leaves in a console `width` columns wide
// that never scrolled: the empty line, each name from the start of a row
// and running on over as many rows as it needs, then the prompt's row.
std::vector<std::string> listing_rows(const std::vector<std::string>& names, size_t width) {
    std::vector<std::string> rows = {""};
    for (const std::string& name : names)
        for (size_t at = 0; at < name.size(); at += width) rows.push_back(name.substr(at, width));
    rows.push_back(PROMPT_ROW);
    return rows;
}

// A console of 5,000 rows, its window as tall, widened for the longest
// name after 3,000: row 0 is the empty line and every name stays on its
// row. A window of more than 65,536 cells is what the room test once
// counted wrong, scrolling the first rows away as the long name on row 903
// was written.
TEST(Listing, TallConsoleWidenedKeepsEveryRow) {
    const SHORT HEIGHT = 5000;
    ToolDriver tool;
    tool.set_console_size({80, HEIGHT}, {80, HEIGHT});
    ASSERT_TRUE(tool.start(" \"" + fixture_path("e2e_tall.dll") + "\"")) << tool.last_error();
    ASSERT_TRUE(tool.attach_console()) << tool.last_error();
    ASSERT_TRUE(tool.wait_for_text(PROMPT_ROW)) << tool.last_error();

    std::vector<std::string> names = tall_names();
    CONSOLE_SCREEN_BUFFER_INFO screen = tool.screen_info();
    EXPECT_EQ(screen.dwSize.X, (SHORT)(28 + names.back().size() + 1)); // widened
    EXPECT_EQ(screen.dwSize.Y, HEIGHT);
    EXPECT_EQ(screen.srWindow.Top, 0);
    EXPECT_EQ(screen.srWindow.Bottom, HEIGHT - 1); // the window held the whole listing
    std::vector<std::string> want = listing_rows(names, 80);
    ASSERT_EQ(want[903], names[TALL_LONG_AFTER].substr(0, 80)); // the name on the row that wrapped
    std::vector<std::string> rows = used_rows(tool.screen_rows());
    for (size_t y = 0; y < want.size() && y < rows.size(); y++)
        ASSERT_EQ(rows[y], want[y]) << "row " << y;
    EXPECT_EQ(rows.size(), want.size());
    EXPECT_EQ(tool.cursor().Y, (SHORT)(want.size() - 1));

    tool.press_enter();
    tool.press_enter();
    DWORD code = 1;
    ASSERT_TRUE(tool.wait_exit(&code)) << tool.last_error();
    EXPECT_EQ(code, 0u);
}

} // namespace
