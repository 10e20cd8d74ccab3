// libFuzzer target over the export walk: the input is an image in memory.
//
// Each input is walked twice. First as an image of its own full size, with a
// probe that calls every byte readable: only the walk's own bounds keep it
// inside the input, and AddressSanitizer sees any read that strays. Then as
// a shorter image inside the input (the tail is readable but lies outside),
// with a probe that fails now and then: the names and addresses it gives
// must still lie inside the shorter image. Either way the walk must end after
// exactly name_count + 1 steps.
#include "runtime/library/export_reader.h"

#include <stddef.h>
#include <stdint.h>

static uintptr_t readable_start, readable_end;
static uint32_t probe_calls, probe_fail_every;

static void check(bool condition) {
    if (!condition) __builtin_trap();
}

static bool probe_everything(uintptr_t, uint32_t size) {
    check(size >= 1 && size <= 4);
    return true;
}

static bool probe_input(uintptr_t address, uint32_t size) {
    check(size >= 1 && size <= 4);
    if (probe_fail_every && ++probe_calls % probe_fail_every == 0) return false;
    return address >= readable_start && address <= readable_end && size <= readable_end - address;
}

static void walk(uintptr_t base, uint32_t image_size, ExportProbe probe) {
    uintptr_t end = base + image_size;
    uint32_t count = export_name_count(base, image_size);
    ExportCursor cursor = {};
    export_begin(&cursor, base, image_size);
    check(cursor.module == base && cursor.position == -1);
    check(cursor.name_count <= count && cursor.name_count <= image_size / 4);
    volatile uint32_t sink = 0;
    for (uint64_t step = 0; step <= (uint64_t)cursor.name_count; step++) {
        int32_t result = export_next(&cursor, probe);
        check(result == 0 || result == -1);
        check(cursor.position >= 0 && (uint32_t)cursor.position <= cursor.name_count);
        uint32_t length = 7;
        const char* name = export_name(&cursor, probe, &length);
        if (name) {
            uintptr_t at = (uintptr_t)name;
            check(at >= base && at < end && length < end - at);
            for (uint32_t i = 0; i < length; i++) {
                check(name[i] != 0);
                sink = sink + (uint8_t)name[i];
            }
            check(name[length] == 0);
        } else {
            check(length == 0);
        }
        uintptr_t address = export_address(&cursor, probe);
        check(address == 0 || (address >= base && address < end));
    }
    // name_count + 1 steps end every walk, and a further step finds none.
    check(cursor.module == 0);
    check(export_next(&cursor, probe) == 0);
    (void)sink;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 0x100000) return 0;
    uintptr_t base = (uintptr_t)data;
    walk(base, (uint32_t)size, probe_everything);

    uint32_t tail = data[size - 1] % 64;
    uint32_t image_size = tail < size ? (uint32_t)size - tail : (uint32_t)size;
    readable_start = base;
    readable_end = base + size;
    probe_calls = 0;
    probe_fail_every = data[0] % 8;
    walk(base, image_size, probe_input);
    return 0;
}
