// The listing as a person sees it: the rows of the tool's console, read
// back whole, in consoles of chosen sizes.
#include "tests/e2e/tool_driver.h"

#include "tests/support/runtime_fixture.h"
#include "tests/support/wine_path.h"

#include <windows.h>

#include <algorithm>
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

// A listing widened for its longest name after it was written: row 0 is
// the empty line and every name stays on its row, in a fresh console (80 x
// 300 cells, which the tool makes tall enough for the session at the
// widened width) and in one of 120 x 5,000 cells with a window of 1,000
// rows (about the tallest the tests' screen allows), which it keeps. A
// window of more than 65,536 cells is what the room test once counted
// wrong, scrolling the first rows away as the long name on row 452 was
// written.
TEST(Listing, WidenedListingKeepsEveryRow) {
    struct Case {
        const char* name;
        SHORT width, height, window; // given to the console; 0: the prefix's
        SHORT want_height;
    };
    const SHORT WIDE = 28 + 250 + 1;
    const Case cases[] = {
        {"fresh console", 0, 0, 0, 2 * (TALL_NAMES + 2) + 16},
        {"120 x 5,000, window of 1,000 rows", 120, 5000, 1000, 5000},
    };
    std::vector<std::string> names = tall_names();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ToolDriver tool;
        if (c.width) tool.set_console_size({c.width, c.height}, {c.width, c.window});
        ASSERT_TRUE(tool.start(" \"" + fixture_path("e2e_tall.dll") + "\"")) << tool.last_error();
        ASSERT_TRUE(tool.attach_console()) << tool.last_error();
        ASSERT_TRUE(tool.wait_for_text(PROMPT_ROW)) << tool.last_error();

        size_t width = c.width ? (size_t)c.width : 80;
        std::vector<std::string> want = listing_rows(names, width);
        CONSOLE_SCREEN_BUFFER_INFO screen = tool.screen_info();
        EXPECT_EQ(screen.dwSize.X, WIDE);
        EXPECT_EQ(screen.dwSize.Y, c.want_height);
        if (c.width) {
            EXPECT_EQ(screen.srWindow.Top, 0);
            ASSERT_EQ(screen.srWindow.Bottom, c.window - 1)
                << "the screen gave no window that tall";
            ASSERT_EQ(want[452], names[TALL_LONG_AFTER].substr(0, width)); // the row that wrapped
        } else {
            // The window followed the listing down to the prompt.
            EXPECT_EQ(screen.srWindow.Bottom, (SHORT)(want.size() - 1));
            EXPECT_EQ(screen.srWindow.Bottom - screen.srWindow.Top, 24);
        }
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
}

// The names of e2e_many.dll (export_1 to export_3000) in the name table's
// order, which sorts them as text, behind the listing's empty line.
std::vector<std::string> many_rows(void) {
    std::vector<std::string> rows = {""};
    for (int i = 1; i <= MANY_EXPORTS; i++) rows.push_back("export_" + std::to_string(i));
    std::sort(rows.begin() + 1, rows.end());
    return rows;
}

// The whole listing stays in the buffer above the prompt: in a fresh
// console, which the tool makes tall enough for the session, in one the user
// made taller than that, which is kept, and in one made shorter, which the
// tool makes taller. Two Tabs then list the 1,111 candidates of "export_1"
// below the prompt, and the prompt comes again under them, the listing
// still whole above and the window down at the new prompt.
TEST(Listing, BufferHoldsTheListingAndTheCandidates) {
    struct Case {
        const char* name;
        SHORT height; // the buffer given, 80 columns and a window of 25 rows; 0: the prefix's
        SHORT want_height;
    };
    const SHORT SESSION = 2 * (MANY_EXPORTS + 1) + 16;
    const Case cases[] = {
        {"fresh console", 0, SESSION},
        {"made taller by the user", 9001, 9001},
        {"made shorter by the user", 2000, SESSION},
    };
    const std::string prompt = std::string(PROMPT_ROW) + " ";
    std::vector<std::string> want = many_rows();
    std::vector<std::string> candidates;
    for (const std::string& name : want)
        if (name.compare(0, 8, "export_1") == 0) candidates.push_back(name);
    ASSERT_EQ(candidates.size(), 1111u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Session run;
        if (c.height) run.tool.set_console_size({80, c.height}, {80, 25});
        ASSERT_TRUE(run.reach_prompt(fixture_path("e2e_many.dll"))) << run.tool.last_error();
        std::vector<std::string> rows = used_rows(run.tool.screen_rows());
        ASSERT_EQ(rows.size(), want.size() + 1);
        EXPECT_TRUE(std::equal(want.begin(), want.end(), rows.begin()));
        CONSOLE_SCREEN_BUFFER_INFO screen = run.tool.screen_info();
        EXPECT_EQ(screen.dwSize.Y, c.want_height);
        EXPECT_EQ(screen.srWindow.Bottom, (SHORT)want.size());

        run.tool.type("export_1\t\t");
        SHORT last = (SHORT)(want.size() + 1 + candidates.size());
        ASSERT_TRUE(run.tool.wait_for_cursor({(SHORT)(prompt.size() + 8), last}))
            << run.tool.last_error();
        std::vector<std::string> session = want;
        session.push_back(prompt + "export_1");
        session.insert(session.end(), candidates.begin(), candidates.end());
        session.push_back(prompt + "export_1");
        rows = used_rows(run.tool.screen_rows());
        ASSERT_EQ(rows.size(), session.size());
        for (size_t y = 0; y < session.size(); y++) ASSERT_EQ(rows[y], session[y]) << "row " << y;
        screen = run.tool.screen_info();
        EXPECT_EQ(screen.srWindow.Bottom, last);
        EXPECT_EQ(screen.srWindow.Bottom - screen.srWindow.Top, 24);
        run.finish();
    }
}

// A session longer than the buffer the tool made keeps its last rows: three
// Tabs on the empty line (the first completes it to "export_") list every
// name twice more under the listing, 9,004 rows in a buffer of 6,018, whose
// whole content moved up at its last row as far as the rows beyond it
// needed.
TEST(Listing, SessionLongerThanTheBufferKeepsItsLastRows) {
    const std::string prompt = std::string(PROMPT_ROW) + " ";
    std::vector<std::string> listing = many_rows();
    std::vector<std::string> session = listing;
    // The first Tab completes the line to what every name begins with.
    const std::string line = prompt + "export_";
    for (int pair = 0; pair < 2; pair++) {
        session.push_back(line);
        session.insert(session.end(), listing.begin() + 1, listing.end());
    }
    session.push_back(line);
    const size_t height = 2 * (MANY_EXPORTS + 1) + 16;
    ASSERT_GT(session.size(), height);
    Session run;
    ASSERT_TRUE(run.reach_prompt(fixture_path("e2e_many.dll"))) << run.tool.last_error();
    run.tool.type("\t\t\t");
    ASSERT_TRUE(run.tool.wait_for_cursor({(SHORT)line.size(), (SHORT)(height - 1)}))
        << run.tool.last_error();
    // The cursor comes last; the rows before it are all there by then.
    std::vector<std::string> rows = run.tool.screen_rows();
    ASSERT_EQ(rows.size(), height);
    for (size_t y = 0; y < height; y++)
        ASSERT_EQ(rows[y], session[session.size() - height + y]) << "row " << y;
    CONSOLE_SCREEN_BUFFER_INFO screen = run.tool.screen_info();
    EXPECT_EQ(screen.srWindow.Bottom, (SHORT)(height - 1));
    run.finish();
}

// A run with a path on its command line and its standard output sent to
// a file or a pipe, as `dllpeek64 x.dll > names.txt` makes it: no console,
// what it wrote there and to standard error, and its exit code.
struct Redirected {
    std::string out, error;
    DWORD code = 1;
};
bool read_all(HANDLE from, std::string* into) {
    char block[4096];
    DWORD got = 0;
    while (ReadFile(from, block, sizeof block, &got, nullptr) && got) into->append(block, got);
    return true;
}
std::string file_text(const std::string& path) {
    std::string text;
    HANDLE file = CreateFileA(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              0, nullptr);
    if (file != INVALID_HANDLE_VALUE) {
        read_all(file, &text);
        CloseHandle(file);
    }
    return text;
}
::testing::AssertionResult run_redirected(const std::string& dll, bool pipe, Redirected* r) {
    TempFolder folder("redirected");
    SECURITY_ATTRIBUTES inherit = {sizeof inherit, nullptr, TRUE};
    std::string out_path = folder.path("out.txt"), error_path = folder.path("error.txt");
    HANDLE out = INVALID_HANDLE_VALUE, reader = nullptr;
    if (pipe) {
        if (!CreatePipe(&reader, &out, &inherit, 0)) return ::testing::AssertionFailure() << "pipe";
        SetHandleInformation(reader, HANDLE_FLAG_INHERIT, 0);
    } else {
        out = CreateFileA(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit, CREATE_ALWAYS,
                          0, nullptr);
    }
    HANDLE error = CreateFileA(error_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                               CREATE_ALWAYS, 0, nullptr);
    if (out == INVALID_HANDLE_VALUE || error == INVALID_HANDLE_VALUE)
        return ::testing::AssertionFailure() << "the output files";
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdOutput = out;
    startup.hStdError = error;
    std::string line = "\"" + tool_path() + "\" \"" + dll + "\"";
    PROCESS_INFORMATION tool;
    bool started = CreateProcessA(nullptr, &line[0], nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                  &startup, &tool);
    CloseHandle(out);
    CloseHandle(error);
    if (!started) return ::testing::AssertionFailure() << "start, error " << GetLastError();
    // The pipe is read while the tool writes (its buffer holds less than a
    // listing); it ends when the tool, and a twin it started, let go of it.
    if (pipe) {
        read_all(reader, &r->out);
        CloseHandle(reader);
    }
    bool ended = WaitForSingleObject(tool.hProcess, 20000) == WAIT_OBJECT_0;
    if (!ended) TerminateProcess(tool.hProcess, 99);
    GetExitCodeProcess(tool.hProcess, &r->code);
    CloseHandle(tool.hThread);
    CloseHandle(tool.hProcess);
    if (!pipe) r->out = file_text(out_path);
    r->error = file_text(error_path);
    return ended ? ::testing::AssertionSuccess() : ::testing::AssertionFailure() << "no end";
}

std::string lines_of(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// Every name as its bytes and CR LF (whole: the 300 characters of one the
// console cuts at 250), without the console's empty first line; the Not
// loaded row as a line; a missing file's message on standard error with
// exit code 2; a DLL of the other kind listed by the twin into the same
// pipe; the "#N" rows of the exports without a name after the names.
TEST(Listing, RedirectedOutputGetsTheNames) {
    std::vector<std::string> many = many_rows();
    many.erase(many.begin());
    std::string l250 = "L250_", l300 = "L300_";
    while (l250.size() < 250) l250 += "aZ_9";
    while (l300.size() < 300) l300 += "aZ_9";
    std::vector<std::string> refused = {
        l250.substr(0, 250), l300.substr(0, 300), "middle_part_once",    "one_shared_x",
        "tab_common_alpha",  "tab_common_beta",   "tab_unique_function", "two_shared_y"};
    TempFolder folder("missing");
    struct Case {
        const char* name;
        std::string dll;
        bool pipe;
        std::string out, error;
        DWORD code;
    };
    const Case cases[] = {
        {"to a file", fixture_path("e2e_many.dll"), false, lines_of(many), "", 0},
        {"to a pipe", fixture_path("e2e_many.dll"), true, lines_of(many), "", 0},
        {"the other kind, through the twin", windows_path(OTHER_KIND_FIXTURE_DIR "/e2e_abc.dll"),
         true, "A\r\nB\r\nC\r\n", "", 0},
        {"a file that does not exist", folder.path("missing.dll"), false, "",
         "File does not exist\r\n", 2},
        {"exports without a name after the names", fixture_path("e2e_ordinals.dll"), false,
         lines_of({"named_five", "named_three", "named_twelve", "#7", "#10", "#15", "#17"}), "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Redirected r;
        ASSERT_TRUE(run_redirected(c.dll, c.pipe, &r));
        EXPECT_EQ(r.code, c.code);
        EXPECT_TRUE(r.out == c.out) << r.out.substr(0, 200);
        EXPECT_EQ(r.error, c.error);
    }
    SCOPED_TRACE("not loaded");
    Redirected r;
    ASSERT_TRUE(run_redirected(fixture_path("e2e_tab_names_refused.dll"), false, &r));
    EXPECT_EQ(r.code, 0u);
    std::string names = lines_of(refused), row = "Not loaded: error 1114";
    ASSERT_EQ(r.out.substr(0, names.size()), names);
    EXPECT_EQ(r.out.compare(names.size(), row.size(), row), 0) << r.out.substr(names.size());
    EXPECT_EQ(r.out.substr(r.out.size() - 2), "\r\n");
    EXPECT_EQ(r.out.find("\r\n", names.size()), r.out.size() - 2); // one line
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
