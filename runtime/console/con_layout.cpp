// con_layout.cpp: the arithmetic of con_print. Pure: no Windows header.
#include "runtime/console/con_layout.h"

ConLayout con_layout(uint16_t width, uint16_t right, uint16_t bottom, uint16_t x, uint16_t y,
                     uint32_t len) {
    ConLayout layout = {0, 0, 0, 0, 0, 0};

    // Room test: does the cell behind the text still lie inside the window?
    // The differences to the window's last column and row are taken in
    // 16-bit arithmetic, as the console's geometry fields are read: a cursor
    // beyond the window wraps them to large values, and the text is then
    // written where the cursor is, without a scroll. The cells behind the
    // cursor are counted exactly: 65,535 rows of 65,536 cells and the rest
    // of a row fit 32 bits. Counted in 16 bits, they wrapped in a window of
    // more than 65,536 cells (from 821 rows of 80 columns on), and a text longer
    // than the rest of its row then scrolled the buffer on rows where the
    // wrapped count came out small: a listing in a window tall enough to
    // hold it whole lost its first rows off the top.
    if ((uint16_t)(right - x) < len) {
        uint32_t rows_below = (uint16_t)(bottom - y), window_width = (uint32_t)right + 1;
        uint32_t behind = rows_below * window_width + (uint16_t)(right - x);
        // Scroll by whole window rows until the deficit is covered, written
        // as (deficit - 1) / width + 1 so that no sum can overflow.
        if (behind < len) layout.scrolls = (len - behind - 1) / window_width + 1;
    }

    // Where the text starts after the scrolls, as a linear cell number, so
    // that a cursor one past the last column (where line input leaves it at
    // the right edge) starts the text on the next row: the console would
    // write nothing at that column. The start lies above row 0 when the
    // scrolls outnumber the cursor row (a window of very few rows); that head
    // of the text has gone with the rows scrolled off the top, so only the
    // part from row 0 on is written, and the cursor ends where it would have
    // behind the whole text. 64-bit: rows times width exceeds 31 bits.
    int64_t first = ((int64_t)y - (int64_t)layout.scrolls) * width + x;
    uint32_t start = 0;
    if (first < 0) {
        layout.skip = -first < (int64_t)len ? (uint32_t)-first : len;
    } else {
        start = (uint32_t)first;
    }
    if (layout.skip >= len) return layout; // nothing written; the cursor to (0, 0)
    layout.start_x = (uint16_t)(start % width);
    layout.start_y = start / width;
    uint32_t end = start + (len - layout.skip);
    layout.end_x = (uint16_t)(end % width);
    layout.end_y = end / width;
    return layout;
}
