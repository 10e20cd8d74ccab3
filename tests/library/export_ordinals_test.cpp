// The walk over the exports that have no name, and the test of an ordinal
// for a call, through the pure reader over images in memory. Pure: built
// natively too (scripts/native_tests.sh), where the sanitizers see a stray
// read; under Wine it runs in library_test. Behind each image lie readable
// decoy bytes that look like exports, so a missing bound shows as a row too
// many.
#include "runtime/library/export_reader.h"

#include "tests/library/pe_image.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace {

enum : uint32_t {
    DECOY = PE_IMAGE_SIZE,
    TABLE = 0x1200, // the address table of the images below, room for 128 slots up to PE_CODE
    DECOY_ENTRY = 0x00010001, // an export at RVA 0x10001, or two names of slot 1
    PAGE = 0x1000,
};

// Address table entries: the export's RVA, or GAP for a slot of no export.
enum : uint32_t { GAP = 0 };

// An image whose directory has ordinal `base` at slot 0, the address table
// `slots` at TABLE, and names ("A", "B", "C": at most three) for the slots
// in `named`, in that order.
void lay_out(PeImage& image, uint32_t base, const std::vector<uint32_t>& slots,
             const std::vector<uint32_t>& named) {
    image.put32(PE_DIRECTORY + PE_EXPORT_ORDINAL_BASE, base);
    image.put32(PE_DIRECTORY + PE_EXPORT_FUNCTION_COUNT, (uint32_t)slots.size());
    image.put32(PE_DIRECTORY + PE_EXPORT_FUNCTIONS, TABLE);
    for (size_t i = 0; i < slots.size(); i++) image.put32(TABLE + 4 * (uint32_t)i, slots[i]);
    image.put32(PE_DIRECTORY + PE_EXPORT_NAME_COUNT, (uint32_t)named.size());
    for (size_t i = 0; i < named.size(); i++) image.put16(PE_ORDINALS + 2 * (uint32_t)i, named[i]);
}

// The fixture of the end-to-end tests in small: base 5, names on slots 0
// and 3, nameless exports on 2, 4 and 7, gaps between.
void gaps(PeImage& image) {
    lay_out(image, 5,
            {PE_CODE, GAP, PE_CODE + 4, PE_CODE + 8, PE_CODE + 12, GAP, GAP, PE_CODE + 16}, {0, 3});
}

// The address table moved to `at` with `count` entries inside the image, each
// a nameless export, and NumberOfFunctions `claimed`; the decoy's entries
// are exports too.
void table_at(PeImage& image, uint32_t at, uint32_t count, uint32_t claimed) {
    lay_out(image, 1, {}, {});
    image.put32(PE_DIRECTORY + PE_EXPORT_FUNCTIONS, at);
    image.put32(PE_DIRECTORY + PE_EXPORT_FUNCTION_COUNT, claimed);
    for (uint32_t i = 0; i < count; i++) image.put32(at + 4 * i, PE_CODE + 4 * i);
}

struct Listed {
    uint32_t ordinal;
    uint32_t rva; // of the address read after the step
};

struct OrdinalCase {
    const char* label;
    void (*damage)(PeImage& image);
    std::vector<Listed> listed;
    uint32_t locked = 0; // pages of the image that cannot be read: bit n for page n
};

// Tables of two to four slots whose name ordinal table starts at `at`, the
// page from PE_SECTION on unreadable: directory, address table and the
// names' tables in the headers' page.
void ordinals_at_page_end(PeImage& image, uint32_t at) {
    const uint32_t directory = 0x400, functions = 0x440, names = 0x460;
    image.put32(PE_NT + image.export_entry_at, directory);
    image.put32(directory + PE_EXPORT_ORDINAL_BASE, 1);
    image.put32(directory + PE_EXPORT_FUNCTION_COUNT, 4);
    image.put32(directory + PE_EXPORT_NAME_COUNT, 3);
    image.put32(directory + PE_EXPORT_FUNCTIONS, functions);
    image.put32(directory + PE_EXPORT_NAMES, names);
    image.put32(directory + PE_EXPORT_ORDINALS, at);
    for (uint32_t i = 0; i < 4; i++) image.put32(functions + 4 * i, 0x800 + 4 * i);
    for (uint32_t i = 0; i < 3; i++) image.put32(names + 4 * i, 0x500);
    image.put_text(0x500, "A");
    const uint16_t named[3] = {0, 2, 3};
    for (uint32_t i = 0; i < 3; i++) image.put16(at + 2 * i, named[i]);
}

const OrdinalCase ordinal_cases[] = {
    {"names only", [](PeImage&) {}, {}},
    {"nameless exports between gaps and names",
     gaps,
     {{7, PE_CODE + 4}, {9, PE_CODE + 12}, {12, PE_CODE + 16}}},
    // Ordinal 0 is a null name to the loader: a Base of 0 lists from 1 on.
    {"Base 0",
     [](PeImage& image) {
         lay_out(image, 0, {PE_CODE, PE_CODE + 4}, {});
     },
     {{1, PE_CODE + 4}}},
    {"Base near 2^32",
     [](PeImage& image) {
         lay_out(image, 0xFFFFFFFE, {PE_CODE, PE_CODE + 4}, {});
     },
     {}},
    {"ordinals running past 65,535",
     [](PeImage& image) {
         lay_out(image, 65534, {PE_CODE, PE_CODE + 4, PE_CODE + 8, PE_CODE + 12}, {});
     },
     {{65534, PE_CODE}, {65535, PE_CODE + 4}}},
    {"NumberOfFunctions far beyond the file",
     [](PeImage& image) { table_at(image, DECOY - 12, 3, 0xFFFFFFFF); },
     {{1, PE_CODE}, {2, PE_CODE + 4}, {3, PE_CODE + 8}}},
    {"address table cut by the image's end",
     [](PeImage& image) { table_at(image, DECOY - 8, 2, 5); },
     {{1, PE_CODE}, {2, PE_CODE + 4}}},
    {"address entry across the image's end",
     [](PeImage& image) { table_at(image, DECOY - 6, 1, 2); },
     {{1, PE_CODE}}},
    {"address table behind the image", [](PeImage& image) { table_at(image, DECOY, 0, 4); }, {}},
    {"address table far outside", [](PeImage& image) { table_at(image, 0xFFFFFFF0, 0, 4); }, {}},
    // Without the name ordinal table nothing ties a name to a slot: every
    // slot with an export is listed by its ordinal.
    {"name ordinal table behind the image",
     [](PeImage& image) { image.put32(PE_DIRECTORY + PE_EXPORT_ORDINALS, DECOY); },
     {{1, PE_CODE}, {2, PE_CODE + 4}, {3, PE_CODE + 8}}},
    {"name ordinal entry on the image's last bytes",
     [](PeImage& image) {
         image.put32(PE_DIRECTORY + PE_EXPORT_ORDINALS, DECOY - 2);
         image.put32(PE_DIRECTORY + PE_EXPORT_NAME_COUNT, 1);
         image.put16(DECOY - 2, 1);
     },
     {{1, PE_CODE}, {3, PE_CODE + 8}}},
    // Names marked only as far as the walk over names goes: a name pointer
    // table of one entry inside the image marks one slot, whatever
    // NumberOfNames claims.
    {"name pointer table cut by the image's end",
     [](PeImage& image) {
         image.put32(PE_DIRECTORY + PE_EXPORT_NAMES, DECOY - 4);
         image.put32(DECOY - 4, PE_NAME_TEXT);
     },
     {{2, PE_CODE + 4}, {3, PE_CODE + 8}}},
    {"directory unreadable", [](PeImage&) {}, {}, 2},
    // The name ordinal table is read a page at a time: its entries on the
    // unreadable page, and the one reaching into it, mark nothing.
    {"name ordinal table from a readable page into an unreadable one",
     [](PeImage& image) { ordinals_at_page_end(image, PE_SECTION - 4); },
     {{2, 0x804}, {4, 0x80C}},
     2},
    {"name ordinal entry crossing into an unreadable page",
     [](PeImage& image) { ordinals_at_page_end(image, PE_SECTION - 3); },
     {{2, 0x804}, {3, 0x808}, {4, 0x80C}},
     2},
};

// The in-memory probe: everything of the buffer can be read, decoy included,
// but the pages of the image set in probe_locked.
uintptr_t probe_start, probe_end;
uint32_t probe_locked;

bool buffer_probe(uintptr_t address, uint32_t size) {
    if (size < 1 || size > 4) ADD_FAILURE() << "probe of " << size << " bytes";
    if (address < probe_start || address > probe_end || size > probe_end - address) return false;
    for (uintptr_t at = address; at < address + size; at++) {
        uintptr_t page = (at - probe_start) / PAGE;
        if (page < 32 && (probe_locked >> page & 1)) return false;
    }
    return true;
}

// The image's bytes from the start of a page, as a loaded image lies: the
// walk probes where an entry begins a page of memory.
struct Aligned {
    std::unique_ptr<uint8_t[]> block;
    uint8_t* bytes;
    explicit Aligned(const PeImage& image) : block(new uint8_t[image.bytes.size() + PAGE]) {
        uintptr_t at = ((uintptr_t)block.get() + PAGE - 1) & ~(uintptr_t)(PAGE - 1);
        bytes = (uint8_t*)at;
        memcpy(bytes, image.bytes.data(), image.bytes.size());
        probe_start = at;
        probe_end = at + image.bytes.size();
    }
};

// The decoy's bytes, read as entries of an address table, are exports (at an
// RVA outside the image); read as a name ordinal table, they give slot 1 a
// name.
PeImage decoyed_image(PeKind kind) {
    PeImage image = pe_image_abc(0x10000000, kind);
    for (uint32_t at = DECOY; at + 4 <= DECOY + PE_DECOY_SIZE; at += 4)
        image.put32(at, DECOY_ENTRY);
    return image;
}

const PeKind kinds[] = {PE_KIND_32, PE_KIND_PLUS};

TEST(ExportOrdinals, NamelessExportsInOrdinalOrder) {
    for (PeKind kind : kinds)
        for (const OrdinalCase& c : ordinal_cases) {
            SCOPED_TRACE(std::string(c.label) + (kind == PE_KIND_PLUS ? ", PE32+" : ", PE32"));
            PeImage image = decoyed_image(kind);
            c.damage(image);
            Aligned memory(image);
            probe_locked = c.locked;
            uintptr_t base = (uintptr_t)memory.bytes;
            // A cursor left by another walk: begin resets all but the current export.
            std::unique_ptr<OrdinalCursor> cursor(new OrdinalCursor);
            memset(cursor.get(), 0xA5, sizeof *cursor);
            cursor->current_ordinal = 77;
            export_ordinals_begin(cursor.get(), base, PE_IMAGE_SIZE, buffer_probe);
            EXPECT_EQ(cursor->current_ordinal, 77u);
            std::vector<Listed> got;
            // Bounded, whatever the walk does: one step a slot at most.
            for (uint32_t step = 0; step <= EXPORT_ORDINAL_MAX + 1; step++) {
                if (!export_ordinals_next(cursor.get(), buffer_probe)) break;
                uintptr_t address = export_ordinal_address(cursor.get(), buffer_probe);
                got.push_back({cursor->current_ordinal, address ? (uint32_t)(address - base) : 0});
            }
            ASSERT_EQ(got.size(), c.listed.size());
            for (size_t i = 0; i < got.size(); i++) {
                EXPECT_EQ(got[i].ordinal, c.listed[i].ordinal) << "row " << i;
                EXPECT_EQ(got[i].rva, c.listed[i].rva) << "row " << i;
            }
            // Ended: idle, and the last export stays current.
            EXPECT_EQ(cursor->module, 0u);
            EXPECT_EQ(export_ordinals_next(cursor.get(), buffer_probe), 0);
            if (!got.empty()) {
                EXPECT_EQ(cursor->current_ordinal, got.back().ordinal);
            }
        }
}

struct HasCase {
    const char* label;
    void (*damage)(PeImage& image);
    uint32_t ordinal;
    bool has;
};

const HasCase has_cases[] = {
    {"a named export", gaps, 5, true},
    {"a nameless one", gaps, 12, true},
    {"a gap", gaps, 6, false},
    {"below the Base", gaps, 4, false},
    {"beyond the table", gaps, 13, false},
    {"0", [](PeImage& image) { lay_out(image, 0, {PE_CODE}, {}); }, 0, false},
    {"above 65,535",
     [](PeImage& image) {
         lay_out(image, 65535, {PE_CODE, PE_CODE}, {});
     },
     65536, false},
    {"65,535",
     [](PeImage& image) {
         lay_out(image, 65535, {PE_CODE, PE_CODE}, {});
     },
     65535, true},
    {"Base near 2^32, the slot a wrapped difference would give",
     [](PeImage& image) {
         lay_out(image, 0xFFFFFFFF, {PE_CODE, PE_CODE, PE_CODE}, {});
     },
     1, false},
    {"in the table's claim but behind the image",
     [](PeImage& image) { table_at(image, DECOY - 8, 2, 5); }, 3, false},
    {"the table's last slot inside the image",
     [](PeImage& image) { table_at(image, DECOY - 8, 2, 5); }, 2, true},
    {"no export directory", [](PeImage& image) { image.put32(PE_NT + image.export_entry_at, 0); },
     1, false},
};

TEST(ExportOrdinals, OrdinalForACall) {
    for (PeKind kind : kinds)
        for (const HasCase& c : has_cases) {
            SCOPED_TRACE(std::string(c.label) + (kind == PE_KIND_PLUS ? ", PE32+" : ", PE32"));
            PeImage image = decoyed_image(kind);
            c.damage(image);
            Aligned memory(image);
            probe_locked = 0;
            EXPECT_EQ(
                export_has_ordinal((uintptr_t)memory.bytes, PE_IMAGE_SIZE, buffer_probe, c.ordinal),
                c.has);
        }
}

} // namespace
