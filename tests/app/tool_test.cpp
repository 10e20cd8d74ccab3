// The shipped tool as a process: it starts and ends with exit code 0,
// whatever its command line holds.
#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <string>

namespace {

// Gives the tool's exit code, or a nonzero marker that fails a comparison with 0: 0xFFFFFFFF when
// the process could not be created.
DWORD run_tool(const std::string& arguments) {
    // The arguments follow the closing quote directly, so non-empty ones must bring their own
    // leading blank.
    std::string command = "\"" + tool_path() + "\"" + arguments;
    STARTUPINFOA startup = {};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION process = {};
    if (!CreateProcessA(nullptr, &command[0], nullptr, nullptr, FALSE, 0, nullptr, nullptr,
                        &startup, &process))
        return 0xFFFFFFFF;
    // Stays the result when the tool outlasts 20 seconds and is killed; the 0xDEAD given to it is
    // not read back.
    DWORD code = 0xFFFFFFFE;
    if (WaitForSingleObject(process.hProcess, 20000) == WAIT_OBJECT_0)
        GetExitCodeProcess(process.hProcess, &code);
    else
        TerminateProcess(process.hProcess, 0xDEAD);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
    return code;
}

TEST(Tool, ExitsWithZeroWhateverTheCommandLine) {
    for (const char* arguments : {"", " /x --help", " \"a b\" c:\\nothing.dll -1"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(run_tool(arguments), 0u);
    }
}

} // namespace
