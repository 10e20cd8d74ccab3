// A minimal PE32 or PE32+ DLL built from bytes, for damaged export directories.
//
// The file is laid out as the image is in memory (file alignment = section
// alignment), so the same bytes serve as an image for the pure walk and as a
// file for the loader. Behind the image lie PE_DECOY_SIZE further bytes that
// belong to no image: the in-memory walk may read them without a fault, so a
// missing bound shows as a wrong result instead of passing unseen.
#pragma once

#include "runtime/library/pe_format.h"

#include <stdint.h>
#include <string.h>

#include <vector>

enum : uint32_t {
    PE_NT = PE_DOS_HEADER_SIZE, // e_lfanew
    PE_SECTION = 0x1000,        // the one section, .edata, to the end of the image
    PE_IMAGE_SIZE = 0x2000,     // SizeOfImage
    PE_DECOY_SIZE = 0x1000,     // readable bytes behind the image
    PE_DIRECTORY = 0x1000,      // the export directory
    PE_FUNCTIONS = 0x1040,      // export address table
    PE_NAMES = 0x1060,          // name pointer table
    PE_ORDINALS = 0x1080,       // name ordinal table
    PE_NAME_TEXT = 0x1100,      // "A", "B", "C"
    PE_CODE = 0x1800,           // where the three exports point
};

// The two kinds of image; they differ in the optional header only.
enum PeKind { PE_KIND_32, PE_KIND_PLUS };

// Bytes with little-endian writers, for an image or a file.
struct PeBytes {
    std::vector<uint8_t> bytes;

    void put16(uint32_t at, uint32_t value) {
        bytes[at] = (uint8_t)value;
        bytes[at + 1] = (uint8_t)(value >> 8);
    }
    void put32(uint32_t at, uint32_t value) {
        put16(at, value);
        put16(at + 2, value >> 16);
    }
    void put64(uint32_t at, uint64_t value) {
        put32(at, (uint32_t)value);
        put32(at + 4, (uint32_t)(value >> 32));
    }
    // Text without its NUL.
    void put_text(uint32_t at, const char* text) { memcpy(&bytes[at], text, strlen(text)); }
};

// The image, then the decoy, in `bytes`.
struct PeImage : PeBytes {
    // Where the kind keeps NumberOfRvaAndSizes and the export directory's
    // RVA, from the start of the NT headers.
    uint32_t directory_count_at;
    uint32_t export_entry_at;

    // The export directory's fields.
    void exports(uint32_t name_count, uint32_t functions, uint32_t names, uint32_t ordinals) {
        put32(PE_DIRECTORY + PE_EXPORT_NAME_COUNT, name_count);
        put32(PE_DIRECTORY + PE_EXPORT_FUNCTIONS, functions);
        put32(PE_DIRECTORY + PE_EXPORT_NAMES, names);
        put32(PE_DIRECTORY + PE_EXPORT_ORDINALS, ordinals);
    }
};

// A DLL that exports A, B and C by name, at PE_CODE, PE_CODE + 4, PE_CODE + 8;
// a PE32 one for i386 or a PE32+ one for x86-64.
inline PeImage pe_image_abc(uint64_t image_base, PeKind kind = PE_KIND_32) {
    bool plus = kind == PE_KIND_PLUS;
    PeImage image;
    image.bytes.assign(PE_IMAGE_SIZE + PE_DECOY_SIZE, 0);
    image.put16(0, PE_DOS_SIGNATURE);
    image.put32(PE_DOS_NT_OFFSET, PE_NT);
    image.put32(PE_NT, PE_NT_SIGNATURE);
    uint32_t optional_size = plus ? PE_OPTIONAL_SIZE_PLUS : PE_OPTIONAL_SIZE_32;
    image.put16(PE_NT + PE_NT_MACHINE, plus ? PE_MACHINE_AMD64 : PE_MACHINE_I386);
    image.put16(PE_NT + PE_NT_SECTION_COUNT, 1);
    image.put16(PE_NT + PE_NT_OPTIONAL_SIZE, optional_size);
    image.put16(PE_NT + PE_NT_CHARACTERISTICS,
                PE_FILE_EXECUTABLE | PE_FILE_DLL |
                    (plus ? PE_FILE_LARGE_ADDRESSES : PE_FILE_32BIT_MACHINE));
    uint32_t optional = PE_NT + PE_NT_OPTIONAL;
    image.put16(optional + PE_OPTIONAL_MAGIC, plus ? PE_MAGIC_PLUS : PE_MAGIC_32);
    image.put32(optional + PE_OPTIONAL_INITIALIZED_DATA_SIZE, PE_IMAGE_SIZE - PE_SECTION);
    image.put32(optional + PE_OPTIONAL_CODE_BASE, PE_SECTION);
    if (plus) {
        image.put64(optional + PE_OPTIONAL_IMAGE_BASE_PLUS, image_base);
    } else {
        image.put32(optional + PE_OPTIONAL_DATA_BASE_32, PE_SECTION);
        image.put32(optional + PE_OPTIONAL_IMAGE_BASE_32, (uint32_t)image_base);
    }
    image.put32(optional + PE_OPTIONAL_SECTION_ALIGNMENT, 0x1000);
    image.put32(optional + PE_OPTIONAL_FILE_ALIGNMENT, 0x1000);
    image.put16(optional + PE_OPTIONAL_OS_VERSION, 4);        // 4.0
    image.put16(optional + PE_OPTIONAL_SUBSYSTEM_VERSION, 4); // 4.0
    image.put32(optional + PE_OPTIONAL_IMAGE_SIZE, PE_IMAGE_SIZE);
    image.put32(optional + PE_OPTIONAL_HEADERS_SIZE, PE_SECTION);
    image.put16(optional + PE_OPTIONAL_SUBSYSTEM, PE_SUBSYSTEM_GUI);
    // Stack reserve and commit, heap reserve and commit: 8 bytes each in PE32+.
    uint32_t width = plus ? 8 : 4;
    const uint32_t sizes[] = {0x100000, 0x1000, 0x100000, 0x1000};
    for (uint32_t i = 0; i < 4; i++)
        image.put32(optional + PE_OPTIONAL_STACK_RESERVE + width * i, sizes[i]);
    image.directory_count_at =
        PE_NT_OPTIONAL + (plus ? PE_OPTIONAL_DIRECTORY_COUNT_PLUS : PE_OPTIONAL_DIRECTORY_COUNT_32);
    image.export_entry_at = PE_NT_OPTIONAL +
                            (plus ? PE_OPTIONAL_DIRECTORIES_PLUS : PE_OPTIONAL_DIRECTORIES_32) +
                            PE_DIRECTORY_EXPORT * PE_DIRECTORY_ENTRY_SIZE;
    image.put32(PE_NT + image.directory_count_at, PE_DIRECTORY_COUNT_FULL);
    image.put32(PE_NT + image.export_entry_at, PE_DIRECTORY);
    image.put32(PE_NT + image.export_entry_at + 4, PE_EXPORT_DIRECTORY_SIZE);
    uint32_t section = optional + optional_size;
    image.put_text(section + PE_SECTION_NAME, ".edata");
    image.put32(section + PE_SECTION_VIRTUAL_SIZE, PE_IMAGE_SIZE - PE_SECTION);
    image.put32(section + PE_SECTION_VIRTUAL_ADDRESS, PE_SECTION);
    image.put32(section + PE_SECTION_RAW_SIZE, PE_IMAGE_SIZE - PE_SECTION);
    image.put32(section + PE_SECTION_RAW_POINTER, PE_SECTION);
    image.put32(section + PE_SECTION_CHARACTERISTICS,
                PE_SECTION_INITIALIZED_DATA | PE_SECTION_READABLE);

    image.exports(3, PE_FUNCTIONS, PE_NAMES, PE_ORDINALS);
    image.put32(PE_DIRECTORY + PE_EXPORT_FUNCTION_COUNT, 3);
    image.put32(PE_DIRECTORY + PE_EXPORT_ORDINAL_BASE, 1);
    for (uint32_t i = 0; i < 3; i++) {
        image.put32(PE_FUNCTIONS + 4 * i, PE_CODE + 4 * i);
        image.put32(PE_NAMES + 4 * i, PE_NAME_TEXT + 2 * i);
        image.put16(PE_ORDINALS + 2 * i, i);
        image.bytes[PE_NAME_TEXT + 2 * i] = (uint8_t)('A' + i);
    }
    return image;
}
