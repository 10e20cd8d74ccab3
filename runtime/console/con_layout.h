// con_layout.h: where con_print puts a text, as pure arithmetic on the
// console's geometry and cursor. No Windows header, so that it also builds
// natively for tests and fuzzing.
#pragma once

#include <stdint.h>

// The placement of one text: the buffer is scrolled up `scrolls` whole rows
// first, then the text from byte `skip` on is written from cell (start_x,
// start_y), and the cursor goes to (end_x, end_y). When skip is not below the
// length, the whole text lay above row 0 and nothing is written.
struct ConLayout {
    uint32_t scrolls;
    uint32_t skip;
    uint16_t start_x, end_x;
    uint32_t start_y, end_y; // past row 65,535 when the cursor is beyond the buffer
};

// width: the buffer's width in cells, nonzero; right and bottom: the window's
// last column and last row; x, y: the cursor; len: the text's length in
// bytes, at most 65,535. The cursor's distances to the window's last column
// and row are taken in 16-bit arithmetic, everything else exactly.
ConLayout con_layout(uint16_t width, uint16_t right, uint16_t bottom, uint16_t x, uint16_t y,
                     uint32_t len);
