// The placement arithmetic of con_print, without a console: geometries that
// a Wine console can be given only with effort, or not at all.
#include "runtime/console/con_layout.h"

#include <gtest/gtest.h>

namespace {

struct LayoutCase {
    const char* name;
    uint16_t width, right, bottom; // buffer width, window's last column and row
    uint16_t x, y;
    uint32_t len;
    uint32_t scrolls, skip;
    uint16_t start_x;
    uint32_t start_y;
    uint16_t end_x;
    uint32_t end_y;
};

const LayoutCase layout_cases[] = {
    {"fits on the bottom row", 80, 79, 24, 0, 24, 79, 0, 0, 0, 24, 79, 24},
    {"one byte too many for the bottom row", 80, 79, 24, 0, 24, 80, 1, 0, 0, 23, 0, 24},
    // Below the window the 16-bit row difference wraps to a large value: no
    // scroll, however far below (1024 rows below a 64-wide window the room
    // counted in 16 bits came out as the rest of the cursor row alone).
    {"cursor below the window", 80, 79, 24, 0, 30, 100, 0, 0, 0, 30, 20, 31},
    {"cursor far below the window", 64, 63, 24, 0, 1048, 100, 0, 0, 0, 1048, 36, 1049},
    {"window of one column", 80, 0, 24, 0, 24, 5, 5, 0, 0, 19, 5, 19},
    {"cursor right of a one-column window", 80, 0, 24, 10, 24, 5, 0, 0, 10, 24, 15, 24},
    {"cursor one past the last column", 80, 79, 24, 80, 3, 9, 0, 0, 0, 4, 9, 4},
    // Cell numbers above 65,535: the start must not be taken in 16 bits.
    {"buffer of more than 65,535 cells", 80, 79, 899, 0, 899, 80, 1, 0, 0, 898, 0, 899},
    {"width 32,767, end behind cell 65,535", 32767, 32766, 2, 0, 2, 250, 0, 0, 0, 2, 250, 2},
    {"width 32,767 across the right edge", 32767, 32766, 2, 32700, 2, 250, 1, 0, 32700, 1, 183, 2},
    // Windows of more than 65,536 cells, whose room counted in 16 bits
    // wrapped to less than the text: it fits, and nothing scrolls. Two rows
    // of 32,767 cells behind the cursor (wrapped: 64); 4,096 rows of 80
    // (wrapped: the rest of the cursor row alone, 79 cells); 1,024 rows of
    // 64 (wrapped: 63).
    {"width 32,767, room past 16 bits", 32767, 32766, 2, 32700, 0, 250, 0, 0, 32700, 0, 183, 1},
    {"4,096 rows of 80 below the cursor", 80, 79, 4999, 0, 903, 120, 0, 0, 0, 903, 40, 904},
    {"1,024 rows of 64 below the cursor", 64, 63, 1024, 0, 0, 100, 0, 0, 0, 0, 36, 1},
    {"width 1", 1, 0, 24, 0, 24, 3, 3, 0, 0, 21, 0, 24},
    {"width 1, text longer than the window", 1, 0, 24, 0, 0, 250, 226, 226, 0, 0, 0, 24},
    {"three-row window from the top row", 80, 79, 2, 0, 0, 250, 1, 80, 0, 0, 10, 2},
    {"window narrower than the buffer, all lost", 120, 9, 2, 0, 2, 250, 25, 250, 0, 0, 0, 0},
    // Cell numbers beyond 2^31: nothing may overflow 32 signed bits.
    {"largest geometry", 65535, 65534, 65535, 65534, 65535, 1, 1, 0, 65534, 65534, 0, 65535},
};

TEST(ConsoleLayout, PlacesTextAsTheRoomTestSays) {
    for (const LayoutCase& c : layout_cases) {
        SCOPED_TRACE(c.name);
        ConLayout l = con_layout(c.width, c.right, c.bottom, c.x, c.y, c.len);
        EXPECT_EQ(l.scrolls, c.scrolls);
        EXPECT_EQ(l.skip, c.skip);
        if (c.skip < c.len) {
            EXPECT_EQ(l.start_x, c.start_x);
            EXPECT_EQ(l.start_y, c.start_y);
        }
        EXPECT_EQ(l.end_x, c.end_x);
        EXPECT_EQ(l.end_y, c.end_y);
    }
}

} // namespace
