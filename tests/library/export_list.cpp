// export_list: writes the names that the export walk yields for each DLL in a
// list, so that a script can hold them against an independent reader.
// Usage: export_list <list file> <output file>. The list holds one Windows
// path a line; the output holds, for each, "== <path>", then the names in
// the order of the walk, one a line after its address as a hexadecimal RVA
// ("none" when the walk gives no address), or "!! not loaded" when the file
// can neither be loaded nor mapped as an image, and "!! stopped" when a step
// met an unreadable entry before the end; then the exports without a name in
// the order of the walk over ordinals, each "#N" after its address in the
// same way. A DLL that cannot be loaded to run
// is walked as an image mapped without running, as the tool walks it. With a
// third argument, "layout", every file is laid out from its bytes instead
// (lib_open_layout), as the tool lays out a file that nothing maps.
#include "runtime/library/library.h"
#include "runtime/library/library_testing.h"
#include "runtime/objects/objects.h"
#include "runtime/runtime.h"
#include "runtime/strings/strings.h"

#include <stdio.h>
#include <string.h>

int main(int argc, char** argv) {
    bool layout = argc == 4 && strcmp(argv[3], "layout") == 0;
    if (argc != 3 && !layout) {
        fprintf(stderr, "usage: export_list <list file> <output file> [layout]\n");
        return 2;
    }
    FILE* list = fopen(argv[1], "rb");
    FILE* out = fopen(argv[2], "wb");
    if (!list || !out) {
        fprintf(stderr, "export_list: cannot open %s or %s\n", argv[1], argv[2]);
        return 2;
    }
    if (!runtime_start(GetModuleHandleA(nullptr))) return 3;
    char path[2048];
    while (fgets(path, sizeof path, list)) {
        path[strcspn(path, "\r\n")] = 0;
        if (!path[0]) continue;
        fprintf(out, "== %s\n", path);
        bool open =
            layout ? lib_open_layout(1, path) != 0 : lib_open(1, path) || lib_open_image(1, path);
        if (!open) {
            fprintf(out, "!! not loaded\n");
            continue;
        }
        char* start = work_cursor;
        lib_exports_begin(1);
        uintptr_t base = lib_export_cursor()->module; // a mapping's handle has flag bits
        while (lib_exports_next()) {
            uintptr_t address = (uintptr_t)lib_export_address();
            if (address)
                fprintf(out, "%lx ", (unsigned long)(address - base));
            else
                fprintf(out, "none ");
            fprintf(out, "%s\n", lib_export_name());
            work_cursor = start;
        }
        if (lib_export_cursor()->module) fprintf(out, "!! stopped\n");
        // Then the exports without a name, as the tool lists them: "#N".
        lib_ordinals_begin(1);
        while (lib_ordinals_next()) {
            uintptr_t address = (uintptr_t)lib_ordinal_address();
            if (address)
                fprintf(out, "%lx ", (unsigned long)(address - base));
            else
                fprintf(out, "none ");
            fprintf(out, "#%u\n", (unsigned)lib_ordinal());
        }
        lib_close(1);
    }
    fclose(out);
    fclose(list);
    runtime_release_all();
    runtime_destroy_main_heap();
    return 0;
}
