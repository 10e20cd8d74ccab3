// export_reader.cpp: the export-directory walk over an image in memory.
// No platform headers: this file also builds natively for the fuzzer. The
// offsets it reads come from pe_format.h.
#include "runtime/library/export_reader.h"

#include "runtime/library/pe_format.h"

// How far the walk reads the NT headers: up to the end of SizeOfImage, at
// the same place in both kinds of optional header.
enum : uint32_t {
    NT_IMAGE_SIZE = PE_NT_OPTIONAL + PE_OPTIONAL_IMAGE_SIZE,
    NT_HEADERS_READ = NT_IMAGE_SIZE + 4,
    EXPORT_PAGE_SIZE = 0x1000, // the unit in which memory is mapped or not
};

// The fields of the export directory the walk uses.
struct ExportFields {
    uint32_t ordinal_base;
    uint32_t function_count;
    uint32_t name_count;
    uint32_t functions;
    uint32_t names;
    uint32_t ordinals;
};

// Bytes of the image from `offset` on; 0 when the offset lies outside it.
static uint32_t export_room(uint32_t offset, uint32_t image_size) {
    return offset < image_size ? image_size - offset : 0;
}

// The one read of the walk: the little-endian value of `size` bytes (2 or 4)
// at `rva`, when they lie inside the image and the probe says they can be
// read. The RVA is 64 bits wide so that a table RVA plus a scaled index
// cannot wrap around into the image; the bound compares the room, never a
// sum. Bytes are read one at a time: fields of a damaged image need not be
// aligned.
static bool export_read(uintptr_t base, uint32_t image_size, ExportProbe probe, uint64_t rva,
                        uint32_t size, uint32_t* value) {
    if (rva > image_size || size > image_size - rva) return false;
    uintptr_t address = base + (uintptr_t)rva;
    if (!probe(address, size)) return false;
    const uint8_t* p = (const uint8_t*)address;
    uint32_t low = (uint32_t)p[0] | (uint32_t)p[1] << 8;
    *value = size == 2 ? low : low | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    return true;
}

uint32_t export_image_size(uintptr_t base, uint32_t mapped, ExportProbe probe) {
    uint32_t nt, size;
    if (!export_read(base, mapped, probe, PE_DOS_NT_OFFSET, 4, &nt)) return 0;
    if (!export_read(base, mapped, probe, (uint64_t)nt + NT_IMAGE_SIZE, 4, &size)) return 0;
    if (size > mapped) size = mapped; // a SizeOfImage rewritten after the load
    // Headers that reach beyond the image they describe describe none.
    return (uint64_t)nt + NT_HEADERS_READ <= size ? size : 0;
}

// The RVA of data directory `index` (PE_DIRECTORY_EXPORT or _IMPORT) when the
// optional header has that entry and it is not 0.
static bool export_directory(uintptr_t base, uint32_t image_size, ExportProbe probe, uint32_t index,
                             uint32_t* rva) {
    uint32_t nt, magic, count;
    if (!export_read(base, image_size, probe, PE_DOS_NT_OFFSET, 4, &nt)) return false;
    uint64_t optional = (uint64_t)nt + PE_NT_OPTIONAL;
    if (!export_read(base, image_size, probe, optional + PE_OPTIONAL_MAGIC, 2, &magic))
        return false;
    uint32_t count_at, entry_at;
    if (magic == PE_MAGIC_32) {
        count_at = PE_OPTIONAL_DIRECTORY_COUNT_32;
        entry_at = PE_OPTIONAL_DIRECTORIES_32;
    } else if (magic == PE_MAGIC_PLUS) {
        count_at = PE_OPTIONAL_DIRECTORY_COUNT_PLUS;
        entry_at = PE_OPTIONAL_DIRECTORIES_PLUS;
    } else {
        return false; // no layout known, so no place known for the directory
    }
    // An optional header with fewer data directories has no such entry; the
    // bytes at its place then belong to the section headers.
    if (!export_read(base, image_size, probe, optional + count_at, 4, &count) || count <= index)
        return false;
    uint64_t entry = optional + entry_at + (uint64_t)index * PE_DIRECTORY_ENTRY_SIZE;
    return export_read(base, image_size, probe, entry, 4, rva) && *rva != 0;
}

// The export directory's fields when the image has a directory lying whole
// inside the image whose fields can be read, else false (an image without
// exports looks the same).
static bool export_fields(uintptr_t base, uint32_t image_size, ExportProbe probe,
                          ExportFields* fields) {
    uint32_t rva;
    if (!export_directory(base, image_size, probe, PE_DIRECTORY_EXPORT, &rva)) return false;
    if (export_room(rva, image_size) < PE_EXPORT_DIRECTORY_SIZE) return false;
    return export_read(base, image_size, probe, rva + PE_EXPORT_ORDINAL_BASE, 4,
                       &fields->ordinal_base) &&
           export_read(base, image_size, probe, rva + PE_EXPORT_FUNCTION_COUNT, 4,
                       &fields->function_count) &&
           export_read(base, image_size, probe, rva + PE_EXPORT_NAME_COUNT, 4,
                       &fields->name_count) &&
           export_read(base, image_size, probe, rva + PE_EXPORT_FUNCTIONS, 4, &fields->functions) &&
           export_read(base, image_size, probe, rva + PE_EXPORT_NAMES, 4, &fields->names) &&
           export_read(base, image_size, probe, rva + PE_EXPORT_ORDINALS, 4, &fields->ordinals);
}

uint32_t export_name_count(uintptr_t base, uint32_t image_size, ExportProbe probe) {
    ExportFields fields;
    return export_fields(base, image_size, probe, &fields) ? fields.name_count : 0;
}

void export_begin(ExportCursor* cursor, uintptr_t base, uint32_t image_size, ExportProbe probe) {
    cursor->module = base;
    cursor->position = -1;
    cursor->image_size = image_size;
    cursor->name_count = 0;
    cursor->name_entry = 0;
    cursor->function_count = 0;
    cursor->function_table = 0;
    cursor->ordinal_table = 0;
    ExportFields fields;
    if (!export_fields(base, image_size, probe, &fields)) return; // the first step ends the walk
    // NumberOfNames is only a claim: the walk stops where the name pointer
    // table leaves the image. This also keeps position far below its limit,
    // and name_entry from wrapping once the walk has stepped onto the table.
    uint32_t room = export_room(fields.names, image_size) / 4;
    cursor->name_count = fields.name_count < room ? fields.name_count : room;
    cursor->name_entry = fields.names - 4; // one entry before the table
    cursor->function_count = fields.function_count;
    cursor->function_table = fields.functions;
    cursor->ordinal_table = fields.ordinals;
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
    // A walk outlives the unloading of its library, and another image may
    // then stand at the same base, shorter than this one: each entry is
    // probed, not only bounded.
    uint32_t image_size = cursor->image_size;
    uint32_t name, ordinal, address;
    if (!export_read(base, image_size, probe, cursor->name_entry, 4, &name)) return 0;
    cursor->current_name = base + name;
    cursor->name_room = export_room(name, image_size);
    // The ordinal indexes the address table directly: the name and ordinal
    // tables run in parallel, and the ordinal base plays no part. An ordinal
    // or address entry that cannot be read leaves the address as it was.
    uint64_t ordinal_entry = cursor->ordinal_table + 2 * (uint64_t)position;
    if (!export_read(base, image_size, probe, ordinal_entry, 2, &ordinal)) return 0;
    // The table ends where NumberOfFunctions says, and the bytes behind it
    // belong to something else: an ordinal at or beyond its end names no
    // address. The name is a name all the same, so the walk goes on.
    if (ordinal >= cursor->function_count) {
        cursor->current_address = 0;
        cursor->address_room = 0;
        return -1;
    }
    uint64_t function_entry = cursor->function_table + 4 * (uint64_t)ordinal;
    if (!export_read(base, image_size, probe, function_entry, 4, &address)) return 0;
    cursor->current_address = base + address;
    cursor->address_room = export_room(address, image_size);
    return -1;
}

// Slots of the address table that the walk over ordinals may visit: those
// NumberOfFunctions counts, as far as the table lies inside the image, whose
// ordinal is at most EXPORT_ORDINAL_MAX. The sums stay in 64 bits: a Base
// near 2^32 gives none.
static uint32_t export_slot_count(const ExportFields& fields, uint32_t image_size) {
    uint32_t count = fields.function_count;
    uint32_t room = export_room(fields.functions, image_size) / 4;
    if (count > room) count = room;
    uint64_t last = (uint64_t)EXPORT_ORDINAL_MAX + 1;
    if (fields.ordinal_base >= last) return 0;
    if (count > last - fields.ordinal_base) count = (uint32_t)(last - fields.ordinal_base);
    return count;
}

void export_ordinals_begin(OrdinalCursor* cursor, uintptr_t base, uint32_t image_size,
                           ExportProbe probe) {
    cursor->module = base;
    cursor->image_size = image_size;
    cursor->function_table = 0;
    cursor->ordinal_base = 0;
    cursor->slot_count = 0;
    cursor->next_slot = 0;
    for (uint32_t i = 0; i < EXPORT_SLOT_WORDS; i++) cursor->named[i] = 0;
    ExportFields fields;
    if (!export_fields(base, image_size, probe, &fields)) return; // the first step ends the walk
    cursor->function_table = fields.functions;
    cursor->ordinal_base = fields.ordinal_base;
    cursor->slot_count = export_slot_count(fields, image_size);
    // Ordinal 0 is no ordinal: with a Base of 0 the walk begins at slot 1.
    cursor->next_slot = fields.ordinal_base == 0 ? 1 : 0;
    // The names the walk over names visits, as far as their ordinals can be
    // read inside the image.
    uint32_t names = export_room(fields.names, image_size) / 4;
    uint32_t count = fields.name_count < names ? fields.name_count : names;
    // Each entry is read as any other, through the probe: an entry that
    // cannot be read marks no slot.
    for (uint32_t i = 0; i < count; i++) {
        uint32_t slot;
        if (export_read(base, image_size, probe, fields.ordinals + 2 * (uint64_t)i, 2, &slot))
            cursor->named[slot / 32] |= 1u << (slot % 32);
    }
}

int32_t export_ordinals_next(OrdinalCursor* cursor, ExportProbe probe) {
    uintptr_t base = cursor->module;
    if (!base) return 0;
    uint32_t image_size = cursor->image_size;
    while (cursor->next_slot < cursor->slot_count) {
        uint32_t slot = cursor->next_slot++;
        if (cursor->named[slot / 32] >> (slot % 32) & 1) continue;
        uint32_t address;
        uint64_t entry = cursor->function_table + 4 * (uint64_t)slot;
        if (!export_read(base, image_size, probe, entry, 4, &address) || address == 0) continue;
        cursor->current_ordinal = cursor->ordinal_base + slot;
        cursor->current_address = base + address;
        cursor->address_room = export_room(address, image_size);
        return -1;
    }
    cursor->module = 0; // current_ordinal and current_address stay
    return 0;
}

// The address with `room` bytes of its image behind it, when it can be read.
static uintptr_t export_readable_address(uintptr_t address, uint32_t room, ExportProbe probe) {
    if (!address || room == 0) return 0;
    return probe(address, room < 4 ? room : 4) ? address : 0;
}

uintptr_t export_ordinal_address(const OrdinalCursor* cursor, ExportProbe probe) {
    return export_readable_address(cursor->current_address, cursor->address_room, probe);
}

bool export_has_ordinal(uintptr_t base, uint32_t image_size, ExportProbe probe, uint32_t ordinal) {
    ExportFields fields;
    if (ordinal == 0 || ordinal > EXPORT_ORDINAL_MAX) return false;
    if (!export_fields(base, image_size, probe, &fields)) return false;
    if (ordinal < fields.ordinal_base) return false;
    uint32_t slot = ordinal - fields.ordinal_base, address;
    if (slot >= export_slot_count(fields, image_size)) return false;
    uint64_t entry = fields.functions + 4 * (uint64_t)slot;
    return export_read(base, image_size, probe, entry, 4, &address) && address != 0;
}

// The NUL-terminated text at `start` with `room` bytes of its image behind
// it, and its length; null when its NUL does not lie inside the image.
static const char* export_text(uintptr_t start, uint32_t room, ExportProbe probe,
                               uint32_t* length) {
    *length = 0;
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

const char* export_name(const ExportCursor* cursor, ExportProbe probe, uint32_t* length) {
    return export_text(cursor->current_name, cursor->name_room, probe, length);
}

const char* export_import_name(uintptr_t base, uint32_t image_size, ExportProbe probe,
                               uint32_t index, uint32_t* length) {
    *length = 0;
    uint32_t directory, name, thunk;
    if (!export_directory(base, image_size, probe, PE_DIRECTORY_IMPORT, &directory)) return nullptr;
    uint64_t entry = directory + (uint64_t)index * PE_IMPORT_DESCRIPTOR_SIZE;
    // The loader ends the directory at the first entry without a name or an
    // address table, whatever its size field says.
    if (!export_read(base, image_size, probe, entry + PE_IMPORT_NAME, 4, &name) || name == 0)
        return nullptr;
    if (!export_read(base, image_size, probe, entry + PE_IMPORT_FIRST_THUNK, 4, &thunk) ||
        thunk == 0)
        return nullptr;
    return export_text(base + name, export_room(name, image_size), probe, length);
}

uintptr_t export_address(const ExportCursor* cursor, ExportProbe probe) {
    return export_readable_address(cursor->current_address, cursor->address_room, probe);
}
