// image_layout.cpp: a PE file laid out as an image. No platform headers:
// this file also builds natively for its table and the fuzzer. The offsets
// it reads come from pe_format.h.
#include "runtime/library/image_layout.h"

#include "runtime/library/pe_format.h"

#include <string.h>

// How far the layout reads the NT headers: up to the end of SizeOfHeaders.
// SizeOfImage and SizeOfHeaders stand at the same place in the optional
// headers of PE32 and PE32+, so the layout needs no kind of its own: the
// export walk tells the kinds apart afterwards.
enum : uint32_t {
    NT_IMAGE_SIZE = PE_NT_OPTIONAL + PE_OPTIONAL_IMAGE_SIZE,
    NT_HEADERS_SIZE = PE_NT_OPTIONAL + PE_OPTIONAL_HEADERS_SIZE,
    NT_READ = NT_HEADERS_SIZE + 4,
};

// The little-endian value of `width` bytes (2 or 4) at `at`, read when they
// lie inside the `size` bytes; the bound compares the room, never a sum.
static bool layout_read(const uint8_t* file, size_t size, uint64_t at, uint32_t width,
                        uint32_t* value) {
    if (at > size || width > size - at) return false;
    const uint8_t* p = file + at;
    uint32_t low = (uint32_t)p[0] | (uint32_t)p[1] << 8;
    *value = width == 2 ? low : low | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
    return true;
}

// Where the NT headers begin, when "MZ" and "PE\0\0" are where they belong
// and the headers up to `need` bytes lie inside the file.
static bool layout_headers(const uint8_t* file, size_t size, uint32_t need, uint32_t* nt) {
    if (size < PE_DOS_SIGNATURE_SIZE || (file[0] | file[1] << 8) != PE_DOS_SIGNATURE) return false;
    uint32_t signature;
    if (!layout_read(file, size, PE_DOS_NT_OFFSET, 4, nt)) return false;
    if (!layout_read(file, size, *nt, PE_NT_SIGNATURE_SIZE, &signature) ||
        signature != PE_NT_SIGNATURE)
        return false;
    return (uint64_t)*nt <= size && need <= size - *nt;
}

uint32_t layout_machine(const uint8_t* file, size_t size) {
    uint32_t nt, machine = 0;
    if (!layout_headers(file, size, PE_NT_MACHINE + 2, &nt)) return 0;
    layout_read(file, size, (uint64_t)nt + PE_NT_MACHINE, 2, &machine);
    return machine;
}

// The image's size and the extent of its section table in the file, when
// the headers describe an image that can be laid out.
struct LayoutHeaders {
    uint32_t image_size;
    uint32_t headers_size; // SizeOfHeaders
    uint64_t sections;     // offset of the section table
    uint32_t section_count;
};

static bool layout_parse(const uint8_t* file, size_t size, LayoutHeaders* headers) {
    uint32_t nt, count = 0, optional_size = 0;
    if (!layout_headers(file, size, NT_READ, &nt)) return false;
    headers->image_size = headers->headers_size = 0;
    layout_read(file, size, (uint64_t)nt + PE_NT_SECTION_COUNT, 2, &count);
    layout_read(file, size, (uint64_t)nt + PE_NT_OPTIONAL_SIZE, 2, &optional_size);
    layout_read(file, size, (uint64_t)nt + NT_IMAGE_SIZE, 4, &headers->image_size);
    layout_read(file, size, (uint64_t)nt + NT_HEADERS_SIZE, 4, &headers->headers_size);
    if (headers->image_size == 0 || headers->image_size > LAYOUT_MAX_IMAGE) return false;
    // The section table must lie whole inside the file: a count that runs
    // past its end is a damaged header, not a shorter table.
    headers->sections = (uint64_t)nt + PE_NT_OPTIONAL + optional_size;
    headers->section_count = count;
    uint64_t table_size = (uint64_t)count * PE_SECTION_HEADER_SIZE;
    return headers->sections <= size && table_size <= size - headers->sections;
}

uint32_t layout_image_size(const uint8_t* file, size_t size) {
    LayoutHeaders headers;
    return layout_parse(file, size, &headers) ? headers.image_size : 0;
}

// Copies up to `length` bytes of the file from `from` into the block at
// `to`, cut where the file or the block ends; gives the bytes copied.
static uint32_t layout_copy(const uint8_t* file, size_t size, uint64_t from, uint64_t length,
                            uint8_t* block, uint32_t block_size, uint64_t to) {
    if (from >= size || to >= block_size) return 0;
    uint64_t room = block_size - to;
    uint64_t left = size - from;
    if (length > room) length = room;
    if (length > left) length = left;
    memcpy(block + to, file + from, (size_t)length);
    return (uint32_t)length;
}

uint32_t layout_image(const uint8_t* file, size_t size, uint8_t* block, uint32_t block_size) {
    LayoutHeaders headers;
    if (!layout_parse(file, size, &headers)) return 0;
    uint32_t image_size = headers.image_size < block_size ? headers.image_size : block_size;
    // The headers as the loader maps them, the section table included even
    // where SizeOfHeaders claims less: the walk reads the directories there.
    uint64_t table_end =
        headers.sections + (uint64_t)headers.section_count * PE_SECTION_HEADER_SIZE;
    uint64_t head = headers.headers_size > table_end ? headers.headers_size : table_end;
    layout_copy(file, size, 0, head, block, image_size, 0);
    // Sections that overlap each other copy the same bytes again and again:
    // all sections together copy no more than the largest image, which no
    // sound image, whose sections lie side by side, reaches.
    uint64_t budget = LAYOUT_MAX_IMAGE;
    for (uint32_t i = 0; i < headers.section_count && budget; i++) {
        uint64_t entry = headers.sections + (uint64_t)i * PE_SECTION_HEADER_SIZE;
        uint32_t virtual_size = 0, address = 0, raw_size = 0, raw_pointer = 0;
        layout_read(file, size, entry + PE_SECTION_VIRTUAL_SIZE, 4, &virtual_size);
        layout_read(file, size, entry + PE_SECTION_VIRTUAL_ADDRESS, 4, &address);
        layout_read(file, size, entry + PE_SECTION_RAW_SIZE, 4, &raw_size);
        layout_read(file, size, entry + PE_SECTION_RAW_POINTER, 4, &raw_pointer);
        // A virtual size of 0 is the raw size (as older linkers wrote it); a
        // smaller one ends the section's bytes in memory, the rest zeros.
        uint64_t length = raw_size;
        if (virtual_size && virtual_size < length) length = virtual_size;
        if (length > budget) length = budget;
        budget -= layout_copy(file, size, raw_pointer, length, block, image_size, address);
    }
    return image_size;
}
