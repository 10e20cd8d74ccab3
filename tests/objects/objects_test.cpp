// Object heap, node lists, numbered tables and the close operations, with
// real libraries and real handles.
#include "runtime/objects/objects.h"

#include "runtime/file/file.h"
#include "runtime/heap.h"
#include "runtime/library/library.h"
#include "runtime/runtime.h"
#include "runtime/strings/strings.h"
#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <stdint.h>

#include <string>
#include <vector>

namespace {

using ObjectsTest = RuntimeTest;

TEST_F(ObjectsTest, TablesStartEmptyWithBoundTen) {
    for (ObjectTable* table : {table_libraries(), table_files()}) {
        EXPECT_EQ(table->bound, 10);
        EXPECT_EQ(table->head, nullptr);
        for (intptr_t n = 0; n <= 10; n++) EXPECT_EQ(table_find(table, n), nullptr) << n;
        EXPECT_EQ(table_find(table, NUMBER_ANY), nullptr);
    }
    EXPECT_EQ(current_file, nullptr);
}

struct GrowCase {
    bool library;
    intptr_t number;
    intptr_t bound;
};
const GrowCase grow_cases[] = {
    {true, 9, 10}, {true, 10, 40}, {true, 15, 45}, {false, 9, 10}, {false, 10, 20}, {false, 15, 25},
};

TEST_F(ObjectsTest, GrowthBounds) {
    for (const GrowCase& c : grow_cases) {
        SCOPED_TRACE(std::string(c.library ? "library " : "file ") + std::to_string(c.number));
        lib_table_init();
        file_table_init();
        ObjectTable* table = c.library ? table_libraries() : table_files();
        *table_slot_for_new(table, 2) = (HANDLE)0x1234; // must survive the growth
        HANDLE* slot = table_slot_for_new(table, c.number);
        ASSERT_NE(slot, nullptr);
        *slot = (HANDLE)0x5678;
        EXPECT_EQ(table->bound, c.bound);
        ASSERT_NE(table_find(table, 2), nullptr);
        EXPECT_EQ(*table_find(table, 2), (HANDLE)0x1234);
        EXPECT_EQ(*table_find(table, c.number), (HANDLE)0x5678);
        for (intptr_t n = 3; n <= table->bound; n++)
            if (n != c.number) {
                EXPECT_EQ(table_find(table, n), nullptr) << n;
            }
        // The slots are cleared again: the close-all at the end must not
        // hand these invented handles to the system.
        table_release(table, 2);
        table_release(table, c.number);
    }
}

TEST_F(ObjectsTest, NumbersNoTableCanHold) {
    ObjectTable* table = table_libraries();
    EXPECT_EQ(table_slot_for_new(table, INTPTR_MAX), nullptr);
    EXPECT_EQ(table_slot_for_new(table, INTPTR_MAX - 20), nullptr);
    EXPECT_EQ(table_slot_for_new(table, -2), nullptr);
    EXPECT_EQ(table->bound, 10);
}

TEST_F(ObjectsTest, ListLinksAfterUnlinking) {
    ObjectNode* head = nullptr;
    void* a = node_alloc(&head, OBJECT_NODE_SIZE);
    void* b = node_alloc(&head, OBJECT_NODE_SIZE);
    void* c = node_alloc(&head, OBJECT_NODE_SIZE);
    ASSERT_TRUE(a && b && c);
    ObjectNode* na = (ObjectNode*)a - 1;
    ObjectNode* nb = (ObjectNode*)b - 1;
    ObjectNode* nc = (ObjectNode*)c - 1;
    EXPECT_EQ(*(HANDLE*)a, nullptr); // payloads come zero-filled
    EXPECT_EQ(head, nc);
    EXPECT_EQ(nc->next, nb);
    EXPECT_EQ(nb->next, na);
    EXPECT_EQ(na->next, nullptr);
    EXPECT_EQ(na->prev, nb);

    node_free(&head, b);
    EXPECT_EQ(head, nc);
    EXPECT_EQ(nc->next, na);
    EXPECT_EQ(na->prev, nc);

    node_free(&head, c);
    EXPECT_EQ(head, na);
    EXPECT_EQ(na->next, nullptr);

    node_free(&head, a);
    EXPECT_EQ(head, nullptr);
}

TEST_F(ObjectsTest, DynamicNumbersAreTheirPayloads) {
    ObjectTable* table = table_files();
    HANDLE* payload = table_slot_for_new(table, NUMBER_ANY);
    ASSERT_NE(payload, nullptr);
    intptr_t handle = (intptr_t)payload;
    EXPECT_EQ(table_find(table, handle), nullptr); // nothing stored yet
    *payload = (HANDLE)0x99;
    EXPECT_EQ(table_find(table, handle), payload);
    table_release(table, handle);
    EXPECT_EQ(table->head, nullptr);
}

std::string unload_log() {
    char log[64] = "";
    DWORD n = GetEnvironmentVariableA("DLLPEEK_UNLOAD_LOG", log, sizeof log);
    return std::string(log, n < sizeof log ? n : 0);
}

void open_library(intptr_t number, const char* tag) {
    HMODULE module = LoadLibraryA(fixture_path(std::string("unload_") + tag + ".dll").c_str());
    ASSERT_NE(module, nullptr) << tag;
    HANDLE* slot = table_slot_for_new(table_libraries(), number);
    ASSERT_NE(slot, nullptr);
    *slot = module;
}

TEST_F(ObjectsTest, LibCloseAllOrder) {
    SetEnvironmentVariableA("DLLPEEK_UNLOAD_LOG", "");
    open_library(NUMBER_ANY, "A");
    open_library(NUMBER_ANY, "B");
    open_library(1, "1");
    open_library(3, "3");
    EXPECT_EQ(unload_log(), "");
    lib_close_all();
    EXPECT_EQ(unload_log(), "BA31");
    EXPECT_EQ(table_libraries()->head, nullptr);
    for (intptr_t n = 0; n <= 10; n++) EXPECT_EQ(table_find(table_libraries(), n), nullptr);
}

TEST_F(ObjectsTest, LibCloseTwiceAndNumberAny) {
    SetEnvironmentVariableA("DLLPEEK_UNLOAD_LOG", "");
    open_library(1, "1");
    lib_close(NUMBER_ANY);
    lib_close(2);
    EXPECT_EQ(unload_log(), "");
    lib_close(1);
    EXPECT_EQ(unload_log(), "1");
    lib_close(1);
    EXPECT_EQ(unload_log(), "1");
    EXPECT_EQ(table_find(table_libraries(), 1), nullptr);
}

// The order in which file handles are closed, seen from outside: each file
// is the client end of a named pipe whose server end has a read pending on
// one completion port. Closing a client completes that read at once, so the
// port hands out the completions in the order of the closes.
class PipeWitness {
  public:
    explicit PipeWitness(size_t count) : overlapped_(count), buffers_(count) {
        port_ = CreateIoCompletionPort(INVALID_HANDLE_VALUE, nullptr, 0, 1);
        for (size_t i = 0; i < count; i++) {
            std::string name = "\\\\.\\pipe\\dllpeek-close-" +
                               std::to_string(GetCurrentProcessId()) + "-" + std::to_string(i);
            HANDLE server =
                CreateNamedPipeA(name.c_str(), PIPE_ACCESS_INBOUND | FILE_FLAG_OVERLAPPED,
                                 PIPE_TYPE_BYTE, 1, 64, 64, 0, nullptr);
            servers_.push_back(server);
            CreateIoCompletionPort(server, port_, (ULONG_PTR)i, 0);
            clients_.push_back(CreateFileA(name.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                           FILE_ATTRIBUTE_NORMAL, nullptr));
            ReadFile(server, buffers_[i].bytes, sizeof buffers_[i].bytes, nullptr, &overlapped_[i]);
        }
    }
    ~PipeWitness() {
        for (HANDLE h : servers_) CloseHandle(h);
        CloseHandle(port_);
    }
    HANDLE client(size_t i) const { return clients_[i]; }
    bool valid() const {
        for (size_t i = 0; i < clients_.size(); i++)
            if (servers_[i] == INVALID_HANDLE_VALUE || clients_[i] == INVALID_HANDLE_VALUE)
                return false;
        return port_ != nullptr;
    }
    // Indexes of the clients closed so far, in the order of their closing.
    std::vector<size_t> closed() {
        std::vector<size_t> order;
        DWORD bytes;
        ULONG_PTR key;
        OVERLAPPED* done;
        while (GetQueuedCompletionStatus(port_, &bytes, &key, &done, 200) || done)
            order.push_back((size_t)key);
        return order;
    }

  private:
    HANDLE port_;
    std::vector<HANDLE> servers_, clients_;
    std::vector<OVERLAPPED> overlapped_;
    struct Buffer {
        char bytes[8];
    };
    std::vector<Buffer> buffers_;
};

TEST_F(ObjectsTest, FileCloseAllOrder) {
    PipeWitness witness(4); // A, B, 1, 3
    ASSERT_TRUE(witness.valid());
    ObjectTable* files = table_files();
    *table_slot_for_new(files, NUMBER_ANY) = witness.client(0);
    *table_slot_for_new(files, NUMBER_ANY) = witness.client(1);
    *table_slot_for_new(files, 1) = witness.client(2);
    *table_slot_for_new(files, 3) = witness.client(3);
    EXPECT_TRUE(witness.closed().empty());
    file_close_all();
    EXPECT_EQ(witness.closed(), (std::vector<size_t>{1, 0, 2, 3})); // B, A, 1, 3
    EXPECT_EQ(files->head, nullptr);
}

TEST_F(ObjectsTest, FileCloseClearsCurrentFileOnlyForItsFile) {
    PipeWitness witness(2);
    ASSERT_TRUE(witness.valid());
    ObjectTable* files = table_files();
    *table_slot_for_new(files, 1) = witness.client(0);
    *table_slot_for_new(files, 2) = witness.client(1);
    current_file = witness.client(0);
    file_close(2);
    EXPECT_EQ(current_file, witness.client(0));
    file_close(NUMBER_ANY);
    EXPECT_EQ(witness.closed(), (std::vector<size_t>{1}));
    file_close(1);
    EXPECT_EQ(current_file, nullptr);
    EXPECT_EQ(witness.closed(), (std::vector<size_t>{0}));
    file_close(1);
    EXPECT_TRUE(witness.closed().empty());
}

#if INTPTR_MAX > INT32_MAX
// Reserves every free region of the lowest 4 GiB while it lives, so that
// whatever the process allocates meanwhile must lie above 4 GiB. Reserved
// address space costs no memory.
class LowAddressSpaceTaken {
  public:
    LowAddressSpaceTaken() {
        const uintptr_t granularity = 0x10000;
        uintptr_t at = granularity;
        MEMORY_BASIC_INFORMATION region;
        while (at < FOUR_GIB && VirtualQuery((void*)at, &region, sizeof region)) {
            uintptr_t end = (uintptr_t)region.BaseAddress + region.RegionSize;
            if (end > FOUR_GIB) end = FOUR_GIB;
            if (region.State == MEM_FREE) {
                // Reservations start on the allocation granularity.
                uintptr_t start = (at + granularity - 1) & ~(granularity - 1);
                if (start < end) {
                    void* taken =
                        VirtualAlloc((void*)start, end - start, MEM_RESERVE, PAGE_NOACCESS);
                    if (taken) reserved_.push_back(taken);
                }
            }
            at = end;
        }
    }
    ~LowAddressSpaceTaken() {
        for (void* block : reserved_) VirtualFree(block, 0, MEM_RELEASE);
    }
    static const uintptr_t FOUR_GIB = (uintptr_t)1 << 32;

  private:
    std::vector<void*> reserved_;
};

// Dynamic objects are numbered by their addresses, which in a 64-bit process
// may lie anywhere: a number cut to 32 bits would name another word.
TEST_F(ObjectsTest, DynamicObjectsAboveFourGiB) {
    const uintptr_t FOUR_GIB = LowAddressSpaceTaken::FOUR_GIB;
    // A runtime started afresh: its heaps and the work area come from above
    // too. The old heaps go first, or the new ones would take their place.
    runtime_release_all();
    runtime_destroy_main_heap();
    LowAddressSpaceTaken low;
    ASSERT_TRUE(runtime_start(GetModuleHandleA(nullptr)));
    EXPECT_GT((uintptr_t)work_cursor, FOUR_GIB);
    char* start = work_cursor;
    EXPECT_STREQ(str_push("above"), "above");
    EXPECT_EQ(work_cursor, start + 5);
    EXPECT_EQ(str_room(), WORK_AREA_SIZE - 5);
    work_cursor = start;

    SetEnvironmentVariableA("DLLPEEK_UNLOAD_LOG", "");
    std::string dll = fixture_path("unload_A.dll");
    intptr_t library = lib_open(NUMBER_ANY, dll.c_str());
    ASSERT_GT((uintptr_t)library, FOUR_GIB);
    EXPECT_EQ(lib_handle(library), GetModuleHandleA(dll.c_str()));
    void* tag = lib_symbol(library, "unload_tag");
    ASSERT_NE(tag, nullptr);
    EXPECT_EQ(((int(__stdcall*)(void))tag)(), 'A');

    intptr_t file = file_open_read(NUMBER_ANY, dll.c_str());
    ASSERT_GT((uintptr_t)file, FOUR_GIB);
    EXPECT_EQ(file_select(file), *table_find(table_files(), file));
    EXPECT_EQ(file_read_i8(), 'M'); // the image's first byte
    file_close(file);
    EXPECT_EQ(current_file, nullptr);
    EXPECT_EQ(table_files()->head, nullptr);

    lib_close(library);
    EXPECT_EQ(unload_log(), "A");
    EXPECT_EQ(table_libraries()->head, nullptr);
}
#endif

// What a start-up leaves when its main heap could not be had: tables
// without slots, and no object heap. The release must cope with it, and no
// table may keep the slots of the start-up before (freed with its heap).
TEST(RuntimeRelease, SafeAfterAStartUpWithoutMainHeap) {
    ASSERT_TRUE(runtime_start(GetModuleHandleA(nullptr)));
    EXPECT_TRUE(tables_ready());
    runtime_release_all();
    runtime_destroy_main_heap();

    // The steps of runtime_start up to the point where it gives up.
    ASSERT_EQ(main_heap, nullptr);
    file_table_init();
    lib_table_init();
    EXPECT_FALSE(tables_ready());
    EXPECT_EQ(table_libraries()->slots, nullptr);
    EXPECT_EQ(table_files()->slots, nullptr);
    EXPECT_FALSE(object_heap_ready());
    runtime_release_all(); // returns, and touches no slot
    EXPECT_FALSE(object_heap_ready());
    runtime_destroy_main_heap();
}

} // namespace
