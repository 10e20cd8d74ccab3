// export_reader.h: the walk over the export directory of a PE32 or PE32+
// image in memory, one exported name at a time, and then the exports that
// have no name, one ordinal at a time.
//
// Pure logic, no platform calls: the image is memory at a base with a size,
// and whether bytes can be read is asked of a probe that the caller passes
// in. The library module runs it over loaded modules with the system's probe;
// the fuzzer runs it over arbitrary bytes.
//
// Every value the walk takes from the image, the headers and the export
// directory's own fields included, comes through one read that checks the
// image size, asks the probe and reads together. So a damaged directory
// cannot send the walk outside the image, and a page the image's own code
// made unreadable stops the walk instead of faulting: a table or name entry
// outside the image or on such a page counts as unreadable, headers or a
// directory that cannot be read count as no export directory, a name counts
// only when its NUL lies inside the image, and the walk visits no more names
// than the name pointer table can hold inside the image, whatever
// NumberOfNames says; a name whose ordinal lies at or beyond
// NumberOfFunctions is a name without an address.
#pragma once

#include <stdint.h>

// True when `size` bytes (1 to 4) at `address` can be read.
typedef bool (*ExportProbe)(uintptr_t address, uint32_t size);

// The state of one walk. Table positions are RVAs of the image walked: a
// damaged RVA may point anywhere, and only an RVA checked against the image
// size is ever turned into an address.
struct ExportCursor {
    uintptr_t module;          // base of the image walked; 0 while no walk is under way
    uint32_t name_count;       // names the walk visits
    uint32_t name_entry;       // RVA of the name pointer table entry of the current position
    int32_t position;          // index of the current export; -1 before the first step
    uintptr_t current_name;    // the current export's name; 0 while there has been none
    uintptr_t current_address; // the current export's address; 0 while there has been none
    uint32_t function_count;   // entries of the export address table: NumberOfFunctions
    uint32_t function_table;   // RVA of the export address table, 4-byte entries
    uint32_t ordinal_table;    // RVA of the name ordinal table, 2-byte entries
    uint32_t image_size;       // bound of every read of the walk
    // current_name and current_address outlive their walk, so each keeps the
    // bytes of its own image that follow it; 0 when it lies outside the image.
    uint32_t name_room;
    uint32_t address_room;
};

// The bound for a walk over the image mapped at `base` across `mapped`
// bytes: its SizeOfImage, cut to `mapped`; 0 when the headers cannot be
// read or do not lie inside that size.
uint32_t export_image_size(uintptr_t base, uint32_t mapped, ExportProbe probe);
// NumberOfNames of the image's export directory; 0 when it has none, or the
// headers or the directory cannot be read inside the image.
uint32_t export_name_count(uintptr_t base, uint32_t image_size, ExportProbe probe);
// Starts a walk over the image, replacing any walk under way; current_name
// and current_address are left as they are.
void export_begin(ExportCursor* cursor, uintptr_t base, uint32_t image_size, ExportProbe probe);
// One step: -1 when the next export has become current; 0 when the walk has
// ended (it is then idle) or the step met an unreadable entry (it stays under
// way, and a further step tries the next position).
int32_t export_next(ExportCursor* cursor, ExportProbe probe);
// The current export's name and its length without the NUL, or null when
// there is none or it cannot be read whole up to its NUL inside its image.
const char* export_name(const ExportCursor* cursor, ExportProbe probe, uint32_t* length);
// The current export's address when it lies inside its image and can be
// read, else 0.
uintptr_t export_address(const ExportCursor* cursor, ExportProbe probe);

// The walk over the exports that have no name, in ordinal order: the slots
// of the export address table whose entry is not 0 and whose index no entry
// of the name ordinal table gives. A slot's ordinal is the directory's Base
// plus its index. Ordinals are 16-bit numbers, and the loader takes 0 for a
// null name, so the walk visits ordinals 1 to EXPORT_ORDINAL_MAX only, and no
// more slots than NumberOfFunctions says nor than the address table can hold
// inside the image. The names marked are those the walk over names visits
// (as many as the name pointer table holds inside the image), as far as the
// name ordinal table lies inside it; an entry that cannot be read marks no
// slot. A slot whose entry cannot be read is passed over as no export.
// Begin reads the name ordinal table once, each entry through the probe;
// each step reads address entries
// through the probe until one is an export, so a whole walk reads each slot
// once, and ends after at most EXPORT_ORDINAL_MAX slots.
enum : uint32_t {
    EXPORT_ORDINAL_MAX = 0xFFFF,
    EXPORT_SLOT_WORDS = (EXPORT_ORDINAL_MAX + 1) / 32, // the bits of every 16-bit slot index
};

struct OrdinalCursor {
    uintptr_t module;                  // base of the image walked; 0 while no walk is under way
    uint32_t image_size;               // bound of every read of the walk
    uint32_t function_table;           // RVA of the export address table
    uint32_t ordinal_base;             // the ordinal of slot 0: the directory's Base
    uint32_t slot_count;               // slots the walk may visit, from slot 0
    uint32_t next_slot;                // the slot the next step looks at first
    uint32_t current_ordinal;          // the current export's ordinal; 0 while there has been none
    uintptr_t current_address;         // the current export's address; 0 while there has been none
    uint32_t address_room;             // bytes of its image from current_address on
    uint32_t named[EXPORT_SLOT_WORDS]; // bit s of word s / 32: slot s has a name
};

// Starts a walk over the nameless exports of the image, replacing any walk
// under way; current_ordinal and current_address are left as they are.
void export_ordinals_begin(OrdinalCursor* cursor, uintptr_t base, uint32_t image_size,
                           ExportProbe probe);
// One step: -1 when the next nameless export has become current; 0 when the
// walk has ended (it is then idle).
int32_t export_ordinals_next(OrdinalCursor* cursor, ExportProbe probe);
// The current export's address when it lies inside its image and can be
// read, else 0.
uintptr_t export_ordinal_address(const OrdinalCursor* cursor, ExportProbe probe);
// True when the image exports something under the ordinal, named or not: its
// slot lies inside the bounds the walk keeps and holds an entry that can be
// read and is not 0.
bool export_has_ordinal(uintptr_t base, uint32_t image_size, ExportProbe probe, uint32_t ordinal);

// The import directory, read the same guarded way: the name of the module
// that entry `index` (0 for the first) imports from, as the importing image
// writes it, with its length without the NUL; null at the directory's end
// (an entry without a name or an address table, as the loader ends it), and
// where the directory, the entry or the whole name up to its NUL cannot be
// read inside the image.
const char* export_import_name(uintptr_t base, uint32_t image_size, ExportProbe probe,
                               uint32_t index, uint32_t* length);
