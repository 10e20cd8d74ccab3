// libFuzzer target over the layout of a file as an image: the input is the
// file. It is laid out into a block of its own size (cut to 1 MiB: the
// layout cuts to the block it is given as to any), allocated to the byte so
// that AddressSanitizer sees any write past it, then the block is walked as
// the tool walks it: its export names, its exports without a name and the
// modules it imports, every result inside the block.
#include "runtime/library/export_reader.h"
#include "runtime/library/image_layout.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

enum : uint32_t { BLOCK_MAX = 0x100000, IMPORTS_MAX = 4096 };

static uintptr_t block_start, block_end;

static void check(bool condition) {
    if (!condition) __builtin_trap();
}

static bool probe_block(uintptr_t address, uint32_t size) {
    check(size >= 1 && size <= 4);
    return address >= block_start && address <= block_end && size <= block_end - address;
}

// A name the walk gives lies inside the block with its NUL.
static void check_name(const char* name, uint32_t length) {
    if (!name) {
        check(length == 0);
        return;
    }
    uintptr_t at = (uintptr_t)name;
    check(at >= block_start && at < block_end && length < block_end - at);
    check(name[length] == 0 && strlen(name) == length);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint32_t machine = layout_machine(data, size);
    check(machine <= 0xFFFF);
    uint32_t need = layout_image_size(data, size);
    check(need <= LAYOUT_MAX_IMAGE);
    if (need == 0) {
        uint8_t untouched[64] = {};
        check(layout_image(data, size, untouched, sizeof untouched) == 0);
        for (uint8_t byte : untouched) check(byte == 0);
        return 0;
    }
    uint32_t block_size = need < BLOCK_MAX ? need : BLOCK_MAX;
    uint8_t* block = (uint8_t*)calloc(block_size, 1);
    check(block != nullptr);
    uint32_t image_size = layout_image(data, size, block, block_size);
    check(image_size == block_size);
    block_start = (uintptr_t)block;
    block_end = block_start + block_size;

    uintptr_t base = (uintptr_t)block;
    uint32_t bound = export_image_size(base, image_size, probe_block);
    check(bound <= image_size);
    ExportCursor cursor = {};
    export_begin(&cursor, base, image_size, probe_block);
    for (uint64_t step = 0; step <= (uint64_t)cursor.name_count; step++) {
        int32_t result = export_next(&cursor, probe_block);
        check(result == 0 || result == -1);
        uint32_t length = 7;
        check_name(export_name(&cursor, probe_block, &length), length);
    }
    check(cursor.module == 0);
    // The exports without a name: ascending ordinals, one slot a step at most.
    static OrdinalCursor ordinals; // 8 KiB: kept off the stack
    export_ordinals_begin(&ordinals, base, image_size, probe_block);
    uint32_t previous = 0, steps = 0;
    while (export_ordinals_next(&ordinals, probe_block)) {
        check(++steps <= ordinals.slot_count && ordinals.current_ordinal > previous);
        check(ordinals.current_ordinal <= EXPORT_ORDINAL_MAX);
        previous = ordinals.current_ordinal;
        uintptr_t address = export_ordinal_address(&ordinals, probe_block);
        check(address == 0 || (address >= block_start && address < block_end));
    }
    for (uint32_t index = 0; index < IMPORTS_MAX; index++) {
        uint32_t length = 7;
        const char* name = export_import_name(base, image_size, probe_block, index, &length);
        check_name(name, length);
        if (!name) break;
    }
    free(block);
    return 0;
}
