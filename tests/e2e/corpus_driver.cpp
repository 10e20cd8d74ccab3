// Runs the tool over a corpus of hostile files (scripts/hostile_corpus.sh),
// one session a file: the file's path on the command line, the listing, a
// name typed (one of those listed, or one of the driver's own making), Enter,
// and Enter again at the end. Writes one line a file to the results file,
// tab-separated: the path, the outcome, the exit code, the count of names
// listed (those the screen buffer still holds), what was typed, the Not
// loaded row and the row that answered the name (each empty when there was
// none). Outcomes:
//   ok         the session ran to its end
//   box        a message box came instead of a console (its text follows)
//   no-prompt  no prompt within the time-out: a hang at the listing
//   no-result  no result line after the name: a hang in the call (a system
//              DLL's function may wait for ever; a damaged one should not)
//   no-exit    the tool did not end after the final Enter
//   crash      the screen shows Wine's crash report
// Usage: corpus_driver.exe TOOL_EXE LIST RESULTS
//   LIST holds a line a file: its Unix path, a tab, L or R (how the name to
//   type is picked) or =NAME (that name).
#include "tests/e2e/tool_driver.h"
#include "tests/support/dialogs.h"
#include "tests/support/wine_path.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

static std::string corpus_tool;

// tool_driver.cpp names the build's tool by this; the driver always sets
// the exe it runs.
std::string tool_path(void) {
    return corpus_tool;
}

namespace {

// Rows lose their trailing blanks.
const char PROMPT[] = "Enter the function to call:";

// What Wine's debugger writes into the program's console when nothing
// handled an exception.
bool shows_crash(const std::vector<std::string>& rows) {
    for (const std::string& row : rows)
        if (row.find("Unhandled exception") != std::string::npos ||
            row.find("wine: Unhandled") != std::string::npos ||
            row.find("Program Error") != std::string::npos ||
            row.find("Backtrace:") != std::string::npos)
            return true;
    return false;
}

std::string flat(std::string text) {
    for (char& c : text)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return text.substr(0, 200);
}

struct Session {
    std::string outcome, typed, detail, reason;
    size_t names = 0;
    DWORD exit_code = STILL_ACTIVE;
};

// Waits until the process the driver works with holds a console, following
// a twin that the tool hands the file to. False on a message box (its text
// in `detail`), when the tool ended, or on the time-out.
bool reach_console(ToolDriver& tool, std::string* detail) {
    for (DWORD waited = 0; waited < ToolDriver::TIMEOUT_MS; waited += 20) {
        if (tool.process_id() == tool.tool_id() && tool.child_id()) {
            if (!tool.follow_twin()) break;
            continue;
        }
        if (tool.has_console(tool.process_id())) return tool.attach_console();
        HWND box = window_of(tool.process_id(), DIALOG_CLASS, nullptr);
        if (box) {
            char text[512] = "";
            HWND label = GetDlgItem(box, 0xFFFF);
            if (label) GetWindowTextA(label, text, sizeof text);
            *detail = text;
            return false;
        }
        if (!tool.running()) break;
        Sleep(20);
    }
    *detail = tool.last_error();
    return false;
}

Session run_one(const std::string& path, const std::string& mode, unsigned seed) {
    Session s;
    ToolDriver tool;
    tool.set_exe(corpus_tool);
    if (!tool.start(" \"" + windows_path(path) + "\"")) {
        s.outcome = "no-start";
        s.detail = tool.last_error();
        return s;
    }
    if (!reach_console(tool, &s.detail)) {
        s.outcome = s.detail.empty() ? "no-console" : "box";
        HWND box = window_of(tool.process_id(), DIALOG_CLASS, nullptr);
        if (box) dialog_press(box, IDOK);
        tool.wait_exit(&s.exit_code);
        return s;
    }
    if (!tool.wait_for_text(PROMPT)) {
        std::vector<std::string> rows = tool.screen_rows();
        s.outcome = shows_crash(rows) ? "crash" : "no-prompt";
        s.detail = tool.last_error();
        tool.wait_exit(&s.exit_code);
        return s;
    }
    // The names are the rows above the prompt, the Not loaded row excepted.
    std::vector<std::string> rows = used_rows(tool.screen_rows());
    std::vector<std::string> names;
    for (const std::string& row : rows) {
        if (row.find(PROMPT) != std::string::npos) break;
        if (!row.empty() && row.rfind("Not loaded: ", 0) != 0) names.push_back(row);
    }
    for (const std::string& row : rows)
        if (row.rfind("Not loaded: ", 0) == 0) s.reason = row;
    s.names = names.size();
    srand(seed);
    if (mode[0] == '=') {
        s.typed = mode.substr(1);
    } else if (mode[0] == 'L' && !names.empty() && rand() % 4 != 0) {
        s.typed = names[(size_t)rand() % names.size()];
    } else {
        static const char LETTERS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJ_0123456789";
        for (int n = 1 + rand() % 12; n > 0; n--) s.typed += LETTERS[rand() % (sizeof LETTERS - 1)];
    }
    // A name read from a damaged table may hold any byte. Control characters
    // stay untyped: code 3 would end the tool (and the driver, on the same
    // console) as Ctrl+C does; so do bytes the keyboard has no key for.
    std::string keys;
    for (char c : s.typed)
        if ((unsigned char)c >= 0x20 && (unsigned char)c < 0x7F) keys += c;
    s.typed = keys;
    tool.type(s.typed);
    tool.press_enter();
    if (!tool.wait_for_text("Press enter to quit")) {
        s.outcome = shows_crash(tool.screen_rows()) ? "crash" : "no-result";
        s.detail = tool.last_error();
        tool.wait_exit(&s.exit_code);
        return s;
    }
    tool.press_enter();
    if (!tool.wait_exit(&s.exit_code)) {
        s.outcome = "no-exit";
        return s;
    }
    // The console stays while the driver is attached: Wine's report lands in it.
    rows = tool.screen_rows();
    s.outcome = shows_crash(rows) ? "crash" : "ok";
    for (const std::string& row : rows)
        if (row.find("Error, exception") != std::string::npos || row.find("Result: ") == 0 ||
            row.find("Error, not a function") == 0)
            s.detail = row;
    return s;
}

} // namespace

int main(int argc, char** argv) {
    if (argc < 4) {
        fprintf(stderr, "usage: corpus_driver.exe TOOL_EXE LIST RESULTS\n");
        return 2;
    }
    corpus_tool = windows_path(argv[1]);
    FILE* list = fopen(windows_path(argv[2]).c_str(), "r");
    FILE* results = fopen(windows_path(argv[3]).c_str(), "w");
    if (!list || !results) {
        fprintf(stderr, "corpus_driver: cannot open the list or the results file\n");
        return 2;
    }
    char line[2048];
    unsigned seed = 1;
    while (fgets(line, sizeof line, list)) {
        line[strcspn(line, "\r\n")] = 0;
        char* tab = strchr(line, '\t');
        std::string mode = tab && tab[1] ? tab + 1 : "L";
        if (tab) *tab = 0;
        if (!*line) continue;
        // Wine's own messages on stderr come after this line, for the file.
        fprintf(stderr, "corpus_driver: file %s\n", line);
        fflush(stderr);
        Session s = run_one(line, mode, seed++);
        fprintf(results, "%s\t%s\t0x%lX\t%u\t%s\t%s\t%s\n", line, s.outcome.c_str(),
                (unsigned long)s.exit_code, (unsigned)s.names, flat(s.typed).c_str(),
                flat(s.reason).c_str(), flat(s.detail).c_str());
        fflush(results);
    }
    fclose(results);
    fclose(list);
    return 0;
}
