// A test program that ends with exit code 0 before GoogleTest writes its
// closing line, as one does whose crash filter or hang guard ends it with
// the wrong code. Its CTest entry is marked to fail: it passes only while
// such a run counts as failed.
#include "tests/support/hang_guard.h"

#include <gtest/gtest.h>

#include <windows.h>

namespace {

// The end comes once the tests have run and the hang guard's thread has
// ended: a 32-bit program that ends itself while that thread still waits
// makes Wine die of SIGSEGV about one run in three, which would fail the run
// for another reason.
class EndBeforeTheClosingLine : public ::testing::Environment {
    void TearDown() override {
        hang_watch_stop();
        ExitProcess(0);
    }
};
::testing::Environment* const end_early =
    ::testing::AddGlobalTestEnvironment(new EndBeforeTheClosingLine);

TEST(EarlyExit, TheTestsPass) {
    EXPECT_NE(end_early, nullptr);
}

} // namespace
