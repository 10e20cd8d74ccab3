// Test support: bring the runtime up for each test and down after it, and
// paths of the build tree's fixtures as Windows paths.
#pragma once

#include "tests/support/guarded_area.h"
#include "tests/support/wine_path.h"

#include <gtest/gtest.h>

#include <windows.h>

#include <stdint.h>

#include <memory>
#include <string>

// Each test runs on a freshly started runtime; TearDown releases it in the
// tool's own order.
class RuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

// A guarded work area of 32 bytes of the test's own, starting at `block`;
// TearDown checks its guards and gives the real area back.
class GuardedWorkAreaTest : public RuntimeTest {
  protected:
    static const size_t AREA = 32;
    std::unique_ptr<GuardedWorkArea> area;
    char* block = nullptr;
    void SetUp() override;
    void TearDown() override;
    char* last() { return area->last(); }
};

// Blocks in use in a heap, counted by walking it.
size_t heap_blocks(HANDLE heap);

// The Windows path of a fixture built into the build tree's fixtures folder.
std::string fixture_path(const std::string& name);
// The Windows path of the shipped tool.
std::string tool_path(void);
// A fresh empty folder of one test's own, made with the object and removed
// with everything in it when the object goes, after a failed assertion too.
// It is named after the running test unless a name is given (a test that
// makes several names each). The names are the process's own, so that tests
// running side by side never share a folder.
class TempFolder {
  public:
    TempFolder();
    explicit TempFolder(const std::string& name);
    ~TempFolder();
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    // The Windows path of `name` inside the folder.
    std::string path(const std::string& name) const { return dir + "\\" + name; }

    // The folder as a Windows path, without a backslash at its end.
    const std::string dir;
};

// A copy of the fixture file `from` in `folder`, named after `machine`
// (machine_aa64.dll), with `machine` in its file header: a DLL of a machine
// kind neither tool runs, which the system neither loads nor maps (Wine:
// error 193 for either). Empty if `from` holds no file header.
std::string machine_copy(const TempFolder& folder, const std::string& from, uint16_t machine);
