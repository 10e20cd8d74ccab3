// The layout of a PE file as an image and the machine read from its first
// bytes, over files damaged at their edges. Pure: also built natively
// (scripts/native_tests.sh), where the sanitizers see any stray access.
#include "runtime/library/image_layout.h"

#include "runtime/library/export_reader.h"
#include "tests/library/pe_image.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <string>
#include <vector>

namespace {

// The file of pe_image_abc as a linker writes it: headers in 0x200 bytes,
// the one section's raw data behind them, a file alignment of 0x200.
enum : uint32_t {
    FILE_HEADERS = 0x200,
    FILE_SIZE = FILE_HEADERS + PE_IMAGE_SIZE - PE_SECTION,
    BLOCK_SIZE = PE_IMAGE_SIZE, // what the test gives to lay out into
    GUARD_SIZE = 0x1000,        // bytes behind the block that must stay as they are
    GUARD_BYTE = 0xCC,
    OPTIONAL = PE_NT + PE_NT_OPTIONAL, // the optional header
    IMAGE_SIZE_FIELD = OPTIONAL + PE_OPTIONAL_IMAGE_SIZE,
};

// The file in `bytes`.
struct PeFile : PeBytes {
    PeImage image;    // the image the file describes, as the loader lays it out
    uint32_t section; // offset of the first section header
};

PeFile abc_file(PeKind kind) {
    PeFile file;
    file.image = pe_image_abc(0x10000000, kind);
    file.image.bytes.resize(PE_IMAGE_SIZE); // no decoy: the block is its own bound
    file.section = OPTIONAL + (kind == PE_KIND_PLUS ? PE_OPTIONAL_SIZE_PLUS : PE_OPTIONAL_SIZE_32);
    file.image.put32(OPTIONAL + PE_OPTIONAL_FILE_ALIGNMENT, FILE_HEADERS);
    file.image.put32(OPTIONAL + PE_OPTIONAL_HEADERS_SIZE, FILE_HEADERS);
    file.image.put32(file.section + PE_SECTION_RAW_POINTER, FILE_HEADERS);
    const uint8_t* image = file.image.bytes.data();
    file.bytes.assign(image, image + FILE_HEADERS);
    file.bytes.insert(file.bytes.end(), image + PE_SECTION, image + PE_IMAGE_SIZE);
    return file;
}

// The names the export walk finds in the block, joined by commas.
uint8_t* walked_block;
bool probe_block(uintptr_t address, uint32_t size) {
    uintptr_t start = (uintptr_t)walked_block;
    return address >= start && address - start <= BLOCK_SIZE &&
           size <= BLOCK_SIZE - (address - start);
}
std::string listing(uint8_t* block, uint32_t image_size) {
    walked_block = block;
    ExportCursor cursor = {};
    export_begin(&cursor, (uintptr_t)block, image_size, probe_block);
    std::string names;
    for (int n = 0; export_next(&cursor, probe_block); n++) {
        uint32_t length;
        const char* name = export_name(&cursor, probe_block, &length);
        names += (n ? "," : "") + (name ? std::string(name, length) : std::string());
    }
    return names;
}

struct LayoutCase {
    const char* what;
    void (*damage)(PeFile&);
    uint32_t image_size; // layout_image_size
    uint32_t laid_out;   // layout_image into BLOCK_SIZE bytes
    const char* names;   // the walk over the block
    uint32_t at;         // a byte of the block to look at
    uint8_t value;       // what it holds
};

const LayoutCase layout_cases[] = {
    {"sound", [](PeFile&) {}, PE_IMAGE_SIZE, PE_IMAGE_SIZE, "A,B,C", PE_NAME_TEXT, 'A'},
    {"raw data past the file's end",
     [](PeFile& f) { f.put32(f.section + PE_SECTION_RAW_POINTER, 0x5000); }, PE_IMAGE_SIZE,
     PE_IMAGE_SIZE, "", PE_NAME_TEXT, 0},
    {"raw data cut at the file's end",
     [](PeFile& f) { f.bytes.resize(FILE_HEADERS + PE_NAME_TEXT - PE_SECTION + 1); }, PE_IMAGE_SIZE,
     PE_IMAGE_SIZE, "A,,", PE_NAME_TEXT + 2, 0},
    {"raw size 0", [](PeFile& f) { f.put32(f.section + PE_SECTION_RAW_SIZE, 0); }, PE_IMAGE_SIZE,
     PE_IMAGE_SIZE, "", PE_DIRECTORY + PE_EXPORT_NAME_COUNT, 0},
    {"virtual size shorter than the raw data",
     [](PeFile& f) { f.put32(f.section + PE_SECTION_VIRTUAL_SIZE, PE_NAME_TEXT - PE_SECTION + 1); },
     PE_IMAGE_SIZE, PE_IMAGE_SIZE, "A,,", PE_NAME_TEXT + 2, 0},
    // A second section over the first, from the first's raw data 0x100 bytes
    // on: the names land on the export directory.
    {"overlapping sections",
     [](PeFile& f) {
         uint32_t second = f.section + PE_SECTION_HEADER_SIZE;
         f.put16(PE_NT + PE_NT_SECTION_COUNT, 2);
         memcpy(&f.bytes[second], &f.bytes[f.section], PE_SECTION_HEADER_SIZE);
         f.put32(second + PE_SECTION_RAW_SIZE, 0x100);
         f.put32(second + PE_SECTION_RAW_POINTER, FILE_HEADERS + 0x100);
     },
     PE_IMAGE_SIZE, PE_IMAGE_SIZE, "", PE_DIRECTORY, 'A'},
    {"section beyond the image",
     [](PeFile& f) { f.put32(f.section + PE_SECTION_VIRTUAL_ADDRESS, 0x7FFFF000); }, PE_IMAGE_SIZE,
     PE_IMAGE_SIZE, "", PE_NAME_TEXT, 0},
    {"section across the image's end",
     [](PeFile& f) { f.put32(f.section + PE_SECTION_VIRTUAL_ADDRESS, PE_IMAGE_SIZE - 0x10); },
     PE_IMAGE_SIZE, PE_IMAGE_SIZE, "", PE_IMAGE_SIZE - 0x10, 0},
    {"headers only", [](PeFile& f) { f.put16(PE_NT + PE_NT_SECTION_COUNT, 0); }, PE_IMAGE_SIZE,
     PE_IMAGE_SIZE, "", PE_NAME_TEXT, 0},
    // The whole file taken as headers: the raw data lies behind them too.
    {"SizeOfHeaders beyond the file",
     [](PeFile& f) { f.put32(OPTIONAL + PE_OPTIONAL_HEADERS_SIZE, 0x10000); }, PE_IMAGE_SIZE,
     PE_IMAGE_SIZE, "A,B,C", FILE_HEADERS + PE_NAME_TEXT - PE_SECTION, 'A'},
    {"SizeOfImage shorter than the section",
     [](PeFile& f) { f.put32(IMAGE_SIZE_FIELD, PE_NAME_TEXT); }, PE_NAME_TEXT, PE_NAME_TEXT, ",,",
     PE_NAME_TEXT, 0},
    {"SizeOfImage larger than the block",
     [](PeFile& f) { f.put32(IMAGE_SIZE_FIELD, LAYOUT_MAX_IMAGE); }, LAYOUT_MAX_IMAGE, BLOCK_SIZE,
     "A,B,C", PE_NAME_TEXT, 'A'},
    {"SizeOfImage 0", [](PeFile& f) { f.put32(IMAGE_SIZE_FIELD, 0); }, 0, 0, "", PE_SECTION, 0},
    {"SizeOfImage above the cap",
     [](PeFile& f) { f.put32(IMAGE_SIZE_FIELD, LAYOUT_MAX_IMAGE + 1); }, 0, 0, "", PE_SECTION, 0},
    {"SizeOfImage 4 GiB", [](PeFile& f) { f.put32(IMAGE_SIZE_FIELD, 0xFFFFFFFF); }, 0, 0, "",
     PE_SECTION, 0},
    {"section table past the file's end",
     [](PeFile& f) { f.put16(PE_NT + PE_NT_SECTION_COUNT, 0xFFFF); }, 0, 0, "", PE_SECTION, 0},
    {"no MZ", [](PeFile& f) { f.bytes[0] = 'X'; }, 0, 0, "", PE_SECTION, 0},
    {"no PE signature", [](PeFile& f) { f.bytes[PE_NT + 1] = 'X'; }, 0, 0, "", PE_SECTION, 0},
    {"header offset past the file's end",
     [](PeFile& f) { f.put32(PE_DOS_NT_OFFSET, FILE_SIZE - 0x20); }, 0, 0, "", PE_SECTION, 0},
    {"file cut inside the optional header", [](PeFile& f) { f.bytes.resize(IMAGE_SIZE_FIELD); }, 0,
     0, "", PE_SECTION, 0},
};

TEST(ImageLayout, FilesDamagedAtTheirEdges) {
    for (PeKind kind : {PE_KIND_32, PE_KIND_PLUS}) {
        for (const LayoutCase& c : layout_cases) {
            SCOPED_TRACE(std::string(c.what) + (kind == PE_KIND_PLUS ? " (PE32+)" : " (PE32)"));
            PeFile file = abc_file(kind);
            c.damage(file);
            // A copy of exactly the file's size, so that a read past its end
            // is seen by the sanitizer natively.
            std::vector<uint8_t> bytes(file.bytes);
            EXPECT_EQ(layout_image_size(bytes.data(), bytes.size()), c.image_size);
            std::vector<uint8_t> block(BLOCK_SIZE + GUARD_SIZE, GUARD_BYTE);
            memset(block.data(), 0, BLOCK_SIZE);
            uint32_t laid_out = layout_image(bytes.data(), bytes.size(), block.data(), BLOCK_SIZE);
            EXPECT_EQ(laid_out, c.laid_out);
            EXPECT_EQ(block[c.at], c.value);
            EXPECT_EQ(listing(block.data(), laid_out), c.names);
            // Nothing written behind the image, nor behind the block.
            for (uint32_t i = laid_out; i < BLOCK_SIZE; i++) ASSERT_EQ(block[i], 0) << i;
            for (uint32_t i = BLOCK_SIZE; i < block.size(); i++)
                ASSERT_EQ(block[i], GUARD_BYTE) << i;
            if (c.laid_out == 0) {
                for (uint32_t i = 0; i < BLOCK_SIZE; i++) ASSERT_EQ(block[i], 0) << i;
            }
        }
    }
}

// A sound file comes out as the image it describes, byte for byte.
TEST(ImageLayout, SoundFileIsTheImage) {
    for (PeKind kind : {PE_KIND_32, PE_KIND_PLUS}) {
        PeFile file = abc_file(kind);
        std::vector<uint8_t> block(BLOCK_SIZE, 0);
        ASSERT_EQ(layout_image(file.bytes.data(), file.bytes.size(), block.data(), BLOCK_SIZE),
                  PE_IMAGE_SIZE);
        EXPECT_TRUE(block == file.image.bytes);
    }
}

struct MachineCase {
    const char* what;
    void (*damage)(PeFile&);
    size_t size; // bytes of the file given; 0 for all
    uint32_t machine;
};
const MachineCase machine_cases[] = {
    {"sound", [](PeFile&) {}, 0, PE_MACHINE_I386},
    {"ARM64", [](PeFile& f) { f.put16(PE_NT + PE_NT_MACHINE, PE_MACHINE_ARM64); }, 0,
     PE_MACHINE_ARM64},
    {"the field on the last bytes given", [](PeFile&) {}, PE_NT + PE_NT_MACHINE + 2,
     PE_MACHINE_I386},
    {"the field cut", [](PeFile&) {}, PE_NT + PE_NT_MACHINE + 1, 0},
    {"no MZ", [](PeFile& f) { f.bytes[1] = 'X'; }, 0, 0},
    {"no PE signature", [](PeFile& f) { f.bytes[PE_NT + 3] = 1; }, 0, 0},
    {"negative header offset", [](PeFile& f) { f.put32(PE_DOS_NT_OFFSET, 0xFFFFFFFC); }, 0, 0},
    {"header offset past the end", [](PeFile& f) { f.put32(PE_DOS_NT_OFFSET, FILE_SIZE); }, 0, 0},
    {"one byte", [](PeFile&) {}, 1, 0},
};

TEST(ImageLayout, MachineFromTheFirstBytes) {
    for (const MachineCase& c : machine_cases) {
        SCOPED_TRACE(c.what);
        PeFile file = abc_file(PE_KIND_32);
        c.damage(file);
        std::vector<uint8_t> bytes(file.bytes.begin(),
                                   file.bytes.begin() + (c.size ? c.size : file.bytes.size()));
        EXPECT_EQ(layout_machine(bytes.data(), bytes.size()), c.machine);
    }
}

} // namespace
