// Test support: bring the runtime up for each test and down after it, and
// paths of the build tree's fixtures as Windows paths.
#pragma once

#include "runtime/runtime.h"
#include "tests/support/guarded_area.h"
#include "tests/support/wine_path.h"

#include <gtest/gtest.h>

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
// A fresh empty folder for one test, as a Windows path ending without a backslash.
std::string temp_folder(const std::string& name);
