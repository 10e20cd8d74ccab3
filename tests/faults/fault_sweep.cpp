// The failure sweep: each run of a set (the tool's test build on a DLL, its
// dialog, its keys) is made once to count the system calls it makes, then
// again for each call K with call K failing, and with every call from K on
// failing. Every such run must end soundly: by itself, within a fixed
// limit after its input, with exit code 0, no crash report, and, in every
// process of the run, everything it took given back and its heaps intact
// (the seam's end check, fault_seam.h). What the user saw (the boxes, the
// console's last rows) is kept for each distinct outcome, with the calls
// whose failure led to it, for a reader to judge; the table closes with
//   failure sweep: R runs, C calls, F failures injected, S sound ends
// and the sweep fails unless S equals F and every run was sound.
//
// Runs are shared out among worker processes of this program, each driving
// one tool at a time: a process holds one console at a time.
//
// Usage: fault_sweep.exe                      the whole sweep (CTest's entry)
//        fault_sweep.exe --worker PLAN OUT    the runs listed in PLAN, into OUT
// DLLPEEK_SWEEP_WORKERS (2) workers; DLLPEEK_SWEEP_SAMPLE (24) calls failed
// alone, and half as many with every call after them, for each run of the
// set that is sampled rather than swept whole (the command line's and the
// dialog's runs to a call, and Cancel, are swept whole).
#include "tests/faults/fault_seam.h"
#include "tests/support/dialogs.h"
#include "tests/support/wine_path.h"

#include <tlhelp32.h>

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const DWORD POLL_MS = 20;
// A run ends within this after it started: every run here takes a second
// or two when it goes well, and the tool waits for nothing but its input.
const DWORD RUN_LIMIT_MS = 20000;
// A screen that stays as it is this long while the text a step waits for
// is not on it gets Enter: the run goes on to its end, as the user would
// press Enter at whatever the tool showed instead.
const DWORD STALL_MS = 1500;

const char PROMPT_TEXT[] = "Enter the function to call:";
const char QUIT_TEXT[] = "Press enter to quit";

// One step of a run's input: once `wait` shows (below the row where the
// step before matched), `keys` are typed ('\t' Tab, '\r' Enter).
struct Step {
    const char* wait;
    const char* keys;
};
// How a run is swept: every call failed alone and with every call after it;
// every call alone, and a sample with the calls after it; a sample each way.
enum : int { SWEEP_SAMPLED, SWEEP_ALONE, SWEEP_WHOLE };
struct Scenario {
    const char* name;
    std::string arguments;   // the command line's tail
    std::string dialog_file; // the name the dialog is answered with; empty: Cancel
    bool dialog;             // the run goes through the file dialog
    bool twin;               // the DLL goes to the twin
    int sweep;               // SWEEP_WHOLE, SWEEP_ALONE or SWEEP_SAMPLED
    std::vector<Step> steps;
};

std::string quoted(const std::string& path) {
    return " \"" + path + "\"";
}

std::string fixture(const char* name) {
    return windows_path(std::string(FIXTURE_DIR "/") + name);
}

std::vector<Scenario> scenarios(void) {
    const std::vector<Step> call_a = {{PROMPT_TEXT, "A\r"}, {QUIT_TEXT, "\r"}};
    const std::string other_kind = quoted(windows_path(OTHER_KIND_FIXTURE_DIR "/e2e_abc.dll"));
    const std::vector<Step> tabs = {
        {PROMPT_TEXT, "tab_c\t\t"}, {"tab_common_beta", "alpha\r"}, {QUIT_TEXT, "\r"}};
    // name, command line, dialog's answer, dialog, twin, sweep, steps
    return {
        {"command line, a call", quoted(fixture("e2e_abc.dll")), "", false, false, SWEEP_WHOLE,
         call_a},
        {"dialog, a call with arguments",
         "",
         fixture("e2e_typed_args.dll"),
         true,
         false,
         SWEEP_ALONE,
         {{PROMPT_TEXT, "weigh2 3 4\r"}, {QUIT_TEXT, "\r"}}},
        {"Cancel in the dialog", "", "", true, false, SWEEP_SAMPLED, {}},
        {"the other kind, to the twin", other_kind, "", false, true, SWEEP_SAMPLED, call_a},
        {"listed without loading", quoted(fixture("lib_refuses.dll")), "", false, false,
         SWEEP_SAMPLED, call_a},
        {"Tab and two Tabs", quoted(fixture("e2e_tab_names.dll")), "", false, false, SWEEP_SAMPLED,
         tabs},
        {"a listing that widens the row",
         quoted(fixture("e2e_long_names.dll")),
         "",
         false,
         false,
         SWEEP_SAMPLED,
         {{PROMPT_TEXT, "L52\t\r"}, {QUIT_TEXT, "\r"}}},
    };
}

// How one run ended.
struct Outcome {
    bool ended = false; // by itself, within the limit
    DWORD code = 0;
    bool crash = false; // Wine's crash report on the screen
    LONG calls = 0, injected = 0, first_failed = -1, started = 0, checked = 0, unsound = 0;
    std::string note;
    std::string seen;       // what the user saw: boxes and the last rows
    std::string screen;     // every box's text and every row, for the cases
    bool shown = false;     // a box or a row
    bool must_show = false; // one call failed: something can be shown, and must be
    std::vector<uint8_t> log;

    bool sound() const {
        return ended && code == 0 && !crash && started > 0 && checked == started && unsound == 0 &&
               (shown || !must_show);
    }
};

// The console the driver attaches to, to read it and type into it.
struct Console {
    DWORD process = 0;
    HANDLE input = INVALID_HANDLE_VALUE, output = INVALID_HANDLE_VALUE;

    bool attach(DWORD id) {
        if (process == id) return true;
        detach();
        if (!AttachConsole(id)) return false;
        process = id;
        input = CreateFileA("CONIN$", GENERIC_READ | GENERIC_WRITE,
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
        output =
            CreateFileA("CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                        nullptr, OPEN_EXISTING, 0, nullptr);
        return true;
    }
    void detach() {
        if (input != INVALID_HANDLE_VALUE) CloseHandle(input);
        if (output != INVALID_HANDLE_VALUE) CloseHandle(output);
        input = output = INVALID_HANDLE_VALUE;
        if (process) FreeConsole();
        process = 0;
    }
    // The buffer's rows, trailing blanks cut, read in one call.
    std::vector<std::string> rows() {
        std::vector<std::string> result;
        CONSOLE_SCREEN_BUFFER_INFO info;
        if (!GetConsoleScreenBufferInfo(output, &info)) return result;
        DWORD cells = (DWORD)info.dwSize.X * (DWORD)info.dwSize.Y, read = 0;
        std::string text(cells, ' ');
        ReadConsoleOutputCharacterA(output, &text[0], cells, COORD{0, 0}, &read);
        for (DWORD at = 0; at + info.dwSize.X <= read; at += info.dwSize.X) {
            std::string row = text.substr(at, info.dwSize.X);
            row.erase(row.find_last_not_of(' ') + 1);
            result.push_back(row);
        }
        while (!result.empty() && result.back().empty()) result.pop_back();
        return result;
    }
    void key(WORD virtual_key, char character, bool down, DWORD control) {
        INPUT_RECORD record = {};
        record.EventType = KEY_EVENT;
        record.Event.KeyEvent.bKeyDown = down;
        record.Event.KeyEvent.wRepeatCount = 1;
        record.Event.KeyEvent.wVirtualKeyCode = virtual_key;
        record.Event.KeyEvent.wVirtualScanCode = (WORD)MapVirtualKeyA(virtual_key, MAPVK_VK_TO_VSC);
        record.Event.KeyEvent.uChar.AsciiChar = character;
        record.Event.KeyEvent.dwControlKeyState = control;
        DWORD written = 0;
        WriteConsoleInputA(input, &record, 1, &written);
    }
    void type(const char* keys) {
        for (const char* c = keys; *c; c++) {
            WORD vk = *c == '\r' ? VK_RETURN : *c == '\t' ? VK_TAB : LOBYTE(VkKeyScanA(*c));
            bool shift = *c != '\r' && *c != '\t' && (HIBYTE(VkKeyScanA(*c)) & 1);
            DWORD control = shift ? SHIFT_PRESSED : 0;
            if (shift) key(VK_SHIFT, 0, true, SHIFT_PRESSED);
            key(vk, *c, true, control);
            key(vk, *c, false, control);
            if (shift) key(VK_SHIFT, 0, false, 0);
        }
    }
};

std::string window_text(HWND window) {
    char text[512] = "";
    GetWindowTextA(window, text, sizeof text);
    return text;
}

bool shows_crash(const std::vector<std::string>& rows) {
    for (const std::string& row : rows)
        if (row.find("Unhandled exception") != std::string::npos ||
            row.find("wine: Unhandled") != std::string::npos ||
            row.find("Backtrace:") != std::string::npos)
            return true;
    return false;
}

// The twin the tool started, or 0.
DWORD twin_of(DWORD parent) {
    DWORD found = 0;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return 0;
    PROCESSENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32First(snapshot, &entry); more && !found;
         more = Process32Next(snapshot, &entry))
        if (entry.th32ParentProcessID == parent && _strnicmp(entry.szExeFile, "dllpeek", 7) == 0)
            found = entry.th32ProcessID;
    CloseHandle(snapshot);
    return found;
}

std::string tool_exe(void) {
    return windows_path(FAULT_TOOL_DIR "/" FAULT_TOOL_NAME ".exe");
}

// One run of the scenario with call `fail_at` failing (0: none), and every
// call after it too when `fail_on`.
Outcome run_once(const Scenario& scenario, LONG fail_at, bool fail_on,
                 const std::vector<FaultCall>& every = {}) {
    static LONG runs = 0;
    Outcome outcome;
    char name[64];
    wsprintfA(name, "dllpeek_fault_%lu_%ld", GetCurrentProcessId(), ++runs);
    HANDLE mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0,
                                        sizeof(FaultShared), name);
    FaultShared* shared =
        mapping ? (FaultShared*)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, 0) : nullptr;
    if (!shared) {
        outcome.note = "the sweep could not make its record";
        return outcome;
    }
    memset(shared, 0, sizeof *shared);
    shared->fail_at = fail_at;
    shared->fail_on = fail_on;
    shared->first_failed = -1;
    for (FaultCall call : every) shared->fail_every[call] = 1;
    SetEnvironmentVariableA(FAULT_SHARED_VARIABLE, name);

    std::string command = "\"" + tool_exe() + "\"" + scenario.arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    // No standard handles, as a double-click starts the tool: Wine would
    // hand it the sweep's own (CTest's log file), and a tool whose output is
    // a file lists into it instead of a console.
    startup.dwFlags = STARTF_USESTDHANDLES;
    PROCESS_INFORMATION info = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &info)) {
        outcome.note = "the sweep could not start the tool";
        UnmapViewOfFile(shared);
        CloseHandle(mapping);
        return outcome;
    }
    Console console;
    HANDLE twin = nullptr;
    DWORD twin_id = 0;
    std::set<HWND> answered;
    std::vector<std::string> boxes, rows;
    size_t step = 0, from_row = 0;
    DWORD start = GetTickCount(), changed = start, next_press = 0;
    std::vector<std::string> last_rows;
    for (;;) {
        DWORD now = GetTickCount();
        bool tool_running = WaitForSingleObject(info.hProcess, 0) == WAIT_TIMEOUT;
        bool twin_running = twin && WaitForSingleObject(twin, 0) == WAIT_TIMEOUT;
        if (!tool_running && !twin_running &&
            !(scenario.twin && !twin && twin_of(info.dwProcessId))) {
            outcome.ended = true;
            break;
        }
        if (now - start > RUN_LIMIT_MS) break;
        // The twin is looked for also once the tool has ended: a tool
        // whose wait for it failed ends first.
        if (scenario.twin && !twin) {
            twin_id = twin_of(info.dwProcessId);
            if (twin_id)
                twin = OpenProcess(SYNCHRONIZE | PROCESS_TERMINATE | PROCESS_QUERY_INFORMATION,
                                   FALSE, twin_id);
        }
        DWORD shown = twin_running ? twin_id : info.dwProcessId;
        // A message box: its text is what the user read; OK.
        for (DWORD id : {info.dwProcessId, twin_id}) {
            if (!id) continue;
            HWND box = window_of(id, DIALOG_CLASS, "Error");
            if (box && !answered.count(box)) {
                HWND label = GetDlgItem(box, 0xFFFF);
                boxes.push_back(label ? window_text(label) : "(a box without a text)");
                answered.insert(box);
                dialog_press(box, IDOK);
            }
        }
        // The file dialog: the name, then OK, or Cancel; pressed again
        // while it stays.
        if (scenario.dialog) {
            HWND dialog = window_of(info.dwProcessId, DIALOG_CLASS, "Choose a DLL");
            if (dialog && now >= next_press) {
                HWND box = GetDlgItem(dialog, DIALOG_FILE_NAME_BOX);
                bool ready = box && IsWindowVisible(box) && IsWindowEnabled(dialog);
                if (ready && !scenario.dialog_file.empty())
                    ready = dialog_type_file_name(dialog, scenario.dialog_file);
                if (ready) {
                    dialog_press(dialog, scenario.dialog_file.empty() ? IDCANCEL : IDOK);
                    next_press = now + 500;
                }
            }
        }
        if (console.process != shown) console.attach(shown);
        if (console.process) {
            rows = console.rows();
            if (rows != last_rows) {
                last_rows = rows;
                changed = now;
            }
            bool typed = false;
            if (step < scenario.steps.size()) {
                for (size_t r = from_row; r < rows.size() && !typed; r++) {
                    if (rows[r].find(scenario.steps[step].wait) == std::string::npos) continue;
                    console.type(scenario.steps[step].keys);
                    from_row = r + 1;
                    step++;
                    typed = true;
                }
            }
            if (!typed && now - changed > STALL_MS) {
                console.type("\r");
                changed = now;
            }
        }
        Sleep(POLL_MS);
    }
    if (!outcome.ended) {
        TerminateProcess(info.hProcess, 0xDEAD);
        if (twin) TerminateProcess(twin, 0xDEAD);
        WaitForSingleObject(info.hProcess, 5000);
    }
    if (console.process) rows = console.rows();
    console.detach();
    GetExitCodeProcess(info.hProcess, &outcome.code);
    outcome.crash = shows_crash(rows);
    // What the user saw: every box, and the console's last two rows.
    for (const std::string& box : boxes) outcome.seen += "box \"" + box + "\"; ";
    std::vector<std::string> shown_rows;
    for (const std::string& row : rows)
        if (!row.empty()) shown_rows.push_back(row);
    if (shown_rows.empty()) outcome.seen += "no console rows";
    outcome.shown = !boxes.empty() || !shown_rows.empty();
    outcome.must_show = fail_at && !fail_on;
    for (const std::string& box : boxes) outcome.screen += box + "\n";
    for (const std::string& row : rows) outcome.screen += row + "\n";
    for (size_t i = shown_rows.size() > 2 ? shown_rows.size() - 2 : 0; i < shown_rows.size(); i++)
        outcome.seen += "\"" + shown_rows[i].substr(0, 60) + "\" ";
    outcome.calls = shared->calls;
    outcome.injected = shared->injected;
    outcome.first_failed = shared->first_failed;
    outcome.started = shared->started;
    outcome.checked = shared->ended;
    outcome.unsound = shared->unsound;
    outcome.note = shared->note;
    LONG logged = std::min<LONG>((LONG)shared->calls, (LONG)FAULT_LOG_SIZE);
    outcome.log.assign(shared->log, shared->log + logged);
    if (twin) CloseHandle(twin);
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    UnmapViewOfFile(shared);
    CloseHandle(mapping);
    return outcome;
}

#define FAULT_NAME(name) #name,
const char* const CALL_NAMES[FAULT_CALL_COUNT] = {FAULT_CALLS(FAULT_NAME)};
#undef FAULT_NAME

// The failures that change what the user sees, end to end: the functions
// that fail at every call, and a text the user must see (a box's or a row).
struct FailureCase {
    const char* name;
    int scenario;
    std::vector<FaultCall> every;
    std::string must_see;
};

int failure_cases(void) {
    std::vector<Scenario> all = scenarios();
    const std::string built_for = std::string("Not loaded: it is built for ") + OTHER_MACHINE;
    const FailureCase cases[] = {
        {"no console can be opened", 0, {FAULT_AllocConsole}, "No console could be opened\n"},
        {"the twin cannot be started", 3, {FAULT_CreateProcessA}, built_for + "\n"},
        // Neither loaded nor mapped: laid out from the file.
        {"the mapping refused for a DLL of the other kind",
         3,
         {FAULT_CreateProcessA, FAULT_LoadLibraryExA},
         built_for + "\n"},
        // No window DLLs: no box, and the row says it instead.
        {"no box for a file that does not exist", 2, {FAULT_LoadLibraryA}, "File does not exist\n"},
        {"no heap at the start", 0, {FAULT_HeapCreate}, "Not enough memory to start\n"},
    };
    int failed = 0;
    for (const FailureCase& c : cases) {
        Outcome o = run_once(all[c.scenario], 0, false, c.every);
        bool seen = o.screen.find(c.must_see) != std::string::npos;
        bool ok = o.sound() && o.injected > 0 && seen;
        printf("%s: %s (%s)\n", ok ? "ok" : "FAILED", c.name, o.seen.c_str());
        if (!ok) {
            printf(
                "  want \"%s\" among what was seen:\n%s  ended %d, exit 0x%lX, %ld failed, [%s]\n",
                c.must_see.c_str(), o.screen.c_str(), o.ended, o.code, o.injected, o.note.c_str());
            failed++;
        }
    }
    return failed ? 1 : 0;
}

// One planned run: scenario, the call that fails, and whether every call
// after it fails too.
struct Planned {
    int scenario;
    LONG fail_at;
    int fail_on;
};

// A worker: the runs of PLAN, a line each into OUT.
int worker(const char* plan_path, const char* out_path) {
    std::vector<Scenario> all = scenarios();
    FILE* plan = fopen(plan_path, "r");
    FILE* out = fopen(out_path, "w");
    if (!plan || !out) return 2;
    Planned p;
    while (fscanf(plan, "%d %ld %d", &p.scenario, &p.fail_at, &p.fail_on) == 3) {
        Outcome o = run_once(all[p.scenario], p.fail_at, p.fail_on != 0);
        std::string seen = o.seen;
        std::replace(seen.begin(), seen.end(), '\t', ' ');
        std::replace(seen.begin(), seen.end(), '\n', ' ');
        std::string note = o.note;
        std::replace(note.begin(), note.end(), '\t', ' ');
        fprintf(out, "%d\t%ld\t%d\t%d\t%lu\t%d\t%ld\t%ld\t%ld\t%ld\t%ld\t%ld\t%s\t%s\t%d\t%d\n",
                p.scenario, p.fail_at, p.fail_on, o.ended, o.code, o.crash, o.calls, o.injected,
                o.first_failed, o.started, o.checked, o.unsound, note.c_str(), seen.c_str(),
                o.shown, o.must_show);
        fflush(out);
    }
    fclose(plan);
    fclose(out);
    return 0;
}

struct Result {
    Planned planned;
    Outcome outcome;
};

std::vector<std::string> split(const std::string& line) {
    std::vector<std::string> fields;
    size_t at = 0;
    for (;;) {
        size_t tab = line.find('\t', at);
        fields.push_back(line.substr(at, tab == std::string::npos ? std::string::npos : tab - at));
        if (tab == std::string::npos) return fields;
        at = tab + 1;
    }
}

// Runs the plan in `workers` processes of this program side by side.
std::vector<Result> run_plan(const std::vector<Planned>& plan, int workers) {
    char exe[MAX_PATH];
    GetModuleFileNameA(nullptr, exe, sizeof exe);
    char folder[MAX_PATH];
    GetTempPathA(sizeof folder, folder);
    std::vector<std::string> outs;
    std::vector<HANDLE> processes;
    for (int w = 0; w < workers; w++) {
        char plan_path[MAX_PATH + 64], out_path[MAX_PATH + 64];
        wsprintfA(plan_path, "%sdllpeek_sweep_%lu_%d.plan", folder, GetCurrentProcessId(), w);
        wsprintfA(out_path, "%sdllpeek_sweep_%lu_%d.out", folder, GetCurrentProcessId(), w);
        FILE* f = fopen(plan_path, "w");
        if (!f) continue;
        // Dealt out in turn, so that each worker gets runs of every kind.
        for (size_t i = w; i < plan.size(); i += workers)
            fprintf(f, "%d %ld %d\n", plan[i].scenario, plan[i].fail_at, plan[i].fail_on);
        fclose(f);
        std::string command =
            std::string("\"") + exe + "\" --worker \"" + plan_path + "\" \"" + out_path + "\"";
        STARTUPINFOA startup = {};
        startup.cb = sizeof startup;
        PROCESS_INFORMATION info = {};
        if (CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                           &startup, &info)) {
            CloseHandle(info.hThread);
            processes.push_back(info.hProcess);
            outs.push_back(out_path);
        }
    }
    for (HANDLE process : processes) {
        WaitForSingleObject(process, INFINITE);
        CloseHandle(process);
    }
    std::vector<Result> results;
    for (const std::string& out : outs) {
        FILE* f = fopen(out.c_str(), "r");
        if (!f) continue;
        char line[2048];
        while (fgets(line, sizeof line, f)) {
            std::string text(line);
            while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
            std::vector<std::string> v = split(text);
            if (v.size() < 16) continue;
            Result r;
            r.planned = {atoi(v[0].c_str()), atol(v[1].c_str()), atoi(v[2].c_str())};
            Outcome& o = r.outcome;
            o.ended = v[3] == "1";
            o.code = strtoul(v[4].c_str(), nullptr, 10);
            o.crash = v[5] == "1";
            o.calls = atol(v[6].c_str());
            o.injected = atol(v[7].c_str());
            o.first_failed = atol(v[8].c_str());
            o.started = atol(v[9].c_str());
            o.checked = atol(v[10].c_str());
            o.unsound = atol(v[11].c_str());
            o.note = v[12];
            o.seen = v[13];
            o.shown = v[14] == "1";
            o.must_show = v[15] == "1";
            results.push_back(r);
        }
        fclose(f);
        DeleteFileA(out.c_str());
    }
    return results;
}

int sweep(void) {
    std::vector<Scenario> all = scenarios();
    int workers = 2, sample = 24;
    if (const char* w = getenv("DLLPEEK_SWEEP_WORKERS")) workers = std::max(1, atoi(w));
    if (const char* s = getenv("DLLPEEK_SWEEP_SAMPLE")) sample = std::max(1, atoi(s));
    DWORD begun = GetTickCount();
    bool ok = true;
    // The counting runs, one for each scenario: each must be sound itself.
    std::vector<Outcome> counted;
    for (size_t s = 0; s < all.size(); s++) {
        Outcome o = run_once(all[s], 0, false);
        if (!o.sound()) {
            printf("counting run of \"%s\" not sound: ended %d, exit 0x%lX, %s; seen: %s\n",
                   all[s].name, o.ended, o.code, o.note.c_str(), o.seen.c_str());
            ok = false;
        }
        counted.push_back(o);
    }
    // The plan. A run swept whole fails each of its calls alone, and each
    // with every call after it. A sampled one fails alone the first call of
    // each function it makes and calls spread evenly up to the sample's
    // size; and with every call after it, calls spread evenly up to half
    // the sample.
    std::vector<Planned> plan;
    std::vector<int> how(all.size());
    for (size_t s = 0; s < all.size(); s++) {
        LONG calls = counted[s].calls;
        std::set<LONG> alone, on;
        how[s] = calls <= sample / 2 ? SWEEP_WHOLE : all[s].sweep;
        if (how[s] != SWEEP_SAMPLED)
            for (LONG k = 1; k <= calls; k++) alone.insert(k);
        if (how[s] == SWEEP_WHOLE)
            for (LONG k = 1; k <= calls; k++) on.insert(k);
        if (how[s] == SWEEP_SAMPLED) {
            std::set<uint8_t> met;
            for (size_t k = 0; k < counted[s].log.size(); k++)
                if (met.insert(counted[s].log[k]).second) alone.insert((LONG)k + 1);
            for (LONG k = 1, stride = calls / sample + 1; k <= calls; k += stride)
                if ((LONG)alone.size() < sample) alone.insert(k);
        }
        if (how[s] != SWEEP_WHOLE)
            for (LONG k = 1, stride = 2 * calls / sample + 1; k <= calls; k += stride) on.insert(k);
        for (LONG k : alone) plan.push_back({(int)s, k, 0});
        for (LONG k : on) plan.push_back({(int)s, k, 1});
    }
    std::vector<Result> results = run_plan(plan, workers);

    // The table: a row a scenario, then each distinct outcome with the
    // calls whose failure led to it.
    struct Row {
        long runs = 0, injected = 0, sound = 0, unsound_runs = 0;
    };
    std::vector<Row> rows(all.size());
    std::map<std::string, std::map<std::string, int>> outcomes; // outcome -> call -> runs
    std::vector<std::string> unsound;
    long runs = 0, injected = 0, sound = 0, calls = 0;
    for (const Result& r : results) {
        const Outcome& o = r.outcome;
        Row& row = rows[r.planned.scenario];
        row.runs++;
        runs++;
        bool was_injected = o.injected > 0;
        if (was_injected) {
            row.injected++;
            injected++;
        }
        if (o.sound() && was_injected) {
            row.sound++;
            sound++;
        }
        std::string first = o.first_failed >= 0 && o.first_failed < FAULT_CALL_COUNT
                                ? CALL_NAMES[o.first_failed]
                                : "(none failed)";
        std::string key = std::string(o.sound() ? "" : "UNSOUND: ") + o.seen;
        if (!o.ended) key += " (no end within the limit)";
        if (o.code) key += " exit 0x" + std::to_string(o.code);
        if (!o.note.empty()) key += " [" + o.note + "]";
        if (!o.shown && o.must_show) key += " (nothing shown)";
        outcomes[key][first + (r.planned.fail_on ? " on" : "")]++;
        if (!o.sound()) {
            row.unsound_runs++;
            char text[256];
            wsprintfA(text, "%s, call %ld%s (%s)", all[r.planned.scenario].name, r.planned.fail_at,
                      r.planned.fail_on ? " on" : "", first.c_str());
            unsound.push_back(text);
        }
    }
    printf("%-34s %7s %7s %9s %6s  %s\n", "run", "calls", "runs", "injected", "sound",
           "calls failed");
    for (size_t s = 0; s < all.size(); s++) {
        calls += counted[s].calls;
        printf("%-34s %7ld %7ld %9ld %6ld  %s\n", all[s].name, counted[s].calls, rows[s].runs,
               rows[s].injected, rows[s].sound,
               how[s] == SWEEP_WHOLE   ? "every call, alone and on"
               : how[s] == SWEEP_ALONE ? "every call alone, sampled on"
                                       : "sampled");
    }
    printf("\noutcomes (the calls whose failure led to each; \"on\": that call and every one after "
           "it failed):\n");
    for (const auto& entry : outcomes) {
        printf("- %s\n   ", entry.first.c_str());
        for (const auto& call : entry.second) printf(" %s x%d", call.first.c_str(), call.second);
        printf("\n");
    }
    for (size_t i = 0; i < unsound.size() && i < 40; i++)
        printf("unsound: %s\n", unsound[i].c_str());
    if ((size_t)runs != plan.size()) {
        printf("%ld of %zu planned runs reported\n", runs, plan.size());
        ok = false;
    }
    printf("%lu s\n", (GetTickCount() - begun) / 1000);
    printf("failure sweep: %ld runs, %ld calls, %ld failures injected, %ld sound ends\n", runs,
           calls, injected, sound);
    fflush(stdout);
    return ok && sound == injected && unsound.empty() ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // A console of the driver's own would be shared by the tool it starts,
    // whose AllocConsole would then fail.
    FreeConsole();
    if (argc == 4 && strcmp(argv[1], "--worker") == 0) return worker(argv[2], argv[3]);
    if (argc == 2 && strcmp(argv[1], "--cases") == 0) return failure_cases();
    if (argc == 4 && strcmp(argv[1], "--one") == 0) {
        // One run by hand: scenario, call, 1 for every call from it on.
        Outcome o =
            run_once(scenarios()[atoi(argv[2])], atol(argv[3]) % 100000, atol(argv[3]) >= 100000);
        printf("ended %d exit 0x%lX crash %d calls %ld injected %ld first %ld started %ld checked "
               "%ld unsound %ld [%s]\nseen: %s\n",
               o.ended, o.code, o.crash, o.calls, o.injected, o.first_failed, o.started, o.checked,
               o.unsound, o.note.c_str(), o.seen.c_str());
        for (uint8_t c : o.log) printf("%s ", CALL_NAMES[c]);
        printf("\n");
        return o.sound() ? 0 : 1;
    }
    return sweep();
}
