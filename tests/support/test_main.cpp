// The main of every test executable: a crash must end the test process with
// its exception code, never sit behind an error dialog, and a test that
// hangs must end it with the test's name, never wait for CTest's limit.
#include "tests/support/hang_guard.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdio.h>
#include <stdlib.h>

#include <memory>
#include <string>

namespace {

// The test under way, for the messages of the crash filter.
std::string current_test = "the test program";

// A fault that nothing handled goes to Wine's debugger, which writes its
// report and ends the process with an exit code that need not tell of it:
// measured, 0 for a 32-bit test program started by wine from a shell, so
// that CTest counted such a crash as a pass and the tests after it never
// ran. The filter ends the process itself, with the exception's code,
// before any debugger is asked. A fault that the code under test handles
// (a call thunk's frame handler, IsBadReadPtr) never reaches it.
LONG WINAPI end_with_exception_code(EXCEPTION_POINTERS* pointers) {
    const EXCEPTION_RECORD* record = pointers->ExceptionRecord;
    fprintf(stderr, "%s: unhandled exception %08lX at %p: ending the process\n",
            current_test.c_str(), (unsigned long)record->ExceptionCode, record->ExceptionAddress);
    fflush(stderr);
    TerminateProcess(GetCurrentProcess(), record->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

// The limit of each test: TEST_HANG_LIMIT_MS, or the environment's.
DWORD test_hang_limit(void) {
    char text[16] = "";
    DWORD n = GetEnvironmentVariableA(HANG_LIMIT_VARIABLE, text, sizeof text);
    unsigned long ms = n > 0 && n < sizeof text ? strtoul(text, nullptr, 10) : 0;
    return ms > 0 ? (DWORD)ms : TEST_HANG_LIMIT_MS;
}

class GuardEachTest : public ::testing::EmptyTestEventListener {
    std::string name_;
    std::unique_ptr<HangGuard> guard_;
    DWORD limit_ = test_hang_limit();
    void OnTestStart(const ::testing::TestInfo& info) override {
        name_ = std::string(info.test_suite_name()) + "." + info.name();
        current_test = name_;
        guard_.reset(new HangGuard(limit_, name_.c_str()));
    }
    void OnTestEnd(const ::testing::TestInfo&) override { guard_.reset(); }
};

} // namespace

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(end_with_exception_code);
    // Before anything of a test can take the loader's lock.
    if (!hang_watch_start()) {
        fprintf(stderr, "the hang guard's thread could not be made\n");
        return 99;
    }
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new GuardEachTest);
    int result = RUN_ALL_TESTS();
    fflush(stdout);
    fflush(stderr);
    hang_watch_stop();
    return result;
}
