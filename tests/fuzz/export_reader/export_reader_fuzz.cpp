// libFuzzer target over the export walk: the input is an image in memory,
// PE32 or PE32+ as its optional header says.
//
// Each input is walked twice. First as an image of its own full size, in
// libFuzzer's own buffer, with a probe that calls every byte readable: only
// the walk's own bounds keep it inside the input, and AddressSanitizer sees
// any read that strays. Then from a page-aligned copy, as a shorter image
// (the tail is readable but lies outside), with a probe that fails now and
// then and one page of the copy really made unreadable, as a DLL can do to
// its own image: the names and addresses the walk gives must lie inside the
// shorter image, and a read that skips its probe faults. Either way the walk
// must end after exactly name_count + 1 steps. Then the walk over nameless
// exports runs over the same image: in the first walk its rows must be
// exactly the slots of the address table that are exports and that no name
// met on the first walk points to, in the second any rows it gives must
// be ordinals the image exports.
//
// The last three bytes of an input steer the second walk: the last cuts up
// to 63 bytes off the image, the one before sets how often the probe fails
// (every n-th call, n = byte % 8, 0 for never), the one before that picks
// the unreadable page (0 for none, else page (byte - 1) modulo the pages
// lying whole inside the input).
#include "runtime/library/export_reader.h"

#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <sys/mman.h>

enum : uint32_t { PAGE = 0x1000 };

static uintptr_t readable_start, readable_end, locked_start, locked_end;
static uint32_t probe_calls, probe_fail_every;

static void check(bool condition) {
    if (!condition) __builtin_trap();
}

static bool probe_everything(uintptr_t, uint32_t size) {
    check(size >= 1 && size <= 4);
    return true;
}

// The copy as it is: readable but for the locked page.
static bool probe_copy(uintptr_t address, uint32_t size) {
    check(size >= 1 && size <= 4);
    if (address < readable_start || address > readable_end || size > readable_end - address)
        return false;
    return address + size <= locked_start || address >= locked_end;
}

// The same, failing now and then besides.
static bool probe_input(uintptr_t address, uint32_t size) {
    if (probe_fail_every && ++probe_calls % probe_fail_every == 0) return false;
    return probe_copy(address, size);
}

static OrdinalCursor ordinals; // 8 KiB: kept off the stack

// The walk over nameless exports: ordinals ascending from 1 to 65,535, each
// one the image exports, within the slots that the table holds inside the
// image, and at most one step a slot. `named` holds the slots the walk over
// names met, and is null where the walk is not held to its exact result:
// without probe failures, the walk lists exactly the slots with an entry
// inside the image that is not 0 and not named.
static void walk_ordinals(uintptr_t base, uint32_t image_size, ExportProbe probe,
                          ExportProbe steady, const ExportCursor& names, const bool* named) {
    uintptr_t end = base + image_size;
    export_ordinals_begin(&ordinals, base, image_size, probe);
    check(ordinals.module == base);
    uint32_t slots = ordinals.slot_count, first = ordinals.ordinal_base;
    check(slots == 0 || (uint64_t)first + slots - 1 <= EXPORT_ORDINAL_MAX);
    if (slots) {
        check(ordinals.function_table < image_size);
        check(slots <= (image_size - ordinals.function_table) / 4);
        // The same directory as the walk over names read.
        if (named) check(slots <= names.function_count);
        if (named) check(ordinals.function_table == names.function_table);
    }
    uint32_t expected_slot = first == 0 ? 1 : 0, previous = 0, steps = 0;
    while (export_ordinals_next(&ordinals, probe)) {
        check(++steps <= slots);
        uint32_t ordinal = ordinals.current_ordinal;
        check(ordinal > previous && ordinal >= 1 && ordinal <= EXPORT_ORDINAL_MAX);
        check(ordinal >= first && ordinal - first < slots);
        check(export_has_ordinal(base, image_size, steady, ordinal));
        uintptr_t address = export_ordinal_address(&ordinals, probe);
        check(address == 0 || (address >= base && address < end));
        previous = ordinal;
        if (!named) continue;
        uint32_t slot = ordinal - first;
        check(!named[slot]);
        // Every slot passed over since the last one was a gap or named.
        for (; expected_slot < slot; expected_slot++) {
            const uint8_t* entry =
                (const uint8_t*)(base + ordinals.function_table) + 4 * expected_slot;
            check(named[expected_slot] || (entry[0] | entry[1] | entry[2] | entry[3]) == 0);
        }
        expected_slot = slot + 1;
    }
    if (named) {
        for (; expected_slot < slots; expected_slot++) {
            const uint8_t* entry =
                (const uint8_t*)(base + ordinals.function_table) + 4 * expected_slot;
            check(named[expected_slot] || (entry[0] | entry[1] | entry[2] | entry[3]) == 0);
        }
    }
    check(ordinals.module == 0);
    check(export_ordinals_next(&ordinals, probe) == 0);
}

// `steady` is `probe` without its failures now and then; `exact` when the
// probe calls every byte readable.
static void walk(uintptr_t base, uint32_t image_size, ExportProbe probe, ExportProbe steady,
                 bool exact) {
    uintptr_t end = base + image_size;
    // The claim of the directory, read without probe failures: a walk may
    // visit fewer names, never more.
    uint32_t count = export_name_count(base, image_size, steady);
    uint32_t probed_count = export_name_count(base, image_size, probe);
    check(probed_count == 0 || probed_count == count);
    ExportCursor cursor = {};
    export_begin(&cursor, base, image_size, probe);
    check(cursor.module == base && cursor.position == -1);
    check(cursor.name_count <= count && cursor.name_count <= image_size / 4);
    volatile uint32_t sink = 0;
    static bool named[EXPORT_ORDINAL_MAX + 1];
    memset(named, 0, sizeof named);
    for (uint64_t step = 0; step <= (uint64_t)cursor.name_count; step++) {
        int32_t result = export_next(&cursor, probe);
        // The slot this name's ordinal gives, where its entry lies inside
        // the image.
        uint64_t entry = cursor.ordinal_table + 2 * (uint64_t)cursor.position;
        if (result == -1 && entry + 2 <= image_size) {
            const uint8_t* p = (const uint8_t*)(base + entry);
            named[p[0] | p[1] << 8] = true;
        }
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
    walk_ordinals(base, image_size, probe, steady, cursor, exact ? named : nullptr);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0 || size > 0x100000) return 0;
    uintptr_t base = (uintptr_t)data;
    walk(base, (uint32_t)size, probe_everything, probe_everything, true);
    check(export_image_size(base, (uint32_t)size, probe_everything) <= size);

    uint8_t* copy = nullptr;
    check(posix_memalign((void**)&copy, PAGE, size) == 0);
    memcpy(copy, data, size);
    base = (uintptr_t)copy;
    uint32_t tail = data[size - 1] % 64;
    uint32_t image_size = tail < size ? (uint32_t)size - tail : (uint32_t)size;
    readable_start = base;
    readable_end = base + size;
    probe_calls = 0;
    probe_fail_every = size > 1 ? data[size - 2] % 8 : 0;
    uint32_t whole_pages = (uint32_t)(size / PAGE);
    uint8_t lock = size > 2 ? data[size - 3] : 0;
    locked_start = locked_end = 0;
    if (lock && whole_pages) {
        locked_start = base + (lock - 1) % whole_pages * PAGE;
        locked_end = locked_start + PAGE;
        check(mprotect((void*)locked_start, PAGE, PROT_NONE) == 0);
    }
    walk(base, image_size, probe_input, probe_copy, false);
    probe_fail_every = 0;
    uint32_t bound = export_image_size(base, image_size, probe_input);
    check(bound <= image_size);
    if (locked_end) check(mprotect((void*)locked_start, PAGE, PROT_READ | PROT_WRITE) == 0);
    free(copy);
    return 0;
}
