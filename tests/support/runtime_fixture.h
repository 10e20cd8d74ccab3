// Test support: bring the runtime up for each test and down after it, and
// paths of the build tree's fixtures as Windows paths.
#pragma once

#include "runtime/runtime.h"

#include <gtest/gtest.h>

#include <string>

// Each test runs on a freshly started runtime; TearDown releases it in the
// tool's own order.
class RuntimeTest : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
};

// A work area of 32 bytes of the test's own, with guard bytes behind it that
// no producer may touch; TearDown checks them and gives the real area back.
class GuardedWorkAreaTest : public RuntimeTest {
  protected:
    static const size_t AREA = 32;
    static const size_t GUARD = 16;
    char block[AREA + GUARD];
    char* saved_cursor = nullptr;
    void SetUp() override;
    void TearDown() override;
    char* last() { return block + AREA - 1; }
};

// Blocks in use in a heap, counted by walking it.
size_t heap_blocks(HANDLE heap);

// A Unix path of the build tree as Wine sees it ("/x/y" becomes "Z:\x\y").
std::string windows_path(const std::string& unix_path);
// The Windows path of a fixture built into the build tree's fixtures folder.
std::string fixture_path(const std::string& name);
// The Windows path of the shipped tool.
std::string tool_path(void);
// A fresh empty folder for one test, as a Windows path ending without a backslash.
std::string temp_folder(const std::string& name);
// Removes a folder made by temp_folder, with everything in it.
void temp_folder_remove(const std::string& dir);
// Removes the folder when it goes out of scope, after a failed assertion too.
struct TempFolderRemoval {
    std::string dir;
    ~TempFolderRemoval() { temp_folder_remove(dir); }
};
