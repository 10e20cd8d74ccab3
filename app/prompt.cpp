// prompt.cpp: the line read at the prompt, and its Tab.
#include "app/prompt.h"

#include "app/completion.h"
#include "app/listing.h"
#include "app/texts.h"
#include "runtime/console/console.h"
#include "runtime/strings/strings.h"

// What the Tabs so far leave for the next key.
struct PromptTab {
    Completion completion; // what the last Tab made of the line
    bool after_tab;        // the key before was a Tab
    bool settled;          // the record says what a Tab does now, without a walk
};

// One reading of the line. It lives on the stack of prompt_read_line: the
// prompt is read once a run, and a record kept there costs the image less
// than one at a fixed address.
struct PromptState {
    intptr_t library; // whose names a Tab walks
    ConLine line;     // the line typed, in the work area
    char* block;      // the completion's block, as large as the line's room
    PromptTab tab;
};

static void prompt_take(void* context, const char* name, uint32_t size) {
    completion_take((Completion*)context, name, size);
}

static void prompt_print_candidate(void* context, const char* name, uint32_t size) {
    if (completion_is_candidate((const Completion*)context, name, size)) listing_print_name(name);
}

// Prints the names that are the Tab's candidates, one a row as the listing
// prints them, below the prompt's row; then the prompt and the line again
// on the row below them, where typing goes on. The line's bytes stay where
// they are: only their echo is new.
static void prompt_print_candidates(PromptState* prompt) {
    con_new_line();
    listing_walk(prompt->library, prompt_print_candidate, &prompt->tab.completion);
    con_print(texts_get(TEXT_PROMPT));
    con_line_echo(&prompt->line);
}

// A Tab at the prompt. The names are not kept: the walk runs again and
// hands them to the completion one by one, the same walk as the listing's,
// so a walk that ends early gives the names the listing gave. The
// completion gives what to add to the line (or to put in its place); the
// line takes it and echoes it as typed keys. A Tab that adds nothing right
// after another Tab prints the candidates. Right after a Tab the record
// already says what the next one does (`settled`), and no walk runs for it:
// the second Tab of a pair walks only to print.
static void prompt_tab(PromptState* prompt) {
    PromptTab* tab = &prompt->tab;
    ConLine* line = &prompt->line;
    if (!tab->settled) {
        completion_begin(&tab->completion, line->text, line->size, line->room, prompt->block);
        listing_walk(prompt->library, prompt_take, &tab->completion);
    }
    uint32_t size;
    bool replace;
    const char* bytes = completion_addition(&tab->completion, &size, &replace);
    if (replace) con_line_erase(line, line->size);
    if (size)
        con_line_type(line, bytes, size);
    else if (tab->after_tab && completion_several(&tab->completion))
        prompt_print_candidates(prompt);
    tab->settled = completion_settle(&tab->completion, line->size);
}

// Columns the prompt's row grows by when typing reaches its end.
enum : uint32_t { PROMPT_WIDEN_STEP = 80 };

// Line input stops at the row's end: a line that has reached it gets a
// wider row (up to CON_WIDTH_MAX) before the next key, so that a line of
// arguments is never cut short without a mark.
static void prompt_widen(const ConLine* line) {
    uint32_t width = (uint32_t)con_buffer_width();
    if (line->size < line->room && con_column() >= width && width < CON_WIDTH_MAX)
        con_widen(width + PROMPT_WIDEN_STEP);
}

char* prompt_read_line(intptr_t library, size_t longest) {
    con_widen((uint32_t)(texts_size(TEXT_PROMPT) + longest + 1));
    con_print(texts_get(TEXT_PROMPT));
    // The work area from the cursor on: the line, as many bytes as the
    // widest row has cells left, and its NUL; the completion's block, as
    // large; the walk's names behind them. The line is held to a quarter of
    // the area, which a row never comes near; with no room at all, nothing
    // is written but the NUL, and the names go to the start.
    char* start = work_cursor;
    uint32_t width = (uint32_t)con_buffer_width(), column = con_column();
    if (width < CON_WIDTH_MAX) width = CON_WIDTH_MAX;
    uint32_t room = column < width ? width - column : 0;
    size_t quarter = str_room() / 4;
    if (room > quarter) room = (uint32_t)quarter;
    PromptState prompt;
    prompt.library = library;
    prompt.line = ConLine{start, 0, room};
    prompt.block = room ? start + room + 1 : start;
    prompt.tab.after_tab = false;
    prompt.tab.settled = false;
    work_cursor = room ? prompt.block + room : start;
    for (;;) {
        uint32_t key = con_line_key(&prompt.line);
        if (key == CON_KEY_ENTER) break;
        // A record that is no key press (a key's release) leaves the key
        // before as it was.
        if (key == 0) continue;
        if (key == CON_KEY_TAB) prompt_tab(&prompt);
        prompt_widen(&prompt.line);
        prompt.tab.after_tab = key == CON_KEY_TAB;
        prompt.tab.settled &= prompt.tab.after_tab;
    }
    work_cursor = start + prompt.line.size;
    *work_cursor = 0;
    return start;
}
