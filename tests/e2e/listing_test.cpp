// The listing as a person sees it: the rows of the tool's console, read
// back whole, in consoles of chosen sizes.
#include "tests/e2e/tool_driver.h"

#include "tests/support/runtime_fixture.h"
#include "tests/support/wine_path.h"

#include <windows.h>

#include <string>
#include <vector>

namespace {

const char PROMPT_ROW[] = "Enter the function to call:";

// The tool started on `file` (given on its command line), its console
// attached and the prompt on it; ends it with Enter twice when done.
struct Session {
    ToolDriver tool;
    bool twin = false; // the file goes to the twin, whose console is read

    bool reach_prompt(const std::string& file) {
        if (!tool.start(" \"" + file + "\"")) return false;
        if (twin && !tool.follow_twin()) return false;
        return tool.attach_console() && tool.wait_for_text(PROMPT_ROW);
    }
    // The row above the prompt's: the Not loaded row of a file listed only.
    std::string row_above_the_prompt() {
        std::vector<std::string> rows = used_rows(tool.screen_rows_utf8());
        return rows.size() >= 2 && rows.back() == PROMPT_ROW ? rows[rows.size() - 2] : "";
    }
    void finish() {
        tool.press_enter();
        tool.press_enter();
        DWORD code = 1;
        EXPECT_TRUE(tool.wait_exit(&code)) << tool.last_error();
        EXPECT_EQ(code, 0u);
    }
};

// The names of e2e_tall.dll in the export name table's order, as its
// definition in CMakeLists.txt builds them.
std::vector<std::string> tall_names(void) {
    const std::string filler(240, 'w');
    std::vector<std::string> names;
    for (int i = 1; i <= TALL_NAMES; i++) {
        char name[16];
        wsprintfA(name, "name_%04d", i);
        names.push_back(name);
        if (i == TALL_LONG_AFTER) names.push_back(names.back() + "_" + filler);
    }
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

// A console of 120 x 5,000 cells with a window of 1,000 rows (about the
// tallest the tests' screen allows), widened for its longest name after a
// listing that fits the window: row 0 is the empty line and every name
// stays on its row. A window of more than 65,536 cells is what the room
// test once counted wrong, scrolling the first rows away as the long name
// on row 452 was written.
TEST(Listing, TallConsoleWidenedKeepsEveryRow) {
    const SHORT WIDTH = 120, HEIGHT = 5000, WINDOW = 1000;
    ToolDriver tool;
    tool.set_console_size({WIDTH, HEIGHT}, {WIDTH, WINDOW});
    ASSERT_TRUE(tool.start(" \"" + fixture_path("e2e_tall.dll") + "\"")) << tool.last_error();
    ASSERT_TRUE(tool.attach_console()) << tool.last_error();
    ASSERT_TRUE(tool.wait_for_text(PROMPT_ROW)) << tool.last_error();

    std::vector<std::string> names = tall_names();
    CONSOLE_SCREEN_BUFFER_INFO screen = tool.screen_info();
    EXPECT_EQ(screen.dwSize.X, (SHORT)(28 + 250 + 1)); // widened
    EXPECT_EQ(screen.dwSize.Y, HEIGHT);
    EXPECT_EQ(screen.srWindow.Top, 0);
    ASSERT_EQ(screen.srWindow.Bottom, WINDOW - 1) << "the screen gave no window that tall";
    std::vector<std::string> want = listing_rows(names, WIDTH);
    ASSERT_EQ(want[452], names[TALL_LONG_AFTER].substr(0, WIDTH)); // on the row that wrapped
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

// Names of exactly the row's width (80 characters at 80 columns) and of
// twice that, each followed by the next name on the very next row: a name
// that ends at the row's end leaves the cursor at the next row's start,
// where the next name begins, no empty row between.
TEST(Listing, NameOfTheRowsWidthIsFollowedOnTheNextRow) {
    Session run;
    ASSERT_TRUE(run.reach_prompt(fixture_path("e2e_row_width.dll"))) << run.tool.last_error();
    const std::string one_row = "b" + std::string(79, 'r'), two_rows = "d" + std::string(159, 's');
    EXPECT_EQ(used_rows(run.tool.screen_rows()),
              (std::vector<std::string>{"", "a_before", one_row, "c_after", two_rows.substr(0, 80),
                                        two_rows.substr(80), "e_after", PROMPT_ROW}));
    run.finish();
}

// The Not loaded row names the file and its imports as they are spelt: the
// cells hold the characters of their UTF-8 (the console's output code page
// stays 437, a new console's), a character beyond U+FFFF in two cells as the
// console keeps it; bytes below 32 of an import name read from the file
// are each a '?'.
// The UTF-8 of `count` replacement characters, U+FFFD, which the console
// shows for bytes that spell no character.
std::string replacements(size_t count) {
    std::string text;
    for (size_t i = 0; i < count; i++) text += "\xEF\xBF\xBD";
    return text;
}

TEST(Listing, NotLoadedRowSpellsTheNames) {
    struct Case {
        const char* file; // under fixtures/spelling
        std::string row;
    };
    const Case cases[] = {
        {"utf8_import.dll",
         "Not loaded: it needs n\xC3\xA9_\xE6\x97\xA5\xF0\x9F\x98\x80.dll, which was not found"},
        {"control_import.dll", "Not loaded: it needs a?[2J??b.dll, which was not found"},
        // Stray continuation bytes where the row is cut for the console:
        // each is a character of its own (U+FFFD), none backed off over.
        {"stray_80_import.dll", "Not loaded: it needs " + replacements(79 - 21)},
        {"stray_bf_import.dll", "Not loaded: it needs ab" + replacements(79 - 23)},
        {"fichier_\xC3\xA9t\xC3\xA9_\xE6\x97\xA5\xE6\x9C\xAC.dll",
         "Not loaded: error 193: Bad EXE format for "
         "fichier_\xC3\xA9t\xC3\xA9_\xE6\x97\xA5\xE6\x9C\xAC.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Session run;
        ASSERT_TRUE(run.reach_prompt(fixture_path(std::string("spelling/") + c.file)))
            << run.tool.last_error();
        EXPECT_EQ(run.row_above_the_prompt(), c.row);
        run.finish();
    }
}

// The console's title is the DLL's file name, not the exe's path: also in
// the twin's console after a hand-over, and for a name of UTF-8 characters.
TEST(Listing, TitleNamesTheDll) {
    struct Case {
        std::string file;
        bool twin;
        std::string title;
    };
    const Case cases[] = {
        {fixture_path("e2e_abc.dll"), false, "e2e_abc.dll"},
        {windows_path(OTHER_KIND_FIXTURE_DIR "/e2e_abc.dll"), true, "e2e_abc.dll"},
        {fixture_path("spelling/fichier_\xC3\xA9t\xC3\xA9_\xE6\x97\xA5\xE6\x9C\xAC.dll"), false,
         "fichier_\xC3\xA9t\xC3\xA9_\xE6\x97\xA5\xE6\x9C\xAC.dll"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        Session run;
        run.twin = c.twin;
        ASSERT_TRUE(run.reach_prompt(c.file)) << run.tool.last_error();
        EXPECT_EQ(run.tool.title(), c.title);
        run.finish();
    }
}

} // namespace
