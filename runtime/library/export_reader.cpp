// export_reader.cpp: the export-directory walk over an image in memory.
// No platform headers: this file also builds natively for the fuzzer.
#include "runtime/library/export_reader.h"

// Offsets into a PE32 image.
enum : uint32_t {
    DOS_NT_OFFSET = 0x3C,         // e_lfanew: where the NT headers begin
    NT_DIRECTORY_COUNT = 0x74,    // NumberOfRvaAndSizes of the optional header
    NT_EXPORT_DIRECTORY = 0x78,   // DataDirectory[export].VirtualAddress
    EXPORT_NAME_COUNT = 0x18,     // NumberOfNames
    EXPORT_FUNCTIONS = 0x1C,      // AddressOfFunctions
    EXPORT_NAMES = 0x20,          // AddressOfNames
    EXPORT_ORDINALS = 0x24,       // AddressOfNameOrdinals
    EXPORT_DIRECTORY_SIZE = 0x28, // the directory up to the last field read
    EXPORT_PAGE_SIZE = 0x1000,    // the unit in which memory is mapped or not
};

// True when `size` bytes at `offset` lie inside the image. Compares the room,
// never a sum, so no offset can wrap around into the image.
static bool export_fits(uint32_t offset, uint32_t size, uint32_t image_size) {
    return offset <= image_size && size <= image_size - offset;
}

// True when entry `index` of a table of `entry_size`-byte entries at `table`
// lies inside the image.
static bool export_entry_fits(uint32_t table, uint32_t entry_size, uint32_t index,
                              uint32_t image_size) {
    return table <= image_size && index < (image_size - table) / entry_size;
}

// Bytes of the image from `offset` on; 0 when the offset lies outside it.
static uint32_t export_room(uint32_t offset, uint32_t image_size) {
    return offset < image_size ? image_size - offset : 0;
}

// Little-endian reads byte by byte: fields of a damaged image need not be aligned.
static uint32_t export_read32(uintptr_t address) {
    const uint8_t* p = (const uint8_t*)address;
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static uint32_t export_read16(uintptr_t address) {
    const uint8_t* p = (const uint8_t*)address;
    return (uint32_t)p[0] | (uint32_t)p[1] << 8;
}

// The RVA of the export directory when the image has one lying whole inside
// the image, else 0 (an image without exports looks the same).
static uint32_t export_directory(uintptr_t base, uint32_t image_size) {
    if (!export_fits(DOS_NT_OFFSET, 4, image_size)) return 0;
    uint32_t nt = export_read32(base + DOS_NT_OFFSET);
    if (!export_fits(nt, NT_EXPORT_DIRECTORY + 4, image_size)) return 0;
    // An optional header without data directories has no export entry; the
    // bytes at its place then belong to the section headers.
    if (export_read32(base + nt + NT_DIRECTORY_COUNT) == 0) return 0;
    uint32_t rva = export_read32(base + nt + NT_EXPORT_DIRECTORY);
    if (rva == 0 || !export_fits(rva, EXPORT_DIRECTORY_SIZE, image_size)) return 0;
    return rva;
}

uint32_t export_name_count(uintptr_t base, uint32_t image_size) {
    uint32_t directory = export_directory(base, image_size);
    return directory ? export_read32(base + directory + EXPORT_NAME_COUNT) : 0;
}

void export_begin(ExportCursor* cursor, uintptr_t base, uint32_t image_size) {
    cursor->module = base;
    cursor->position = -1;
    cursor->image_size = image_size;
    cursor->name_count = 0;
    cursor->name_entry = 0;
    cursor->function_table = 0;
    cursor->ordinal_table = 0;
    uint32_t directory = export_directory(base, image_size);
    if (!directory) return; // no names: the first step ends the walk
    uintptr_t fields = base + directory;
    uint32_t names = export_read32(fields + EXPORT_NAMES);
    // NumberOfNames is only a claim: the walk stops where the name pointer
    // table leaves the image. This also keeps position far below its limit.
    uint32_t count = export_read32(fields + EXPORT_NAME_COUNT);
    uint32_t room = export_fits(names, 0, image_size) ? (image_size - names) / 4 : 0;
    cursor->name_count = count < room ? count : room;
    cursor->function_table = base + export_read32(fields + EXPORT_FUNCTIONS);
    cursor->name_entry = base + names - 4; // one entry before the table
    cursor->ordinal_table = base + export_read32(fields + EXPORT_ORDINALS);
}

int32_t export_next(ExportCursor* cursor, ExportProbe probe) {
    uintptr_t base = cursor->module;
    if (!base) return 0;
    cursor->name_entry += 4;
    cursor->position++;
    uint32_t position = (uint32_t)cursor->position;
    if (position == cursor->name_count) {
        cursor->module = 0; // current_name and current_address stay
        return 0;
    }
    // The entry lies inside the image: name_count was cut to the table.
    if (!probe(cursor->name_entry, 4)) return 0;
    uint32_t image_size = cursor->image_size;
    uint32_t name = export_read32(cursor->name_entry);
    cursor->current_name = base + name;
    cursor->name_room = export_room(name, image_size);

    // The ordinal indexes the address table directly: the name and ordinal
    // tables run in parallel, and the ordinal base plays no part. An ordinal
    // or address entry that cannot be read leaves the address as it was.
    uint32_t ordinals = (uint32_t)(cursor->ordinal_table - base);
    if (!export_entry_fits(ordinals, 2, position, image_size)) return 0;
    uintptr_t ordinal_entry = cursor->ordinal_table + 2 * (uintptr_t)position;
    // A walk outlives the unloading of its library; another image may then
    // stand at the same base, shorter than this one.
    if (!probe(ordinal_entry, 2)) return 0;
    uint32_t ordinal = export_read16(ordinal_entry);
    uint32_t functions = (uint32_t)(cursor->function_table - base);
    if (!export_entry_fits(functions, 4, ordinal, image_size)) return 0;
    uintptr_t function_entry = cursor->function_table + 4 * (uintptr_t)ordinal;
    if (!probe(function_entry, 4)) return 0;
    uint32_t address = export_read32(function_entry);
    cursor->current_address = base + address;
    cursor->address_room = export_room(address, image_size);
    return -1;
}

const char* export_name(const ExportCursor* cursor, ExportProbe probe, uint32_t* length) {
    *length = 0;
    uintptr_t start = cursor->current_name;
    uint32_t room = cursor->name_room;
    if (!start || room == 0) return nullptr;
    // The probe never reaches past the image, even for a name on its last bytes.
    if (!probe(start, room < 4 ? room : 4)) return nullptr;
    const char* name = (const char*)start;
    // Measured with the image's end as the cap: a name without its NUL inside
    // the image is not a name. Each new page is probed before it is read.
    for (uint32_t n = 0; n < room; n++) {
        if (n >= 4 && (start + n) % EXPORT_PAGE_SIZE == 0 && !probe(start + n, 1)) return nullptr;
        if (name[n] == 0) {
            *length = n;
            return name;
        }
    }
    return nullptr;
}

uintptr_t export_address(const ExportCursor* cursor, ExportProbe probe) {
    uintptr_t address = cursor->current_address;
    uint32_t room = cursor->address_room;
    if (!address || room == 0) return 0;
    return probe(address, room < 4 ? room : 4) ? address : 0;
}
