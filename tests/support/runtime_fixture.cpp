#include "tests/support/runtime_fixture.h"

#include "runtime/objects/objects.h"
#include "runtime/strings/strings.h"

#include <string.h>

#include <windows.h>

void RuntimeTest::SetUp() {
    ASSERT_TRUE(runtime_start(GetModuleHandleA(nullptr)));
}

void RuntimeTest::TearDown() {
    runtime_release_all();
    runtime_destroy_main_heap();
}

void GuardedWorkAreaTest::SetUp() {
    RuntimeTest::SetUp();
    area.reset(new GuardedWorkArea(AREA));
    block = area->start();
}

void GuardedWorkAreaTest::TearDown() {
    EXPECT_EQ(area->damage(), "");
    area.reset(); // the real area comes back
    RuntimeTest::TearDown();
}

size_t heap_blocks(HANDLE heap) {
    size_t n = 0;
    PROCESS_HEAP_ENTRY entry = {};
    HeapLock(heap);
    while (HeapWalk(heap, &entry))
        if (entry.wFlags & PROCESS_HEAP_ENTRY_BUSY) n++;
    HeapUnlock(heap);
    return n;
}

std::string fixture_path(const std::string& name) {
    return windows_path(std::string(FIXTURE_DIR) + "/" + name);
}

std::string tool_path(void) {
    return windows_path(TOOL_EXE);
}

static void remove_tree(const std::string& dir) {
    WIN32_FIND_DATAA found;
    HANDLE search = FindFirstFileA((dir + "\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::string name = found.cFileName;
        if (name == "." || name == "..") continue;
        std::string path = dir + "\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            remove_tree(path);
            RemoveDirectoryA(path.c_str());
        } else {
            SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileA(path.c_str());
        }
    } while (FindNextFileA(search, &found));
    FindClose(search);
}

std::string temp_folder(const std::string& name) {
    char base[MAX_PATH];
    DWORD n = GetTempPathA(sizeof base, base);
    std::string dir =
        std::string(base, n) + "dllpeek-" + std::to_string(GetCurrentProcessId()) + "-" + name;
    remove_tree(dir);
    RemoveDirectoryA(dir.c_str());
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}
