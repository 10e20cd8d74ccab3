// Damaged export directories, each walked twice: in memory through the pure
// reader, with readable decoy bytes behind the image, as a PE32 and as a
// PE32+ image; and loaded from a file of the process's own kind through the
// library module with the system's probe. All must give the same results,
// and none may read outside the image or fault on a page made unreadable.
#include "runtime/library/export_reader.h"
#include "runtime/library/library_testing.h"
#include "runtime/objects/objects.h"
#include "runtime/strings/strings.h"

#include "tests/library/pe_image.h"
#include "tests/support/runtime_fixture.h"

#include <windows.h>

#include <stdint.h>
#include <string.h>

#include <string>

namespace {

enum : uint32_t {
    DECOY = PE_IMAGE_SIZE,
    NO_ADDRESS = 0,
    MAGIC = PE_NT + PE_NT_OPTIONAL + PE_OPTIONAL_MAGIC, // where the optional header's magic lies
};

struct Step {
    int32_t result;
    const char* name;     // the name read after the step
    uint32_t address_rva; // the address read after the step, NO_ADDRESS for 0
};

// What a row expects besides its steps, or-ed together.
enum : uint32_t {
    ENDS = 1,   // the walk is idle after the steps
    LOADS = 2,  // the loader takes the file at all
    LOOKUP = 4, // each address read must be the loader's for the name
};

struct DamageCase {
    const char* label;
    void (*damage)(PeImage& image);
    uint32_t count;      // what lib_export_count says
    Step steps[5];       // up to the first row with a null name
    uint32_t expects;    // ENDS, LOADS, LOOKUP
    uint32_t locked = 0; // pages of the image that cannot be read: bit n for page n
    bool ends() const { return expects & ENDS; }
    bool loads() const { return expects & LOADS; }
    bool lookup() const { return expects & LOOKUP; }
};

// The names table moved to `at`, its entries copied; the decoy entries
// behind the image name "A", so a walk running past the table would list it.
void move_names(PeImage& image, uint32_t at) {
    for (uint32_t i = 0; i < 3; i++)
        if (at + 4 * i < DECOY) image.put32(at + 4 * i, PE_NAME_TEXT + 2 * i);
    for (uint32_t i = 0; i < 8; i++) image.put32(DECOY + 4 * i, PE_NAME_TEXT);
    image.put32(PE_DIRECTORY + PE_EXPORT_NAMES, at);
}

const DamageCase damage_cases[] = {
    {"intact",
     [](PeImage&) {},
     3,
     {{-1, "A", PE_CODE}, {-1, "B", PE_CODE + 4}, {-1, "C", PE_CODE + 8}, {0, "C", PE_CODE + 8}},
     ENDS | LOADS | LOOKUP},
    // Names sort as text while addresses follow the link order: the name's
    // ordinal, not its position, picks the address.
    {"ordinals in another order than the names",
     [](PeImage& image) {
         image.put16(PE_ORDINALS, 2);
         image.put16(PE_ORDINALS + 2, 0);
         image.put16(PE_ORDINALS + 4, 1);
     },
     3,
     {{-1, "A", PE_CODE + 8}, {-1, "B", PE_CODE}, {-1, "C", PE_CODE + 4}, {0, "C", PE_CODE + 4}},
     ENDS | LOADS | LOOKUP},
    {"NumberOfNames far beyond the name table",
     [](PeImage& image) {
         move_names(image, DECOY - 12);
         image.put32(PE_DIRECTORY + PE_EXPORT_NAME_COUNT, 0xFFFFFFFF);
     },
     0xFFFFFFFF,
     {{-1, "A", PE_CODE}, {-1, "B", PE_CODE + 4}, {-1, "C", PE_CODE + 8}, {0, "C", PE_CODE + 8}},
     ENDS | LOADS},
    {"name table crossing the end of the image",
     [](PeImage& image) { move_names(image, DECOY - 8); },
     3,
     {{-1, "A", PE_CODE}, {-1, "B", PE_CODE + 4}, {0, "B", PE_CODE + 4}},
     ENDS | LOADS},
    {"name table behind the image",
     [](PeImage& image) { move_names(image, DECOY); },
     3,
     {{0, "", NO_ADDRESS}},
     ENDS | LOADS},
    {"name table far outside",
     [](PeImage& image) { image.put32(PE_DIRECTORY + PE_EXPORT_NAMES, 0xFFFFFFF0); },
     3,
     {{0, "", NO_ADDRESS}},
     ENDS | LOADS},
    {"name behind the image",
     [](PeImage& image) {
         image.put32(PE_NAMES, DECOY);
         image.put_text(DECOY, "DECOY");
     },
     3,
     {{-1, "", PE_CODE}, {-1, "B", PE_CODE + 4}},
     LOADS},
    {"name ending on the image's last byte",
     [](PeImage& image) {
         image.put32(PE_NAMES, DECOY - 2);
         image.put_text(DECOY - 2, "Z");
     },
     3,
     {{-1, "Z", PE_CODE}},
     LOADS},
    {"name running past the image's end",
     [](PeImage& image) {
         image.put32(PE_NAMES, DECOY - 2);
         image.put_text(DECOY - 2, "ZZQ");
     },
     3,
     {{-1, "", PE_CODE}, {-1, "B", PE_CODE + 4}},
     LOADS},
    {"ordinal table behind the image",
     [](PeImage& image) { image.put32(PE_DIRECTORY + PE_EXPORT_ORDINALS, DECOY); },
     3,
     {{0, "A", NO_ADDRESS}, {0, "B", NO_ADDRESS}, {0, "C", NO_ADDRESS}, {0, "C", NO_ADDRESS}},
     ENDS | LOADS},
    {"ordinal table crossing the end of the image",
     [](PeImage& image) {
         image.put32(PE_DIRECTORY + PE_EXPORT_ORDINALS, DECOY - 2);
         image.put16(DECOY - 2, 0);
     },
     3,
     {{-1, "A", PE_CODE}, {0, "B", PE_CODE}, {0, "C", PE_CODE}, {0, "C", PE_CODE}},
     ENDS | LOADS},
    {"address table crossing the end of the image",
     [](PeImage& image) {
         image.put32(PE_DIRECTORY + PE_EXPORT_FUNCTIONS, DECOY - 8);
         image.put32(DECOY - 8, PE_CODE);
         image.put32(DECOY - 4, PE_CODE + 4);
         image.put32(DECOY, PE_CODE + 8);
     },
     3,
     {{-1, "A", PE_CODE}, {-1, "B", PE_CODE + 4}, {0, "C", PE_CODE + 4}},
     LOADS},
    // An entry whose first bytes are the image's last ones is read no more
    // than one wholly behind it: A's entry of the address table.
    {"address entry across the end of the image",
     [](PeImage& image) {
         image.put32(PE_DIRECTORY + PE_EXPORT_FUNCTIONS, DECOY - 2);
         image.put32(DECOY - 2, PE_CODE);
     },
     3,
     {{0, "A", NO_ADDRESS}, {0, "B", NO_ADDRESS}},
     LOADS},
    // The address table ends where NumberOfFunctions says: C's ordinal 2
    // lies just behind a table of 2, whatever the bytes there hold. Such a
    // name has no address, and the walk goes on past it.
    {"ordinal at NumberOfFunctions",
     [](PeImage& image) { image.put32(PE_DIRECTORY + PE_EXPORT_FUNCTION_COUNT, 2); },
     3,
     {{-1, "A", PE_CODE}, {-1, "B", PE_CODE + 4}, {-1, "C", NO_ADDRESS}, {0, "C", NO_ADDRESS}},
     ENDS | LOADS},
    {"NumberOfFunctions 0",
     [](PeImage& image) { image.put32(PE_DIRECTORY + PE_EXPORT_FUNCTION_COUNT, 0); },
     3,
     {{-1, "A", NO_ADDRESS}, {-1, "B", NO_ADDRESS}, {-1, "C", NO_ADDRESS}, {0, "C", NO_ADDRESS}},
     ENDS | LOADS},
    {"address table far outside",
     [](PeImage& image) { image.put32(PE_DIRECTORY + PE_EXPORT_FUNCTIONS, 0x7FFFFFF0); },
     3,
     {{0, "A", NO_ADDRESS}, {0, "B", NO_ADDRESS}},
     LOADS},
    {"export behind the image",
     [](PeImage& image) { image.put32(PE_FUNCTIONS, DECOY); },
     3,
     {{-1, "A", NO_ADDRESS}, {-1, "B", PE_CODE + 4}},
     LOADS},
    {"export on the image's last byte",
     [](PeImage& image) { image.put32(PE_FUNCTIONS, DECOY - 1); },
     3,
     {{-1, "A", DECOY - 1}},
     LOADS},
    {"directory crossing the end of the image",
     [](PeImage& image) {
         uint32_t at = DECOY - 0x10;
         image.put32(PE_NT + image.export_entry_at, at);
         image.put32(at + PE_EXPORT_NAME_COUNT, 3);
         image.put32(at + PE_EXPORT_FUNCTIONS, PE_FUNCTIONS);
         image.put32(at + PE_EXPORT_NAMES, PE_NAMES);
         image.put32(at + PE_EXPORT_ORDINALS, PE_ORDINALS);
     },
     0,
     {{0, "", NO_ADDRESS}},
     ENDS | LOADS},
    {"no data directories",
     [](PeImage& image) { image.put32(PE_NT + image.directory_count_at, 0); },
     0,
     {{0, "", NO_ADDRESS}},
     ENDS | LOADS},
    {"NT headers crossing the end of the image",
     [](PeImage& image) {
         image.put32(PE_DOS_NT_OFFSET, DECOY - 0x40);
         memcpy(&image.bytes[DECOY - 0x40], &image.bytes[PE_NT], 0x100);
     },
     0,
     {{0, "", NO_ADDRESS}},
     ENDS},
    {"e_lfanew far outside",
     [](PeImage& image) { image.put32(PE_DOS_NT_OFFSET, 0x7FFFFFF0); },
     0,
     {{0, "", NO_ADDRESS}},
     ENDS},
    {"unknown optional header magic",
     [](PeImage& image) { image.put16(MAGIC, 0x107); },
     0,
     {{0, "", NO_ADDRESS}},
     ENDS},
    // The data directories are looked for where the magic says, not where
    // the image's real layout has them.
    {"optional header magic of the other kind",
     [](PeImage& image) {
         image.put16(MAGIC, image.bytes[MAGIC + 1] == 1 ? PE_MAGIC_PLUS : PE_MAGIC_32);
     },
     0,
     {{0, "", NO_ADDRESS}},
     ENDS},
    {"headers unreadable", [](PeImage&) {}, 0, {{0, "", NO_ADDRESS}}, ENDS | LOADS, 1},
    // The directory, its tables and its names in the headers' page, the
    // second name starting 4 bytes before that page's end and running on into
    // the section's page, which cannot be read: each page of a name is
    // probed before it is read. (Unprobed, the NUL at the start of the
    // locked page would end the name as "BBBB", or fault.)
    {"name running from a readable page into an unreadable one",
     [](PeImage& image) {
         const uint32_t directory = 0x400, functions = 0x440, names = 0x460, ordinals = 0x480;
         image.put32(PE_NT + image.export_entry_at, directory);
         image.put32(directory + PE_EXPORT_FUNCTION_COUNT, 3);
         image.put32(directory + PE_EXPORT_NAME_COUNT, 3);
         image.put32(directory + PE_EXPORT_FUNCTIONS, functions);
         image.put32(directory + PE_EXPORT_NAMES, names);
         image.put32(directory + PE_EXPORT_ORDINALS, ordinals);
         const uint32_t texts[3] = {0x500, PE_SECTION - 4, 0x502};
         for (uint32_t i = 0; i < 3; i++) {
             image.put32(functions + 4 * i, 0x800 + 4 * i);
             image.put32(names + 4 * i, texts[i]);
             image.put16(ordinals + 2 * i, i);
         }
         image.put_text(0x500, "A");
         image.put_text(0x502, "C");
         image.put_text(PE_SECTION - 4, "BBBB");
     },
     3,
     {{-1, "A", 0x800}, {-1, "", 0x804}, {-1, "C", 0x808}, {0, "C", 0x808}},
     ENDS | LOADS,
     2},
    {"export directory unreadable", [](PeImage&) {}, 0, {{0, "", NO_ADDRESS}}, ENDS | LOADS, 2},
};

// The in-memory probe: everything of the buffer can be read, decoy included,
// but the pages of the image set in probe_locked.
const uint8_t* probe_start;
const uint8_t* probe_end;
uint32_t probe_locked;

bool buffer_probe(uintptr_t address, uint32_t size) {
    uintptr_t start = (uintptr_t)probe_start, end = (uintptr_t)probe_end;
    if (address < start || address > end || size > end - address) return false;
    for (uintptr_t at = address; at < address + size; at++) {
        uintptr_t page = (at - start) / 0x1000;
        if (page < 32 && (probe_locked >> page & 1)) return false;
    }
    return true;
}

void use_buffer(const uint8_t* bytes, size_t size, uint32_t locked) {
    probe_start = bytes;
    probe_end = bytes + size;
    probe_locked = locked;
}

// The image's bytes at the start of a page, as a loaded image lies, so that
// the pages of the probe are the pages of memory: the walk probes a name
// anew where it crosses into the next page of memory.
struct PageAligned {
    uint8_t* bytes;
    size_t size;
    explicit PageAligned(const PeImage& image) : size(image.bytes.size()) {
        bytes = (uint8_t*)VirtualAlloc(nullptr, size, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE);
        if (bytes) memcpy(bytes, image.bytes.data(), size);
    }
    ~PageAligned() {
        if (bytes) VirtualFree(bytes, 0, MEM_RELEASE);
    }
    PageAligned(const PageAligned&) = delete;
    PageAligned& operator=(const PageAligned&) = delete;
};

const PeKind kinds[] = {PE_KIND_32, PE_KIND_PLUS};

// The kind this process loads.
const PeKind own_kind = sizeof(void*) == 8 ? PE_KIND_PLUS : PE_KIND_32;

uintptr_t expected_address(uintptr_t base, uint32_t rva) {
    return rva ? base + rva : 0;
}

TEST(ExportReader, DamagedImagesInMemory) {
    for (PeKind kind : kinds)
        for (const DamageCase& c : damage_cases) {
            SCOPED_TRACE(std::string(c.label) + (kind == PE_KIND_PLUS ? ", PE32+" : ", PE32"));
            PeImage image = pe_image_abc(0x10000000, kind);
            c.damage(image);
            PageAligned memory(image);
            ASSERT_NE(memory.bytes, nullptr);
            use_buffer(memory.bytes, memory.size, c.locked);
            uintptr_t base = (uintptr_t)memory.bytes;
            EXPECT_EQ(export_name_count(base, PE_IMAGE_SIZE, buffer_probe), c.count);
            ExportCursor cursor = {};
            export_begin(&cursor, base, PE_IMAGE_SIZE, buffer_probe);
            for (const Step& step : c.steps) {
                if (!step.name) break;
                SCOPED_TRACE(step.name);
                EXPECT_EQ(export_next(&cursor, buffer_probe), step.result);
                uint32_t length = 0;
                const char* name = export_name(&cursor, buffer_probe, &length);
                EXPECT_EQ(name ? std::string(name, length) : std::string(), step.name);
                EXPECT_EQ(export_address(&cursor, buffer_probe),
                          expected_address(base, step.address_rva));
            }
            EXPECT_EQ(cursor.module == 0, c.ends());
        }
}

struct SizeCase {
    const char* label;
    void (*damage)(PeImage& image);
    uint32_t locked;
    uint32_t mapped;
    uint32_t want;
};

const SizeCase size_cases[] = {
    {"intact", [](PeImage&) {}, 0, PE_IMAGE_SIZE, PE_IMAGE_SIZE},
    {"SizeOfImage beyond the mapping", [](PeImage&) {}, 0, 0x1000, 0x1000},
    {"mapping too short for e_lfanew", [](PeImage&) {}, 0, PE_DOS_NT_OFFSET + 3, 0},
    {"SizeOfImage ending inside the NT headers",
     [](PeImage& image) { image.put32(PE_NT + PE_NT_OPTIONAL + PE_OPTIONAL_IMAGE_SIZE, 0x60); }, 0,
     PE_IMAGE_SIZE, 0},
    {"e_lfanew far outside", [](PeImage& image) { image.put32(PE_DOS_NT_OFFSET, 0x7FFFFFF0); }, 0,
     PE_IMAGE_SIZE, 0},
    {"e_lfanew wrapping around", [](PeImage& image) { image.put32(PE_DOS_NT_OFFSET, 0xFFFFFFF0); },
     0, PE_IMAGE_SIZE, 0},
    {"headers unreadable", [](PeImage&) {}, 1, PE_IMAGE_SIZE, 0},
};

TEST(ExportReader, ImageSizeFromHeadersInsideTheMapping) {
    for (PeKind kind : kinds)
        for (const SizeCase& c : size_cases) {
            SCOPED_TRACE(std::string(c.label) + (kind == PE_KIND_PLUS ? ", PE32+" : ", PE32"));
            PeImage image = pe_image_abc(0x10000000, kind);
            c.damage(image);
            use_buffer(image.bytes.data(), image.bytes.size(), c.locked);
            EXPECT_EQ(export_image_size((uintptr_t)image.bytes.data(), c.mapped, buffer_probe),
                      c.want);
        }
}

using ExportReaderLoaded = RuntimeTest;

TEST_F(ExportReaderLoaded, DamagedImagesLoaded) {
    TempFolder folder("damaged");
    uint32_t index = 0;
    for (const DamageCase& c : damage_cases) {
        SCOPED_TRACE(c.label);
        index++;
        if (!c.loads()) continue;
        PeImage image = pe_image_abc(0x30000000 + index * 0x100000, own_kind);
        c.damage(image);
        std::string path = folder.path("damaged" + std::to_string(index) + ".dll");
        HANDLE file =
            CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(file, INVALID_HANDLE_VALUE);
        DWORD written = 0;
        WriteFile(file, image.bytes.data(), PE_IMAGE_SIZE, &written, nullptr);
        CloseHandle(file);
        ASSERT_EQ(written, (DWORD)PE_IMAGE_SIZE);

        ASSERT_NE(lib_open(1, path.c_str()), 0);
        HMODULE module = lib_handle(1);
        uintptr_t base = (uintptr_t)module;
        // As a DLL's own code could do it after the load.
        DWORD old_protection[2] = {};
        for (uint32_t page = 0; page < 2; page++) {
            if (c.locked >> page & 1) {
                ASSERT_TRUE(VirtualProtect((void*)(base + page * 0x1000), 0x1000, PAGE_NOACCESS,
                                           &old_protection[page]));
            }
        }
        memset(lib_export_cursor(), 0, sizeof(ExportCursor)); // as at program start
        EXPECT_EQ(lib_export_count(1), c.count);
        EXPECT_EQ(lib_exports_begin(1), -1);
        for (const Step& step : c.steps) {
            if (!step.name) break;
            SCOPED_TRACE(step.name);
            char* start = work_cursor;
            EXPECT_EQ(lib_exports_next(), step.result);
            EXPECT_STREQ(lib_export_name(), step.name);
            work_cursor = start;
            EXPECT_EQ((uintptr_t)lib_export_address(), expected_address(base, step.address_rva));
            if (c.lookup() && step.result == -1) {
                EXPECT_EQ(lib_export_address(), (void*)GetProcAddress(module, step.name));
            }
        }
        EXPECT_EQ(lib_export_cursor()->module == 0, c.ends());
        DWORD ignored;
        for (uint32_t page = 0; page < 2; page++)
            if (c.locked >> page & 1)
                VirtualProtect((void*)(base + page * 0x1000), 0x1000, old_protection[page],
                               &ignored);
        lib_close(1);
    }
}

} // namespace
