// libFuzzer target: the placement arithmetic of con_print over arbitrary
// geometries, cursors and lengths, built natively under the sanitizers (an
// overflow in its widths is undefined behaviour they report). Besides that
// it checks what the placement promises.
#include "runtime/console/con_layout.h"

#include <stdlib.h>
#include <string.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    uint16_t v[6] = {};
    memcpy(v, data, size < sizeof v ? size : sizeof v);
    uint16_t width = v[0] ? v[0] : 1, right = v[1], bottom = v[2], x = v[3], y = v[4];
    uint32_t len = v[5];
    ConLayout l = con_layout(width, right, bottom, x, y, len);

    // The cursor behind the text is a cell of a row of the buffer's width.
    if (len && l.end_x >= width) abort();
    // What is written runs from the start to the new cursor, cell for cell.
    if (l.skip < len) {
        uint64_t start = (uint64_t)l.start_y * width + l.start_x;
        uint64_t end = (uint64_t)l.end_y * width + l.end_x;
        if (l.start_x >= width || end - start != len - l.skip) abort();
    }
    // A window as wide as the buffer, the cursor in it, and a text no longer
    // than the cells from the cursor's column on the window's top row to its
    // end: the text ends inside the window, after the fewest scrolls that do
    // it, in a window of any size (the room behind the cursor may pass 16
    // bits).
    uint32_t cells = (uint32_t)(bottom + 1) * width;
    if (right == width - 1 && x <= right && y <= bottom &&
        len <= (uint32_t)bottom * width + (right - x)) {
        uint32_t end = (uint32_t)l.end_y * width + l.end_x;
        if (l.skip != 0 || end >= cells) abort();
        if (l.scrolls && end + width < cells) abort();
    }
    return 0;
}
