// pe_format.h: the facts of the PE format that the tool reads and its tests
// write: where the fields of the headers and directories lie, the
// signatures, the optional header's magic, the machine kinds (the names
// the tool gives them are user texts, in app/texts.h), the indices of the
// data directories. The one place these numbers are written: the export
// reader, the image layout, the hand-over to the twin, the reason row and
// the tests' PE builder all take them from here.
//
// Pure: no platform header and no function, constants only, so that the
// pure cores, their native tables and the fuzz targets include it as the
// tool does. It includes nothing of the project, and any layer may include
// it.
//
// Offsets are in bytes, little-endian fields, each from the start of the
// structure its prefix names: PE_DOS_ from the file's first byte, PE_NT_
// from the NT headers (e_lfanew), PE_OPTIONAL_ from the optional header
// (PE_NT_OPTIONAL), PE_SECTION_ from one section header, PE_EXPORT_ from the
// export directory, PE_IMPORT_ from one import descriptor. PE32 and PE32+
// differ in the optional header only: PE32+ has no BaseOfData, an 8-byte
// ImageBase and 8-byte stack and heap sizes, which move its data
// directories 16 bytes further on; names ending in _32 and _PLUS tell the
// two apart.
#pragma once

#include <stdint.h>

enum : uint32_t {
    // The DOS header.
    PE_DOS_SIGNATURE = 0x5A4D, // "MZ", the file's first two bytes
    PE_DOS_SIGNATURE_SIZE = 2,
    PE_DOS_NT_OFFSET = 0x3C,   // e_lfanew: where the NT headers begin
    PE_DOS_HEADER_SIZE = 0x40, // where the NT headers follow a bare DOS header

    // The NT headers: the signature, then the file header.
    PE_NT_SIGNATURE = 0x00004550, // "PE\0\0"
    PE_NT_SIGNATURE_SIZE = 4,
    PE_NT_MACHINE = 0x04,         // Machine, 2 bytes
    PE_NT_SECTION_COUNT = 0x06,   // NumberOfSections, 2 bytes
    PE_NT_OPTIONAL_SIZE = 0x14,   // SizeOfOptionalHeader, 2 bytes
    PE_NT_CHARACTERISTICS = 0x16, // 2 bytes, PE_FILE_ flags
    PE_NT_OPTIONAL = 0x18,        // where the optional header begins

    // The file header's characteristics.
    PE_FILE_EXECUTABLE = 0x0002,
    PE_FILE_LARGE_ADDRESSES = 0x0020, // addresses above 2 GiB are handled
    PE_FILE_32BIT_MACHINE = 0x0100,
    PE_FILE_DLL = 0x2000,

    // The optional header. Magic tells the two kinds apart.
    PE_OPTIONAL_MAGIC = 0,
    PE_MAGIC_32 = 0x10B,
    PE_MAGIC_PLUS = 0x20B,
    PE_OPTIONAL_INITIALIZED_DATA_SIZE = 8, // SizeOfInitializedData
    PE_OPTIONAL_CODE_BASE = 20,            // BaseOfCode
    PE_OPTIONAL_DATA_BASE_32 = 24,         // BaseOfData, PE32 only
    PE_OPTIONAL_IMAGE_BASE_32 = 28,        // ImageBase, 4 bytes
    PE_OPTIONAL_IMAGE_BASE_PLUS = 24,      // ImageBase, 8 bytes
    PE_OPTIONAL_SECTION_ALIGNMENT = 32,
    PE_OPTIONAL_FILE_ALIGNMENT = 36,
    PE_OPTIONAL_OS_VERSION = 40,        // MajorOperatingSystemVersion, then the minor
    PE_OPTIONAL_SUBSYSTEM_VERSION = 48, // MajorSubsystemVersion, then the minor
    // SizeOfImage and SizeOfHeaders stand at the same place in both kinds.
    PE_OPTIONAL_IMAGE_SIZE = 56,
    PE_OPTIONAL_HEADERS_SIZE = 60,
    PE_OPTIONAL_SUBSYSTEM = 68, // 2 bytes, PE_SUBSYSTEM_ values
    // Stack reserve and commit, heap reserve and commit, one after the
    // other: 4 bytes each in PE32, 8 in PE32+.
    PE_OPTIONAL_STACK_RESERVE = 72,
    PE_OPTIONAL_DIRECTORY_COUNT_32 = 92, // NumberOfRvaAndSizes
    PE_OPTIONAL_DIRECTORIES_32 = 96,     // DataDirectory[0]
    PE_OPTIONAL_DIRECTORY_COUNT_PLUS = 108,
    PE_OPTIONAL_DIRECTORIES_PLUS = 112,
    // The optional header's size with all PE_DIRECTORY_COUNT_FULL directories.
    PE_OPTIONAL_SIZE_32 = 0xE0,
    PE_OPTIONAL_SIZE_PLUS = 0xF0,
    PE_SUBSYSTEM_GUI = 2,

    // The data directories: entries of an RVA and a size, by index.
    PE_DIRECTORY_ENTRY_SIZE = 8,
    PE_DIRECTORY_EXPORT = 0,
    PE_DIRECTORY_IMPORT = 1,
    PE_DIRECTORY_COUNT_FULL = 16, // the entries a linker writes

    // One section header, in the table behind the optional header.
    PE_SECTION_HEADER_SIZE = 40,
    PE_SECTION_NAME = 0,             // 8 bytes, NUL-padded
    PE_SECTION_VIRTUAL_SIZE = 8,     // VirtualSize
    PE_SECTION_VIRTUAL_ADDRESS = 12, // VirtualAddress
    PE_SECTION_RAW_SIZE = 16,        // SizeOfRawData
    PE_SECTION_RAW_POINTER = 20,     // PointerToRawData
    PE_SECTION_CHARACTERISTICS = 36, // PE_SECTION_ flags
    PE_SECTION_INITIALIZED_DATA = 0x40,
    PE_SECTION_READABLE = 0x40000000,

    // The export directory.
    PE_EXPORT_ORDINAL_BASE = 0x10,   // Base
    PE_EXPORT_FUNCTION_COUNT = 0x14, // NumberOfFunctions
    PE_EXPORT_NAME_COUNT = 0x18,     // NumberOfNames
    PE_EXPORT_FUNCTIONS = 0x1C,      // AddressOfFunctions: 4-byte RVAs
    PE_EXPORT_NAMES = 0x20,          // AddressOfNames: 4-byte RVAs
    PE_EXPORT_ORDINALS = 0x24,       // AddressOfNameOrdinals: 2-byte indices
    PE_EXPORT_DIRECTORY_SIZE = 0x28,

    // One descriptor of the import directory.
    PE_IMPORT_DESCRIPTOR_SIZE = 20,
    PE_IMPORT_NAME = 12,        // Name: the RVA of the module's name
    PE_IMPORT_FIRST_THUNK = 16, // FirstThunk: the RVA of the address table

    // The machine kinds the tool tells apart by name (the Machine field).
    PE_MACHINE_I386 = 0x014C,
    PE_MACHINE_AMD64 = 0x8664,
    PE_MACHINE_ARM64 = 0xAA64,
    PE_MACHINE_ARM = 0x01C4, // Thumb-2, as Windows on ARM builds it
    PE_MACHINE_IA64 = 0x0200,
};
