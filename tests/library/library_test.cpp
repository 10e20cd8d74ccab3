// Libraries under numbers, lookups, calls and the export walk, with fixture
// DLLs loaded for real.
#include "runtime/library/library.h"

#include "runtime/library/library_testing.h"
#include "runtime/objects/objects.h"
#include "runtime/strings/strings.h"
#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <fstream>
#include <string>
#include <vector>

namespace {

class LibraryTest : public RuntimeTest {
  protected:
    void SetUp() override {
        RuntimeTest::SetUp();
        // The walk is program-wide state: every test starts it as the
        // program does, all zero.
        memset(lib_export_cursor(), 0, sizeof(ExportCursor));
        memset(lib_ordinal_cursor(), 0, sizeof(OrdinalCursor));
    }
    std::string abc = fixture_path("lib_abc.dll");
};

std::string load_events(void) {
    char events[64];
    DWORD n = GetEnvironmentVariableA("DLLPEEK_LIB_EVENTS", events, sizeof events);
    return n < sizeof events ? std::string(events, n) : std::string();
}

// The name of the current export, with the work area given back at once.
std::string current_name(void) {
    char* start = work_cursor;
    std::string name = lib_export_name();
    work_cursor = start;
    return name;
}

TEST_F(LibraryTest, OpenUnderNumbers) {
    EXPECT_EQ(lib_open(1, nullptr), 0);
    EXPECT_EQ(lib_open(1, fixture_path("lib_missing.dll").c_str()), 0);
    EXPECT_EQ(lib_handle(1), nullptr);

    for (intptr_t number : {0, 1, 10, 15}) {
        SCOPED_TRACE(number);
        intptr_t result = lib_open(number, abc.c_str());
        EXPECT_NE(result, 0);
        EXPECT_EQ((HMODULE)result, GetModuleHandleA(abc.c_str()));
        EXPECT_EQ(lib_handle(number), (HMODULE)result);
    }
    EXPECT_EQ(table_libraries()->bound, 40); // number 10 grew the table
    EXPECT_EQ(lib_handle(2), nullptr);

    intptr_t dynamic = lib_open(NUMBER_ANY, abc.c_str());
    ASSERT_NE(dynamic, 0);
    EXPECT_NE((HMODULE)dynamic, GetModuleHandleA(abc.c_str()));
    EXPECT_EQ(lib_handle(dynamic), GetModuleHandleA(abc.c_str()));
    EXPECT_EQ(lib_exports_begin(dynamic), -1);
    EXPECT_EQ(lib_exports_next(), -1);
    EXPECT_EQ(current_name(), "A");
    EXPECT_EQ(lib_handle(NUMBER_ANY), nullptr);
}

TEST_F(LibraryTest, FailedLoadLeavesOldLibrary) {
    HMODULE old = (HMODULE)lib_open(1, abc.c_str());
    ASSERT_NE(old, nullptr);
    EXPECT_EQ(lib_open(1, fixture_path("lib_missing.dll").c_str()), 0);
    EXPECT_EQ(lib_open(1, nullptr), 0);
    EXPECT_EQ(lib_handle(1), old);
    EXPECT_EQ(GetModuleHandleA(abc.c_str()), old);
}

TEST_F(LibraryTest, ReopenKeepsModuleLoaded) {
    SetEnvironmentVariableA("DLLPEEK_LIB_EVENTS", "");
    intptr_t first = lib_open(1, abc.c_str());
    intptr_t second = lib_open(1, abc.c_str());
    EXPECT_NE(first, 0);
    EXPECT_EQ(second, first);
    EXPECT_EQ(load_events(), "a"); // freed before the reload would read "ada"
    // The second open freed the first handle: one close unloads the module.
    lib_close(1);
    EXPECT_EQ(load_events(), "ad");
    EXPECT_EQ(GetModuleHandleA(abc.c_str()), nullptr);

    // Another library under a number frees the one that was there.
    lib_open(1, abc.c_str());
    lib_open(1, fixture_path("lib_calls.dll").c_str());
    EXPECT_EQ(load_events(), "adad");
}

TEST_F(LibraryTest, SymbolLookup) {
    HMODULE module = (HMODULE)lib_open(1, abc.c_str());
    ASSERT_NE(module, nullptr);
    void* a = (void*)GetProcAddress(module, "A");
    ASSERT_NE(a, nullptr);
    EXPECT_EQ(lib_symbol(1, "A"), a);
    EXPECT_EQ(lib_symbol_direct(1, "A"), a);
    EXPECT_EQ(lib_symbol(1, "D"), nullptr);
    EXPECT_EQ(lib_symbol(1, nullptr), nullptr);
    EXPECT_EQ(lib_symbol_direct(1, nullptr), (void*)GetProcAddress(module, nullptr));
    EXPECT_EQ(lib_symbol(2, "A"), nullptr); // no library under 2
    EXPECT_EQ(lib_symbol_direct(2, "A"), nullptr);
}

struct CallCase {
    const char* name;
    int32_t want;
};
const CallCase call_cases[] = {
    {"A", -1}, {"B", INT32_MIN}, {"C", 0}, {"D", 0}, // not exported: nothing is called
};

TEST_F(LibraryTest, CallResultsPassUnchanged) {
    ASSERT_NE(lib_open(1, abc.c_str()), 0);
    for (const CallCase& c : call_cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(lib_call(1, c.name, nullptr, 0), c.want);
        EXPECT_EQ(lib_call_address(lib_symbol(1, c.name), nullptr, 0), c.want);
    }
    EXPECT_EQ(lib_call(2, "A", nullptr, 0), 0);
    EXPECT_EQ(lib_call(1, nullptr, nullptr, 0), 0);
    EXPECT_EQ(lib_call_address(nullptr, nullptr, 0), 0);
}

// Each call is followed by more work in this frame: locals that must keep
// their values and further calls, so a stack pointer left one way or the
// other would show (or crash the test).
TEST_F(LibraryTest, CallsSurviveMismatchedConventions) {
    ASSERT_NE(lib_open(1, fixture_path("lib_calls.dll").c_str()), 0);
    volatile uint32_t guard[4] = {0x11111111, 0x22222222, 0x33333333, 0x44444444};
    const uint32_t args[] = {1, 2, 3};
    const uint32_t pair[] = {10, 3};
    for (int round = 0; round < 100; round++) {
        // stdcall with three parameters, called with none: it pops 12 bytes
        // that were never pushed and writes to its missing parameters.
        ASSERT_EQ(lib_call(1, "three_params", nullptr, 0), 0);
        ASSERT_EQ(lib_call(1, "three_params", args, 3), 123);
        // cdecl with arguments: it pops nothing.
        ASSERT_EQ(lib_call(1, "minus", pair, 2), 7);
        ASSERT_EQ(lib_call(1, "minus", pair, 1), 10); // the missing one reads 0
    }
    EXPECT_EQ(guard[0], 0x11111111u);
    EXPECT_EQ(guard[1], 0x22222222u);
    EXPECT_EQ(guard[2], 0x33333333u);
    EXPECT_EQ(guard[3], 0x44444444u);
    EXPECT_EQ(lib_call(1, "count_call", nullptr, 0), 1);
}

TEST_F(LibraryTest, CallRefusesArgumentsItCannotPass) {
    ASSERT_NE(lib_open(1, fixture_path("lib_calls.dll").c_str()), 0);
    std::vector<uint32_t> many(LIB_CALL_MAX_ARGS + 1, 5);
    EXPECT_EQ(lib_call(1, "count_call", many.data(), LIB_CALL_MAX_ARGS + 1), 0);
    EXPECT_EQ(lib_call(1, "count_call", nullptr, 1), 0);
    EXPECT_EQ(lib_call(1, "count_call", many.data(), LIB_CALL_MAX_ARGS), 1); // the first call
    EXPECT_EQ(lib_call(1, "count_call", nullptr, 0), 2);
}

TEST_F(LibraryTest, WalkBeforeAnyBegin) {
    EXPECT_EQ(current_name(), "");
    EXPECT_EQ(lib_export_address(), nullptr);
    EXPECT_EQ(lib_exports_next(), 0);
    char* start = work_cursor;
    EXPECT_EQ(lib_export_name(), start);
    EXPECT_EQ(work_cursor, start); // an empty result leaves the cursor
}

TEST_F(LibraryTest, WalkYieldsNamesInTableOrder) {
    HMODULE module = (HMODULE)lib_open(1, abc.c_str());
    ASSERT_NE(module, nullptr);
    EXPECT_EQ(lib_export_count(1), 3u);
    EXPECT_EQ(lib_exports_begin(1), -1);
    EXPECT_EQ(current_name(), ""); // the first begin of the program has no current export
    for (const char* name : {"A", "B", "C"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(lib_exports_next(), -1);
        char* start = work_cursor;
        char* text = lib_export_name();
        EXPECT_EQ(text, start);
        EXPECT_STREQ(text, name);
        EXPECT_EQ(work_cursor, start + 1); // on the copy's NUL
        work_cursor = start;
        EXPECT_EQ(lib_export_address(), (void*)GetProcAddress(module, name));
    }
    for (int i = 0; i < 3; i++) EXPECT_EQ(lib_exports_next(), 0);
    EXPECT_EQ(lib_export_cursor()->module, 0u);
    EXPECT_EQ(current_name(), "C"); // the last export stays current
    EXPECT_EQ(lib_export_address(), (void*)GetProcAddress(module, "C"));

    // A new begin does not clear it either.
    EXPECT_EQ(lib_exports_begin(1), -1);
    EXPECT_EQ(current_name(), "C");
    EXPECT_EQ(lib_exports_next(), -1);
    EXPECT_EQ(current_name(), "A");
}

TEST_F(LibraryTest, ModulesWithoutNames) {
    ASSERT_NE(lib_open(1, abc.c_str()), 0);
    lib_exports_begin(1);
    lib_exports_next();
    for (const char* dll : {"lib_no_exports.dll", "lib_ordinal_only.dll"}) {
        SCOPED_TRACE(dll);
        ASSERT_NE(lib_open(2, fixture_path(dll).c_str()), 0);
        EXPECT_EQ(lib_export_count(2), 0u);
        EXPECT_EQ(lib_exports_begin(2), -1);
        EXPECT_EQ(lib_exports_next(), 0);
        EXPECT_EQ(lib_export_cursor()->module, 0u);
        EXPECT_EQ(current_name(), "A"); // from the walk before
    }
    EXPECT_EQ(lib_call(2, "by_ordinal", nullptr, 0), 0); // it has no name to call by
}

// The nameless exports of one walk, each "#N".
std::vector<std::string> walk_ordinals(intptr_t number) {
    std::vector<std::string> rows;
    if (!lib_ordinals_begin(number)) return rows;
    while (lib_ordinals_next() && rows.size() <= EXPORT_ORDINAL_MAX)
        rows.push_back("#" + std::to_string(lib_ordinal()));
    return rows;
}

// e2e_ordinals.dll: names on ordinals 3, 5 and 12, nameless exports on 7,
// 10, 15 and 17 (a forwarder to kernel32's GetCurrentProcessId); each
// function returns its ordinal, #10 ten times its first argument plus its
// second.
TEST_F(LibraryTest, NamelessExportsByOrdinal) {
    ASSERT_NE(lib_open(1, abc.c_str()), 0);
    lib_exports_begin(1);
    lib_exports_next();
    ASSERT_NE(lib_open(2, fixture_path("e2e_ordinals.dll").c_str()), 0);
    HMODULE module = lib_handle(2);
    EXPECT_EQ(lib_ordinal(), 0u); // none before the first walk
    EXPECT_EQ(walk_ordinals(2), (std::vector<std::string>{"#7", "#10", "#15", "#17"}));
    EXPECT_EQ(lib_ordinals_next(), 0);
    EXPECT_EQ(lib_ordinal(), 17u);  // the last one stays current
    EXPECT_EQ(current_name(), "A"); // the walk over names stood still
    EXPECT_EQ(lib_exports_next(), -1);
    EXPECT_EQ(current_name(), "B");
    // Each export's address as the walk reads it from the table: the code,
    // or for the forwarder its text.
    lib_ordinals_begin(2);
    for (uint32_t ordinal : {7u, 10u, 15u}) {
        ASSERT_EQ(lib_ordinals_next(), -1);
        EXPECT_EQ(lib_ordinal_address(), (void*)GetProcAddress(module, MAKEINTRESOURCEA(ordinal)));
    }
    ASSERT_EQ(lib_ordinals_next(), -1);
    EXPECT_STREQ((const char*)lib_ordinal_address(), "kernel32.GetCurrentProcessId");

    // Named or not, each ordinal the table holds is called by the system's
    // lookup; every other one is no function.
    const struct {
        uint32_t ordinal;
        int32_t result; // 0: no function
    } calls[] = {{3, 3},      {5, 5},     {7, 7},
                 {12, 12},    {15, 15},   {17, (int32_t)GetCurrentProcessId()},
                 {0, 0},      {1, 0},     {2, 0},
                 {4, 0},      {6, 0},     {16, 0},
                 {18, 0},     {65535, 0}, {65536, 0},
                 {0x10007, 0}};
    for (const auto& call : calls) {
        SCOPED_TRACE(call.ordinal);
        void* function = lib_ordinal_function(2, call.ordinal);
        if (!call.result) {
            EXPECT_EQ(function, nullptr);
            continue;
        }
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(lib_call_address(function, nullptr, 0), call.result);
    }
    const uint32_t args[2] = {4, 2};
    EXPECT_EQ(lib_call_address(lib_ordinal_function(2, 10), args, 2), 42);
    EXPECT_EQ(lib_ordinal_function(3, 7), nullptr); // no library under the number

    // A number without a library leaves the walk alone.
    lib_ordinals_begin(2);
    lib_ordinals_next();
    EXPECT_EQ(lib_ordinals_begin(3), 0);
    EXPECT_EQ(lib_ordinals_next(), -1);
    EXPECT_EQ(lib_ordinal(), 10u);

    // The DLL of one nameless export lists it, and it is called by it.
    ASSERT_NE(lib_open(2, fixture_path("lib_ordinal_only.dll").c_str()), 0);
    EXPECT_EQ(walk_ordinals(2), std::vector<std::string>{"#1"});
    EXPECT_EQ(lib_call_address(lib_ordinal_function(2, 1), nullptr, 0), 7);

    // Mapped without running, the same rows, and nothing to call.
    lib_close(2);
    ASSERT_NE(lib_open_image(2, fixture_path("e2e_ordinals_refused.dll").c_str()), 0);
    EXPECT_EQ(walk_ordinals(2), (std::vector<std::string>{"#7", "#10", "#15", "#17"}));
    for (uint32_t ordinal : {3u, 7u, 17u}) EXPECT_EQ(lib_ordinal_function(2, ordinal), nullptr);
}

// DLLs whose own code damaged their image while attaching. Each must count
// as a library without exports: no name, the walk ended at its first step,
// and no fault on the way.
struct SelfDamageCase {
    const char* dll;
    bool (*damaged)(const BYTE* base); // whether the DLL did what it should
};
const SelfDamageCase self_damage_cases[] = {
    {"lib_self_locked_headers.dll", [](const BYTE* base) { return IsBadReadPtr(base, 1) != 0; }},
    {"lib_self_moved_headers.dll",
     [](const BYTE* base) { return ((const IMAGE_DOS_HEADER*)base)->e_lfanew == 0x7FFFFFF0; }},
    {"lib_self_locked_exports.dll",
     [](const BYTE* base) {
         const IMAGE_NT_HEADERS* nt =
             (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
         DWORD rva = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT].VirtualAddress;
         return rva != 0 && IsBadReadPtr(base + rva, 1) != 0;
     }},
};

TEST_F(LibraryTest, ImagesDamagedByTheirOwnCode) {
    ASSERT_NE(lib_open(1, abc.c_str()), 0);
    lib_exports_begin(1);
    lib_exports_next();
    for (const SelfDamageCase& c : self_damage_cases) {
        SCOPED_TRACE(c.dll);
        HMODULE module = (HMODULE)lib_open(2, fixture_path(c.dll).c_str());
        ASSERT_NE(module, nullptr);
        ASSERT_TRUE(c.damaged((const BYTE*)module));
        EXPECT_EQ(lib_export_count(2), 0u);
        EXPECT_EQ(lib_exports_begin(2), -1);
        EXPECT_EQ(lib_exports_next(), 0);
        EXPECT_EQ(lib_export_cursor()->module, 0u);
        EXPECT_EQ(current_name(), "A"); // from the walk before
        EXPECT_EQ(lib_export_address(), (void*)GetProcAddress(lib_handle(1), "A"));
    }
}

TEST_F(LibraryTest, BeginOnEmptyNumberLeavesWalkAlone) {
    ASSERT_NE(lib_open(1, abc.c_str()), 0);
    ASSERT_NE(lib_open(2, fixture_path("lib_calls.dll").c_str()), 0);
    EXPECT_EQ(lib_exports_begin(1), -1);
    EXPECT_EQ(lib_exports_next(), -1);
    EXPECT_EQ(lib_exports_begin(7), 0);
    EXPECT_EQ(lib_export_count(7), 0u);
    EXPECT_EQ(lib_export_count(2), 3u); // counting another library between two steps
    EXPECT_EQ(lib_exports_next(), -1);
    EXPECT_EQ(current_name(), "B");
    EXPECT_EQ(lib_export_count(1), 3u);
    EXPECT_EQ(lib_exports_next(), -1);
    EXPECT_EQ(current_name(), "C");
}

TEST_F(LibraryTest, WalkOverFreedLibrary) {
    ASSERT_NE(lib_open(1, abc.c_str()), 0);
    lib_exports_begin(1);
    EXPECT_EQ(lib_exports_next(), -1);
    lib_close(1);
    ASSERT_EQ(GetModuleHandleA(abc.c_str()), nullptr);
    // The image is gone: every probe fails, and the walk stays under way.
    EXPECT_EQ(lib_exports_next(), 0);
    EXPECT_EQ(current_name(), "");
    EXPECT_EQ(lib_export_address(), nullptr);
    EXPECT_NE(lib_export_cursor()->module, 0u);
    EXPECT_EQ(lib_exports_begin(1), 0);
}

// The names a walk over the library under the number yields, in order.
std::vector<std::string> walk_names(intptr_t number) {
    std::vector<std::string> names;
    if (!lib_exports_begin(number)) return names;
    while (lib_exports_next()) names.push_back(current_name());
    return names;
}

// A DLL that committed a page right behind its image, raised its SizeOfImage
// over it and moved the name of its one export there. The page lies outside
// the module's own allocation, so the name is no name of the image.
TEST_F(LibraryTest, PageBehindTheImageIsNoPartOfIt) {
    HMODULE module = (HMODULE)lib_open(1, fixture_path("lib_self_enlarged.dll").c_str());
    ASSERT_NE(module, nullptr);
    const BYTE* base = (const BYTE*)module;
    const IMAGE_NT_HEADERS* nt =
        (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
    const BYTE* behind = base + nt->OptionalHeader.SizeOfImage - 0x1000;
    MEMORY_BASIC_INFORMATION region = {};
    ASSERT_EQ(VirtualQuery(behind, &region, sizeof region), sizeof region);
    ASSERT_EQ(region.State, (DWORD)MEM_COMMIT) << "the DLL did not commit the page behind it";
    ASSERT_EQ(region.AllocationBase, (void*)behind);
    ASSERT_STREQ((const char*)behind, "Behind");
    EXPECT_EQ(lib_export_count(1), 1u);
    EXPECT_EQ(walk_names(1), std::vector<std::string>{""});
}

TEST_F(LibraryTest, OpenFindsDependencyBesideTheDll) {
    // lib_sibling.dll lies only in the fixtures folder, beside the DLL.
    ASSERT_NE(lib_open(1, fixture_path("lib_uses_sibling.dll").c_str()), 0);
    EXPECT_EQ(lib_call(1, "call_sibling", nullptr, 0), 42);
    // A name that is no full path loads as LoadLibraryA would load it.
    EXPECT_EQ((HMODULE)lib_open(2, "kernel32.dll"), GetModuleHandleA("kernel32.dll"));
}

// Files that cannot be loaded to run, and one that can: each maps as an
// image without any of its code running, its names walk as a loaded
// module's would, nothing of it is looked up or called, and closing its
// number gives the mapping back.
struct ImageCase {
    std::string file;
    bool loads;
    std::vector<std::string> names;
};

TEST_F(LibraryTest, ImageMappedWithoutRunning) {
    const ImageCase cases[] = {
        {fixture_path("lib_needs_absent.dll"), false, {"call_sibling", "own_value"}},
        {fixture_path("lib_refuses.dll"), false, {"A", "B"}},
        {windows_path(OTHER_KIND_FIXTURE_DIR "/lib_abc.dll"), false, {"A", "B", "C"}},
        {abc, true, {"A", "B", "C"}},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.file);
        SetEnvironmentVariableA("DLLPEEK_LIB_EVENTS", "");
        intptr_t mapping = lib_open_image(1, c.file.c_str());
        ASSERT_NE(mapping, 0);
        EXPECT_NE(mapping & 3, 0); // the system's mark of a mapping
        EXPECT_EQ((intptr_t)lib_handle(1), mapping);
        EXPECT_EQ(lib_export_count(1), c.names.size());
        EXPECT_EQ(walk_names(1), c.names);
        for (const std::string& name : c.names) {
            EXPECT_EQ(lib_symbol(1, name.c_str()), nullptr);
            EXPECT_EQ(lib_symbol_direct(1, name.c_str()), nullptr);
            EXPECT_EQ(lib_function(1, name.c_str()), nullptr);
        }
        const void* base = (const void*)(mapping & ~(intptr_t)3);
        lib_close(1);
        EXPECT_EQ(lib_handle(1), nullptr);
        MEMORY_BASIC_INFORMATION region;
        ASSERT_EQ(VirtualQuery(base, &region, sizeof region), sizeof region);
        EXPECT_NE(region.AllocationBase, base) << "the mapping is still there";
        EXPECT_EQ(load_events(), ""); // no DllMain ran

        EXPECT_EQ(lib_open(1, c.file.c_str()) != 0, c.loads);
        lib_close(1);
    }
    // A file that is no image maps as little as it loads; the library under
    // the number stays.
    HMODULE old = (HMODULE)lib_open(1, abc.c_str());
    EXPECT_EQ(lib_open_image(1, fixture_path("e2e_text.dll").c_str()), 0);
    EXPECT_EQ(lib_open_image(1, nullptr), 0);
    EXPECT_EQ(lib_handle(1), old);
}

// Files laid out by the library module itself: an ARM64 and an ARM copy,
// which nothing else maps, and DLLs the system would load. Their names walk
// as a loaded module's would, the block is read-only and no name of it is
// looked up or called, and closing the number gives the block back.
TEST_F(LibraryTest, LayoutOfAFileNothingMaps) {
    TempFolder folder("layout");
    const ImageCase cases[] = {
        {machine_copy(folder, abc, 0xAA64), false, {"A", "B", "C"}},
        {machine_copy(folder, fixture_path("lib_needs_absent.dll"), 0x01C4),
         false,
         {"call_sibling", "own_value"}},
        {windows_path(OTHER_KIND_FIXTURE_DIR "/lib_abc.dll"), false, {"A", "B", "C"}},
        {abc, true, {"A", "B", "C"}},
    };
    for (const ImageCase& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_FALSE(c.file.empty());
        if (c.file.find("machine_") != std::string::npos) {
            EXPECT_EQ(lib_open_image(1, c.file.c_str()), 0); // what the layout stands in for
        }
        SetEnvironmentVariableA("DLLPEEK_LIB_EVENTS", "");
        intptr_t block = lib_open_layout(1, c.file.c_str());
        ASSERT_NE(block, 0);
        EXPECT_EQ(block & 7, (intptr_t)LIB_LAYOUT_BIT);
        EXPECT_EQ((intptr_t)lib_handle(1), block);
        EXPECT_EQ(walk_names(1), c.names);
        for (const std::string& name : c.names) {
            EXPECT_EQ(lib_symbol_direct(1, name.c_str()), nullptr);
            EXPECT_EQ(lib_function(1, name.c_str()), nullptr);
            EXPECT_EQ(lib_call(1, name.c_str(), nullptr, 0), 0);
        }
        const void* base = (const void*)(block & ~(intptr_t)LIB_LAYOUT_BIT);
        MEMORY_BASIC_INFORMATION region;
        ASSERT_EQ(VirtualQuery(base, &region, sizeof region), sizeof region);
        EXPECT_EQ(region.Protect, (DWORD)PAGE_READONLY);
        lib_close(1);
        EXPECT_EQ(lib_handle(1), nullptr);
        ASSERT_EQ(VirtualQuery(base, &region, sizeof region), sizeof region);
        EXPECT_EQ(region.State, (DWORD)MEM_FREE) << "the block is still there";
        EXPECT_EQ(load_events(), ""); // no DllMain ran
    }
    // Files that are no image, or none at all: the library under the number stays.
    HMODULE old = (HMODULE)lib_open(1, abc.c_str());
    std::string empty = folder.path("empty.dll");
    std::ofstream(empty, std::ios::binary).flush();
    for (const std::string& file :
         {fixture_path("e2e_text.dll"), empty, fixture_path("lib_missing.dll")})
        EXPECT_EQ(lib_open_layout(1, file.c_str()), 0) << file;
    EXPECT_EQ(lib_open_layout(1, nullptr), 0);
    EXPECT_EQ(lib_handle(1), old);
}

// The first module of a DLL's import tree that is found nowhere, searched
// from the DLL's own folder, breadth-first.
struct TreeCase {
    std::string file;
    const char* missing;
};

TEST_F(LibraryTest, MissingModuleOfTheImportTree) {
    const TreeCase cases[] = {
        {fixture_path("lib_needs_absent.dll"), "lib_absent_sibling.dll"},
        {fixture_path("lib_needs_needs_absent.dll"), "lib_absent_sibling.dll"}, // one level down
        // Every path to it passes MAX_PATH, which the mapping refuses as too long.
        {fixture_path("lib_needs_far_absent.dll"), FAR_ABSENT_NAME ".dll"},
        // Through a chain of DLLs: eight levels down, the deepest searched,
        // and nine, past the bound (found by nothing then).
        {fixture_path("lib_deep_8.dll"), "lib_absent_sibling.dll"},
        {fixture_path("lib_deep_9.dll"), ""},
        // Behind an API set and an extension set that the system does not
        // know: those the loader resolves by its own table, never as files.
        {fixture_path("lib_needs_api_sets.dll"), "lib_absent_sibling.dll"},
        {fixture_path("lib_uses_sibling.dll"), ""}, // its dependency lies beside it
        {fixture_path("lib_refuses.dll"), ""},
        {abc, ""},
    };
    for (const TreeCase& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_NE(lib_open_image(1, c.file.c_str()), 0);
        char* start = work_cursor;
        EXPECT_STREQ(lib_missing_import(1, c.file.c_str()), c.missing);
        EXPECT_EQ(work_cursor, start + strlen(c.missing));
        work_cursor = start;
        lib_close(1);
    }
    EXPECT_STREQ(lib_missing_import(1, abc.c_str()), ""); // no library under the number
}

// Import cycles whose load fails (each with a DLL found nowhere): Wine
// still finds the file by name, freed, until another name is looked up (the
// loader remembers the last module it found), and leaves the cycle's other
// DLLs listed, none attached; it hands each back as loaded, image mapping
// included. None of them is looked up, loaded to run or held, whichever is
// opened first; the search through the import tree frees nothing of them,
// and closing the numbers frees nothing twice. Run in a process of its own
// (tests/library/CMakeLists.txt): after other loads and frees, Wine may no
// longer find the failed file.
struct CycleCase {
    const char* file;
    std::vector<const char*> rest; // the cycle's other DLLs, in the order opened here
};
const CycleCase cycle_cases[] = {
    {"lib_cycle_b.dll", {"lib_cycle_a.dll"}},
    {"lib_cycle_self.dll", {}},
    {"lib_cycle3_c.dll", {"lib_cycle3_a.dll", "lib_cycle3_b.dll"}},
};

// The names of a cycle's DLL: its own function and f (cycle.cpp).
std::vector<std::string> cycle_names(const std::string& dll) {
    return {dll.substr(4, dll.size() - 8) + "_value", "f"};
}

// The module the loader finds under the path, or null.
HMODULE module_found(const std::string& path) {
    HMODULE module = nullptr;
    GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT, path.c_str(), &module);
    return module;
}

TEST_F(LibraryTest, WhatAFailedLoadLeftBehindNeverRuns) {
    for (const CycleCase& c : cycle_cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> files{fixture_path(c.file)};
        for (const char* other : c.rest) files.push_back(fixture_path(other));
        SetLastError(0);
        ASSERT_EQ(lib_open(1, files[0].c_str()), 0);
        EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
        EXPECT_EQ(lib_load_exception(), 0u);
        std::vector<HMODULE> left;
        for (size_t i = 0; i < files.size(); i++) {
            SCOPED_TRACE(files[i]);
            intptr_t number = (intptr_t)i + 1;
            left.push_back(module_found(files[i]));
            // The other DLLs of the cycle stay listed. The file itself is
            // found by its name only while Wine's loader still remembers it
            // as the module it found last, which any lookup of another name
            // in the process, on any thread, ends (seen once in a loaded run):
            // it need not be there, and what follows holds either way.
            if (i > 0) {
                ASSERT_NE(left[i], nullptr) << "nothing left behind: the case shows nothing";
                // Loaded to run, the loader would hand it back as it is.
                SetLastError(0);
                EXPECT_EQ(lib_open(number, files[i].c_str()), 0);
                EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOACCESS);
                EXPECT_EQ(lib_handle(number), nullptr);
            }
            ASSERT_NE(lib_open_image(number, files[i].c_str()), 0);
            EXPECT_NE((HMODULE)((intptr_t)lib_handle(number) & ~(intptr_t)7), left[i])
                << "the module left behind is held";
            std::string dll = files[i].substr(files[i].rfind('\\') + 1);
            EXPECT_EQ(walk_names(number), cycle_names(dll));
            for (const std::string& name : cycle_names(dll)) {
                EXPECT_EQ(lib_symbol(number, name.c_str()), nullptr);
                EXPECT_EQ(lib_symbol_direct(number, name.c_str()), nullptr);
                EXPECT_EQ(lib_function(number, name.c_str()), nullptr);
                EXPECT_EQ(lib_call(number, name.c_str(), nullptr, 0), 0);
            }
            char* start = work_cursor;
            EXPECT_STREQ(lib_missing_import(number, files[i].c_str()), "lib_nowhere.dll");
            work_cursor = start;
        }
        // The searches unloaded nothing the failed load left listed, and
        // closing frees none of it.
        for (size_t i = 1; i < files.size(); i++) EXPECT_EQ(module_found(files[i]), left[i]) << i;
        for (size_t i = 0; i < files.size(); i++) lib_close((intptr_t)i + 1);
        for (size_t i = 1; i < files.size(); i++) EXPECT_EQ(module_found(files[i]), left[i]) << i;
        EXPECT_EQ(lib_open(1, files[0].c_str()), 0); // and it still does not run
        lib_close(1);
    }
}

// Whether a thread can start: each start takes the loader's lock, which a
// fault inside the loader would leave held by the thread that faulted.
DWORD WINAPI thread_that_returns(void*) {
    return 0;
}
bool thread_starts(void) {
    HANDLE thread = CreateThread(nullptr, 0, thread_that_returns, nullptr, 0, nullptr);
    if (!thread) return false;
    bool ended = WaitForSingleObject(thread, 5000) == WAIT_OBJECT_0;
    CloseHandle(thread);
    return ended;
}

// Images that the system reads without a guard of its own, and Wine faults
// on: a lookup in an export directory that claims 0x7fffffff names, and the
// load of a DLL whose first import is named outside its image. Each fault
// ends the lookup or load as a failure (0); the walk, other libraries,
// other threads and the next fault go on as before.
TEST_F(LibraryTest, FaultInsideTheSystemIsAFailure) {
    ASSERT_TRUE(thread_starts());
    ASSERT_NE(lib_open(1, fixture_path("damaged/lib_many_names.dll").c_str()), 0);
    EXPECT_EQ(lib_system_exception(), 0u);
    // The walk reads the name table as far as the image holds: the three
    // names, then whatever lies behind the table up to the image's end.
    const BYTE* base = (const BYTE*)lib_handle(1);
    const IMAGE_NT_HEADERS* nt =
        (const IMAGE_NT_HEADERS*)(base + ((const IMAGE_DOS_HEADER*)base)->e_lfanew);
    const IMAGE_EXPORT_DIRECTORY* directory =
        (const IMAGE_EXPORT_DIRECTORY*)(base + nt->OptionalHeader
                                                   .DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT]
                                                   .VirtualAddress);
    ASSERT_EQ(directory->NumberOfNames, 0x7FFFFFFFu);
    std::vector<std::string> names = walk_names(1);
    ASSERT_EQ(names.size(), (nt->OptionalHeader.SizeOfImage - directory->AddressOfNames) / 4);
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 3),
              (std::vector<std::string>{"A", "B", "C"}));
    for (int round = 0; round < 2; round++) {
        for (const char* name : {"A", "C", "not_exported"}) {
            SCOPED_TRACE(std::string(name) + " round " + std::to_string(round));
            SetLastError(0);
            EXPECT_EQ(lib_symbol(1, name), nullptr);
            EXPECT_EQ(lib_system_exception(), 0xC0000005u);
            EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOACCESS);
            EXPECT_EQ(lib_function(1, name), nullptr);
            EXPECT_EQ(lib_call(1, name, nullptr, 0), 0);
            EXPECT_TRUE(thread_starts()) << "the loader's lock is still held";
        }
    }
    EXPECT_EQ(walk_names(1), names);

    std::string outside = fixture_path("damaged/lib_import_outside.dll");
    SetLastError(0);
    EXPECT_EQ(lib_open(2, outside.c_str()), 0);
    EXPECT_EQ(lib_system_exception(), 0xC0000005u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_NOACCESS);
    EXPECT_EQ(lib_handle(2), nullptr);
    EXPECT_TRUE(thread_starts()) << "the loader's lock is still held";
    // Mapped as an image, it lists as the sound copy does. Wine hands back
    // what the fault left in its lists: a module whose imports were never
    // bound, so nothing of it is looked up, nor is it loaded to run again.
    ASSERT_NE(lib_open_image(2, outside.c_str()), 0);
    EXPECT_EQ(lib_system_exception(), 0u);
    EXPECT_EQ(lib_symbol(2, "call_sibling"), nullptr);
    EXPECT_EQ(lib_function(2, "call_sibling"), nullptr);
    EXPECT_EQ(lib_open(3, outside.c_str()), 0);
    EXPECT_EQ(lib_handle(3), nullptr);
    EXPECT_EQ(walk_names(2), (std::vector<std::string>{"call_sibling", "own_value"}));

    // A lookup that does not fault keeps its result; so does a failed load.
    ASSERT_NE(lib_open(3, abc.c_str()), 0);
    EXPECT_EQ(lib_symbol(3, "A"), (void*)GetProcAddress(lib_handle(3), "A"));
    EXPECT_EQ(lib_call(3, "A", nullptr, 0), -1);
    EXPECT_EQ(lib_symbol(3, "D"), nullptr);
    EXPECT_EQ(lib_system_exception(), 0u);
    SetLastError(0);
    EXPECT_EQ(lib_open(4, fixture_path("lib_missing.dll").c_str()), 0);
    EXPECT_EQ(lib_system_exception(), 0u);
    EXPECT_EQ(GetLastError(), (DWORD)ERROR_MOD_NOT_FOUND);
    EXPECT_EQ(lib_symbol(1, "A"), nullptr); // and the damaged one faults again
    EXPECT_EQ(lib_system_exception(), 0xC0000005u);
}

// Why a load failed, where an exception raised during it says so: a
// DllMain calling a delay-loaded function whose DLL, or whose function, the
// delay-load helper does not find (C06D007E, C06D007F, which Wine's loader
// turns into error 317), one that faults, one that raises an exception of
// its own. A load that fails without an exception, or for another reason
// than one it met, or succeeds, leaves none; nor does a delay-load failure
// inside a function called later, which ends that call.
struct LoadReasonCase {
    const char* file;
    DWORD error;
    uint32_t exception;
    const char* module;
    const char* function;
};
const LoadReasonCase load_reason_cases[] = {
    {"lib_delay_absent_module.dll", 317, 0xC06D007E, "lib_delay_absent.dll", ""},
    {"lib_delay_absent_function.dll", 317, 0xC06D007F, "kernel32.dll", "not_in_kernel32"},
    {"lib_faults_on_attach.dll", 998, 0xC0000005, "", ""},
    // Wine's error for a code with the customer bit is the code itself.
    {"lib_raises_on_attach.dll", 0xE0441001, 0xE0441001, "", ""},
    // A raised record that names kernel32.dll as not found: it is found,
    // so it is not named. One whose function's name cannot be read.
    {"lib_made_up_delay_module.dll", 317, 0xC06D007E, "", ""},
    {"lib_made_up_delay_function.dll", 317, 0xC06D007F, "kernel32.dll", ""},
    // The access violation it met first was handled: not why it failed.
    {"lib_probes_on_attach.dll", 1114, 0, "", ""},
    {"lib_refuses.dll", 1114, 0, "", ""},
    {"lib_needs_absent.dll", 126, 0, "", ""},
    {"lib_delay_in_function.dll", 0, 0, "", ""},
};

TEST_F(LibraryTest, WhyALoadFailed) {
    for (const LoadReasonCase& c : load_reason_cases) {
        SCOPED_TRACE(c.file);
        SetLastError(0);
        intptr_t loaded = lib_open(1, fixture_path(c.file).c_str());
        EXPECT_EQ(loaded != 0, c.error == 0);
        if (!loaded) {
            EXPECT_EQ(GetLastError(), c.error);
        }
        EXPECT_EQ(lib_load_exception(), c.exception);
        char* start = work_cursor;
        EXPECT_STREQ(lib_load_delay_module(), c.module);
        EXPECT_EQ(work_cursor, start + strlen(c.module));
        work_cursor = start;
        EXPECT_STREQ(lib_load_delay_function(), c.function);
        work_cursor = start;
        lib_close(1);
    }
    ASSERT_NE(lib_open(1, fixture_path("lib_delay_in_function.dll").c_str()), 0);
    EXPECT_EQ(lib_call(1, "f", nullptr, 0), 0);
    EXPECT_EQ(lib_call_exception(), 0xC06D007Fu);
    EXPECT_EQ(lib_load_exception(), 0u);
}

// Exceptions that another thread raises and handles while a load runs are
// none of the load's: beside a thread taking access violations in a loop
// (IsBadReadPtr on an address never mapped raises one and handles it), a
// load failing for a DLL found nowhere keeps that DLL as its reason. Only an
// exception after the load's own and before the load's end could be taken
// for it, so a vectored handler of the test, asked after the tool's, holds
// the loading thread at the load's own exception until the other thread's
// next one has reached it, past the tool's. The system asks vectored
// handlers of two threads at once.
struct Prober {
    DWORD thread;
    volatile LONG probes; // taken so far
    volatile LONG stop;
    volatile LONG holding;         // the loading thread waits at the load's exception
    HANDLE raised_during_the_load; // an event: the prober's exception came meanwhile
};
Prober prober;

DWORD WINAPI probe_until_stopped(void*) {
    while (!prober.stop) {
        IsBadReadPtr((const void*)16, 4);
        InterlockedIncrement(&prober.probes);
    }
    return 0;
}

LONG NTAPI hold_the_load_for_the_prober(EXCEPTION_POINTERS* pointers) {
    DWORD last_error = GetLastError();
    if (GetCurrentThreadId() == prober.thread) {
        if (prober.holding) SetEvent(prober.raised_during_the_load);
    } else if (pointers->ExceptionRecord->ExceptionCode == 0xC06D007E) {
        prober.holding = 1;
        WaitForSingleObject(prober.raised_during_the_load, 10000);
    }
    SetLastError(last_error);
    return EXCEPTION_CONTINUE_SEARCH;
}

TEST_F(LibraryTest, AnotherThreadsExceptionsAreNotTheLoads) {
    memset((void*)&prober, 0, sizeof prober);
    prober.raised_during_the_load = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(prober.raised_during_the_load, nullptr);
    HANDLE thread = CreateThread(nullptr, 0, probe_until_stopped, nullptr, 0, &prober.thread);
    EXPECT_NE(thread, nullptr);
    // Running before the load: a thread's start waits for the loader's lock,
    // which the load holds.
    while (thread && !prober.probes) Sleep(1);
    void* holder = AddVectoredExceptionHandler(0, hold_the_load_for_the_prober);
    EXPECT_NE(holder, nullptr);
    if (thread && holder) {
        const LoadReasonCase& c = load_reason_cases[0]; // a DLL found nowhere
        EXPECT_EQ(lib_open(1, fixture_path(c.file).c_str()), 0);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_EQ(lib_load_exception(), c.exception);
        char* start = work_cursor;
        EXPECT_STREQ(lib_load_delay_module(), c.module);
        work_cursor = start;
        EXPECT_EQ(WaitForSingleObject(prober.raised_during_the_load, 0), WAIT_OBJECT_0);
    }
    if (holder) RemoveVectoredExceptionHandler(holder);
    InterlockedExchange(&prober.stop, 1);
    if (thread) {
        WaitForSingleObject(thread, INFINITE);
        CloseHandle(thread);
    }
    CloseHandle(prober.raised_during_the_load);
}

TEST_F(LibraryTest, FunctionLiesInExecutableMemory) {
    ASSERT_NE(lib_open(1, fixture_path("lib_faults.dll").c_str()), 0);
    for (const char* data : {"data_value", "constant_value"}) {
        SCOPED_TRACE(data);
        EXPECT_NE(lib_symbol(1, data), nullptr);
        EXPECT_EQ(lib_function(1, data), nullptr);
    }
    EXPECT_NE(lib_function(1, "probe_unmapped"), nullptr);
    EXPECT_EQ(lib_function(1, "probe_unmapped"), lib_symbol(1, "probe_unmapped"));
    // A forwarder's address is that of the function it names, elsewhere.
    void* forwarded = lib_function(1, "forwarded_process_id");
    ASSERT_NE(forwarded, nullptr);
    EXPECT_EQ(lib_call_address(forwarded, nullptr, 0), (int32_t)GetCurrentProcessId());
    EXPECT_EQ(lib_function(1, "not_exported"), nullptr);
    EXPECT_EQ(lib_function(1, nullptr), nullptr);
    EXPECT_EQ(lib_function(2, "probe_unmapped"), nullptr); // no library under 2
}

// Where the cursor stands, and the room it leaves for a name of 70,000 bytes.
struct CutCase {
    size_t room;
    size_t kept;
};
const CutCase cut_cases[] = {{64000, 63999}, {100, 99}, {2, 1}, {1, 0}};

TEST_F(LibraryTest, LongNameCutToWorkArea) {
    const char* dll = "lib_long_name.dll";
    ASSERT_NE(lib_open(1, fixture_path(dll).c_str()), 0);
    lib_exports_begin(1);
    ASSERT_EQ(lib_exports_next(), -1);
    // The full name is real: the system finds the function by it.
    std::string name = "Long" + std::string(LONG_NAME_SIZE - 4, 'x');
    EXPECT_EQ(lib_call(1, name.c_str(), nullptr, 0), 42);

    const size_t size = 64000;
    GuardedWorkArea guarded(size);
    char* area = guarded.start();
    for (const CutCase& c : cut_cases) {
        SCOPED_TRACE(c.room);
        guarded.fill();
        work_cursor = area + size - c.room;
        char* text = lib_export_name();
        EXPECT_EQ(text, area + size - c.room);
        EXPECT_EQ(strlen(text), c.kept);
        EXPECT_EQ(std::string(text, c.kept), name.substr(0, c.kept));
        EXPECT_EQ(work_cursor, area + size - 1); // on the NUL, the area's last byte
        EXPECT_EQ(guarded.damage(), "");
        if (c.room < size) {
            EXPECT_EQ(text[-1], GuardedWorkArea::GUARD_FILL); // nothing before the cursor
        }
    }
}

// The system's text for an error, as the reason row takes it: inserts kept
// or filled, nothing for an error without a text, and none for a text that
// does not fit the room: cut, it could end anywhere.
TEST_F(LibraryTest, SystemTextOfAnError) {
    auto text = [](uint32_t error, const char* insert) {
        char* start = work_cursor;
        std::string got = lib_error_text(error, insert);
        EXPECT_EQ(work_cursor, start + got.size()); // on the NUL
        work_cursor = start;
        return got;
    };
    EXPECT_EQ(text(ERROR_DLL_INIT_FAILED, nullptr).rfind("DLL initialization failed", 0), 0u);
    EXPECT_NE(text(ERROR_BAD_EXE_FORMAT, nullptr).find("%1"), std::string::npos);
    std::string named = text(ERROR_BAD_EXE_FORMAT, "x.dll");
    EXPECT_NE(named.find("x.dll"), std::string::npos);
    EXPECT_EQ(named.find('%'), std::string::npos);
    EXPECT_EQ(text(0x2000FFFFu, nullptr), ""); // a number the system has no text for

    const size_t size = 64000;
    GuardedWorkArea guarded(size);
    char* area = guarded.start();
    size_t whole = text(ERROR_DLL_INIT_FAILED, nullptr).size();
    for (size_t room : {size_t(1), size_t(5), whole, whole + 1, size}) {
        SCOPED_TRACE(room);
        guarded.fill();
        work_cursor = area + size - room;
        char* got = lib_error_text(ERROR_DLL_INIT_FAILED, nullptr);
        EXPECT_EQ(got, area + size - room);
        EXPECT_EQ(strlen(got), room > whole ? whole : 0u);
        EXPECT_EQ(work_cursor, got + strlen(got));
        EXPECT_EQ(guarded.damage(), "");
    }
}

} // namespace
