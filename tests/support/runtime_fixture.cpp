/*
 * Brings the runtime up and down around each test and supplies the heap counts, paths, folders and
 * altered DLLs that tests need. The work-area fixture wraps the plain one: its area goes in after
 * the runtime starts and comes out before the runtime is released. Temporary folders go through
 * the same removal when made and when destroyed, so leftovers of a crashed run cannot leak into a
 * later one.
 */
#include "tests/support/runtime_fixture.h"

#include "runtime/library/pe_format.h"
#include "runtime/objects/objects.h"
#include "runtime/runtime.h"
#include "runtime/strings/strings.h"

#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <fstream>
#include <iterator>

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
    // EXPECT rather than ASSERT: a damaged guard fails the test, but the steps below still run.
    EXPECT_EQ(area->damage(), "");
    area.reset(); // the real area comes back
    RuntimeTest::TearDown();
}

size_t heap_blocks(HANDLE heap) {
    size_t n = 0;
    // A zeroed entry, its lpData null, makes HeapWalk begin at the heap's first element.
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

// Through the W calls: a test may put names into the folder that the ANSI
// code page cannot hold.
static void remove_tree(const std::wstring& dir) {
    WIN32_FIND_DATAW found;
    HANDLE search = FindFirstFileW((dir + L"\\*").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return;
    do {
        std::wstring name = found.cFileName;
        if (name == L"." || name == L"..") continue;
        std::wstring path = dir + L"\\" + name;
        if (found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
            remove_tree(path);
            RemoveDirectoryW(path.c_str());
        } else {
            // DeleteFileW refuses a read-only file, which would then keep its folder from being
            // removed.
            SetFileAttributesW(path.c_str(), FILE_ATTRIBUTE_NORMAL);
            DeleteFileW(path.c_str());
        }
    } while (FindNextFileW(search, &found));
    FindClose(search);
}

// Removes the folder with everything in it.
static void remove_folder(const std::string& dir) {
    // Given an explicit length, the call counts no terminator, so n is exactly the wide string's
    // size.
    int n = MultiByteToWideChar(CP_ACP, 0, dir.c_str(), (int)dir.size(), nullptr, 0);
    std::wstring wide(n, L'\0');
    MultiByteToWideChar(CP_ACP, 0, dir.c_str(), (int)dir.size(), &wide[0], n);
    remove_tree(wide);
    RemoveDirectoryW(wide.c_str());
}

// The folder's path, emptied first of whatever an earlier run of the same
// process number left there.
static std::string make_folder(const std::string& name) {
    char base[MAX_PATH];
    DWORD n = GetTempPathA(sizeof base, base);
    std::string dir =
        std::string(base, n) + "dllpeek-" + std::to_string(GetCurrentProcessId()) + "-" + name;
    remove_folder(dir);
    CreateDirectoryA(dir.c_str(), nullptr);
    return dir;
}

// Needs a running test: outside one, current_test_info() is null.
TempFolder::TempFolder()
    : TempFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()) {}

TempFolder::TempFolder(const std::string& name) : dir(make_folder(name)) {}

TempFolder::~TempFolder() {
    remove_folder(dir);
}

std::string machine_copy(const TempFolder& folder, const std::string& from, uint16_t machine) {
    std::ifstream in(from, std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    uint32_t nt = 0;
    if (bytes.size() >= PE_DOS_HEADER_SIZE) memcpy(&nt, &bytes[PE_DOS_NT_OFFSET], 4);
    // The first test keeps the unsigned subtraction from wrapping: with 100 bytes and nt 200, 100
    // - 200 would be huge and pass. An unreadable file gives no bytes and ends here too.
    if (nt > bytes.size() || bytes.size() - nt < PE_NT_MACHINE + 2) return "";
    memcpy(&bytes[nt + PE_NT_MACHINE], &machine, 2);
    char name[32];
    snprintf(name, sizeof name, "machine_%04x.dll", machine);
    std::string file = folder.path(name);
    // The temporary stream closes at the end of this statement, so the file is written out before
    // its path is returned.
    std::ofstream(file, std::ios::binary) << bytes;
    return file;
}
