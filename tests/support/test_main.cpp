// The main of every test executable: a crash must end the test process with
// its exception code, never sit behind an error dialog, and a test that
// hangs must end it with the test's name, never wait for CTest's limit.
#include "tests/support/hang_guard.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <memory>
#include <string>

namespace {

class GuardEachTest : public ::testing::EmptyTestEventListener {
    std::string name_;
    std::unique_ptr<HangGuard> guard_;
    void OnTestStart(const ::testing::TestInfo& info) override {
        name_ = std::string(info.test_suite_name()) + "." + info.name();
        guard_.reset(new HangGuard(TEST_HANG_LIMIT_MS, name_.c_str()));
    }
    void OnTestEnd(const ::testing::TestInfo&) override { guard_.reset(); }
};

} // namespace

int main(int argc, char** argv) {
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    ::testing::InitGoogleTest(&argc, argv);
    ::testing::UnitTest::GetInstance()->listeners().Append(new GuardEachTest);
    return RUN_ALL_TESTS();
}
