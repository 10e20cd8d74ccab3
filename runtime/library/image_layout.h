// image_layout.h: a PE file's bytes laid out as the loader lays out its
// image, for a file that the system will neither load nor map (a machine
// kind it does not run), and the machine kind read from a file's first bytes.
//
// Pure logic, no platform header, so that it also builds natively for tests
// and fuzzing: the file is plain bytes with a size, the image a block the
// caller provides. Every offset and size taken from the file is checked
// against the file's size, the block's size and LAYOUT_MAX_IMAGE before it
// is used: a damaged file gives a shorter layout or none, never a read or
// write outside either buffer.
#pragma once

#include <stddef.h>
#include <stdint.h>

enum : uint32_t {
    // Largest image laid out, and the most bytes of a file read for one: far
    // above any DLL's SizeOfImage, and still a block a 32-bit process can
    // have. A header that claims more describes no image this lays out.
    LAYOUT_MAX_IMAGE = 256u << 20,
};

// The Machine field of the PE header (a PE_MACHINE_ value of pe_format.h)
// in the `size` first bytes of a file: "MZ", e_lfanew pointing inside them
// at "PE\0\0" and the field behind it. 0 when any of that is missing or
// lies beyond the bytes given.
uint32_t layout_machine(const uint8_t* file, size_t size);
// The size of the block the file's image needs: its SizeOfImage, when the
// file has a PE header whose section table lies inside the file; 0 when it
// has none, or SizeOfImage is 0 or above LAYOUT_MAX_IMAGE.
uint32_t layout_image_size(const uint8_t* file, size_t size);
// Lays the file out into `block`, `block_size` bytes that the caller has
// zeroed: its headers at 0, then each section's raw data at its virtual
// address, in the order of the section table (a later section overwrites
// an earlier one it overlaps). Raw data is cut where the file, the block or
// the section's virtual size ends; what is cut stays zero, as the loader
// leaves it. Gives the image's size in the block (layout_image_size, cut to
// `block_size`), or 0, with the block untouched, when the file is no image.
uint32_t layout_image(const uint8_t* file, size_t size, uint8_t* block, uint32_t block_size);
