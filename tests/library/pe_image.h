// A minimal PE32 or PE32+ DLL built from bytes, for damaged export directories.
//
// The file is laid out as the image is in memory (file alignment = section
// alignment), so the same bytes serve as an image for the pure walk and as a
// file for the loader. Behind the image lie PE_DECOY_SIZE further bytes that
// belong to no image: the in-memory walk may read them without a fault, so a
// missing bound shows as a wrong result instead of passing unseen.
#pragma once

#include <stdint.h>
#include <string.h>

#include <vector>

enum : uint32_t {
    PE_NT = 0x40,           // e_lfanew
    PE_SECTION = 0x1000,    // the one section, .edata, to the end of the image
    PE_IMAGE_SIZE = 0x2000, // SizeOfImage
    PE_DECOY_SIZE = 0x1000, // readable bytes behind the image
    PE_DIRECTORY = 0x1000,  // the export directory
    PE_FUNCTIONS = 0x1040,  // export address table
    PE_NAMES = 0x1060,      // name pointer table
    PE_ORDINALS = 0x1080,   // name ordinal table
    PE_NAME_TEXT = 0x1100,  // "A", "B", "C"
    PE_CODE = 0x1800,       // where the three exports point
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
        put32(PE_DIRECTORY + 0x18, name_count);
        put32(PE_DIRECTORY + 0x1C, functions);
        put32(PE_DIRECTORY + 0x20, names);
        put32(PE_DIRECTORY + 0x24, ordinals);
    }
};

// A DLL that exports A, B and C by name, at PE_CODE, PE_CODE + 4, PE_CODE + 8;
// a PE32 one for i386 or a PE32+ one for x86-64.
inline PeImage pe_image_abc(uint64_t image_base, PeKind kind = PE_KIND_32) {
    bool plus = kind == PE_KIND_PLUS;
    PeImage image;
    image.bytes.assign(PE_IMAGE_SIZE + PE_DECOY_SIZE, 0);
    image.put_text(0, "MZ");
    image.put32(0x3C, PE_NT);
    image.put_text(PE_NT, "PE");
    uint32_t file = PE_NT + 4;
    uint32_t optional_size = plus ? 0xF0 : 0xE0;
    image.put16(file + 0, plus ? 0x8664 : 0x14C);
    image.put16(file + 2, 1); // one section
    image.put16(file + 16, optional_size);
    image.put16(file + 18, plus ? 0x2022 : 0x2102); // executable, DLL; 32-bit or large addresses
    uint32_t optional = file + 20;
    image.put16(optional + 0, plus ? 0x20B : 0x10B);
    image.put32(optional + 8, PE_IMAGE_SIZE - PE_SECTION); // SizeOfInitializedData
    image.put32(optional + 20, PE_SECTION);                // BaseOfCode
    if (plus) {
        image.put64(optional + 24, image_base);
    } else {
        image.put32(optional + 24, PE_SECTION); // BaseOfData
        image.put32(optional + 28, (uint32_t)image_base);
    }
    image.put32(optional + 32, 0x1000); // SectionAlignment
    image.put32(optional + 36, 0x1000); // FileAlignment
    image.put16(optional + 40, 4);      // operating system version 4.0
    image.put16(optional + 48, 4);      // subsystem version 4.0
    image.put32(optional + 56, PE_IMAGE_SIZE);
    image.put32(optional + 60, PE_SECTION); // SizeOfHeaders
    image.put16(optional + 68, 2);          // GUI subsystem
    // Stack reserve and commit, heap reserve and commit: 8 bytes each in PE32+.
    uint32_t width = plus ? 8 : 4;
    const uint32_t sizes[] = {0x100000, 0x1000, 0x100000, 0x1000};
    for (uint32_t i = 0; i < 4; i++) image.put32(optional + 72 + width * i, sizes[i]);
    uint32_t directories = optional + 72 + width * 4 + 8; // after LoaderFlags and the count
    image.directory_count_at = directories - 4 - PE_NT;
    image.export_entry_at = directories - PE_NT;
    image.put32(directories - 4, 16); // NumberOfRvaAndSizes
    image.put32(directories, PE_DIRECTORY);
    image.put32(directories + 4, 0x28);
    uint32_t section = optional + optional_size;
    image.put_text(section, ".edata");
    image.put32(section + 8, PE_IMAGE_SIZE - PE_SECTION); // VirtualSize
    image.put32(section + 12, PE_SECTION);
    image.put32(section + 16, PE_IMAGE_SIZE - PE_SECTION); // SizeOfRawData
    image.put32(section + 20, PE_SECTION);
    image.put32(section + 36, 0x40000040); // initialised data, readable

    image.exports(3, PE_FUNCTIONS, PE_NAMES, PE_ORDINALS);
    image.put32(PE_DIRECTORY + 0x14, 3); // NumberOfFunctions
    image.put32(PE_DIRECTORY + 0x10, 1); // ordinal Base
    for (uint32_t i = 0; i < 3; i++) {
        image.put32(PE_FUNCTIONS + 4 * i, PE_CODE + 4 * i);
        image.put32(PE_NAMES + 4 * i, PE_NAME_TEXT + 2 * i);
        image.put16(PE_ORDINALS + 2 * i, i);
        image.bytes[PE_NAME_TEXT + 2 * i] = (uint8_t)('A' + i);
    }
    return image;
}
