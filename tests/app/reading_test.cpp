// What a call's result and buffers hold, read by pure steps: bytes as a
// text (8-bit and UTF-16), quoted and cut to a row, as hex, a double's
// shortest decimal, a 64-bit decimal. Each input lies in a block of exactly
// its size, so that a read past it is caught where the table runs natively
// under AddressSanitizer.
#include "app/reading.h"

#include <gtest/gtest.h>

#include <stdint.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

namespace {

std::vector<uint8_t> bytes_of(const std::string& s) {
    return std::vector<uint8_t>(s.begin(), s.end());
}
// UTF-16 units as little-endian bytes.
std::vector<uint8_t> units_of(const std::vector<uint16_t>& units) {
    std::vector<uint8_t> b;
    for (uint16_t u : units) {
        b.push_back((uint8_t)u);
        b.push_back((uint8_t)(u >> 8));
    }
    return b;
}

struct Text8Case {
    std::string bytes; // the readable bytes, exactly
    size_t want;       // 0: no text
};
const Text8Case text8_cases[] = {
    {std::string("abc\0", 4), 3},
    {std::string("a\0", 2), 1},
    {std::string("\0", 1), 0},            // no byte before the NUL
    {"abc", 0},                           // no NUL within what may be read
    {std::string("a\tb\0", 4), 0},        // a control byte
    {std::string("a\x7f\0", 3), 0},       // DEL
    {std::string(" ~\0", 3), 2},          // the ends of the printable range
    {std::string("caf\xc3\xa9\0", 6), 5}, // U+00E9
    {std::string("\xc2\x80\0", 3), 2},    // U+0080 is at or above U+0020
    {std::string("\xe6\x97\xa5\xe6\x9c\xac\0", 7), 6},
    {std::string("\xf0\x9f\x98\x80\0", 5), 4}, // U+1F600
    {std::string("\xf4\x8f\xbf\xbf\0", 5), 4}, // U+10FFFF
    {std::string("\xf4\x90\x80\x80\0", 5), 0}, // beyond U+10FFFF
    {std::string("\xc0\xaf\0", 3), 0},         // overlong
    {std::string("\xe0\x9f\xbf\0", 4), 0},     // overlong
    {std::string("\xf0\x8f\xbf\xbf\0", 5), 0}, // overlong
    {std::string("\xed\xa0\x80\0", 4), 0},     // a surrogate
    {std::string("\xc3\0", 2), 0},             // cut short by the NUL
    {std::string("\xe6\x97", 2), 0},           // cut short by the readable end
    {std::string("\x80\0", 2), 0},             // a lone continuation
    {std::string("\xff\0", 2), 0},
    {std::string(4095, 'x') + std::string("\0", 1), 4095}, // the NUL as byte 4096
    {std::string(4096, 'x') + std::string("\0", 1), 0},    // one further
};

TEST(Reading, Text8) {
    for (const Text8Case& c : text8_cases) {
        SCOPED_TRACE(c.bytes.substr(0, 20));
        std::unique_ptr<uint8_t[]> block(new uint8_t[c.bytes.size()]);
        memcpy(block.get(), c.bytes.data(), c.bytes.size());
        EXPECT_EQ(reading_text8(block.get(), c.bytes.size()), c.want);
    }
}

struct Text16Case {
    std::vector<uint16_t> units;
    size_t extra; // bytes readable past the units (0 or 1)
    size_t want;
};
const Text16Case text16_cases[] = {
    {{'w', 'i', 'd', 'e', 0}, 0, 4},
    {{'a', 'b', 0}, 0, 2},
    {{'a', 0}, 0, 0},   // one unit is too few
    {{'a', 'b'}, 1, 0}, // no NUL unit: the odd byte is half a unit
    {{'a', 0x09, 0}, 0, 0},
    {{'a', 0x7F, 0}, 0, 0},
    {{0x65E5, 0x672C, 0}, 0, 2},
    {{0xD83D, 0xDE00, 0}, 0, 2},   // a pair
    {{'a', 0xD83D, 0}, 0, 0},      // a high surrogate alone
    {{'a', 0xDE00, 'b', 0}, 0, 0}, // a low one alone
    {{0xDE00, 0xD83D, 0}, 0, 0},   // the wrong order
    {{'a', 0xFFFF, 0}, 0, 2},
};

TEST(Reading, Text16) {
    for (const Text16Case& c : text16_cases) {
        std::vector<uint8_t> b = units_of(c.units);
        for (size_t i = 0; i < c.extra; i++) b.push_back(0);
        SCOPED_TRACE(b.size());
        std::unique_ptr<uint8_t[]> block(new uint8_t[b.size()]);
        memcpy(block.get(), b.data(), b.size());
        EXPECT_EQ(reading_text16(block.get(), b.size()), c.want);
    }
    // The NUL unit within the first 4,096 bytes: as unit 2048, not beyond.
    for (size_t units : {2047u, 2048u}) {
        std::vector<uint16_t> u(units, 'x');
        u.push_back(0);
        std::vector<uint8_t> b = units_of(u);
        EXPECT_EQ(reading_text16(b.data(), b.size()), units < 2048 ? units : 0) << units;
    }
}

// Texts quoted for a row: whole when they fit with both quotes, else cut
// after a whole character with the dots in the closing quote's place, never
// past the cells or the room.
struct QuoteCase {
    std::vector<uint8_t> bytes; // the text's bytes (8-bit) or units (wide), no NUL
    bool wide;
    uint32_t cells;
    size_t room;
    std::string want;
};
const QuoteCase quote_cases[] = {
    {bytes_of("abc"), false, 80, 100, "\"abc\""},
    {bytes_of("abc"), false, 5, 100, "\"abc\""}, // exactly the cells
    {bytes_of("abcd"), false, 5, 100, "\"a..."}, // one cell short
    {bytes_of("abcd"), false, 4, 100, "\"..."},
    {bytes_of("abcd"), false, 2, 100, "\"."},     // what fits of the marks
    {bytes_of("abcdef"), false, 80, 6, "\"a..."}, // the room cuts too
    {bytes_of("caf\xc3\xa9!!"), false, 8, 100, "\"caf\xc3\xa9!!\""},
    {bytes_of("caf\xc3\xa9!!"), false, 7, 100, "\"caf..."},
    {bytes_of("caf\xc3\xa9!!"), false, 80, 8, "\"caf..."}, // no half of the two bytes
    {bytes_of("x\xf0\x9f\x98\x80y"), false, 6, 100, "\"x\xf0\x9f\x98\x80y\""},
    {bytes_of("x\xf0\x9f\x98\x80yz"), false, 6, 100, "\"x..."}, // two cells do not fit in one
    {units_of({'w', 'i', 'd', 'e'}), true, 80, 100, "L\"wide\""},
    {units_of({0x65E5, 0x672C}), true, 80, 100, "L\"\xe6\x97\xa5\xe6\x9c\xac\""},
    {units_of({0xD83D, 0xDE00}), true, 80, 100, "L\"\xf0\x9f\x98\x80\""},
    {units_of({'w', 'i', 'd', 'e', 'r'}), true, 7, 100, "L\"wi..."},
};

TEST(Reading, Quote) {
    for (const QuoteCase& c : quote_cases) {
        SCOPED_TRACE(c.want);
        std::unique_ptr<char[]> out(new char[c.room]);
        size_t units = c.wide ? c.bytes.size() / 2 : c.bytes.size();
        size_t n = reading_quote(out.get(), c.room, c.cells, c.bytes.data(), units, c.wide);
        EXPECT_EQ(std::string(out.get()), c.want);
        EXPECT_EQ(n, c.want.size());
    }
}

struct HexCase {
    std::vector<uint8_t> bytes;
    uint32_t cells;
    size_t room;
    std::string want;
};
const HexCase hex_cases[] = {
    {{0x00, 0x01, 0xFE, 0xFF}, 80, 100, "00 01 FE FF"},
    {{0x00, 0x01, 0xFE, 0xFF}, 11, 100, "00 01 FE FF"},
    {{0x00, 0x01, 0xFE, 0xFF}, 10, 100, "00 01 ..."},
    {{0x00, 0x01, 0xFE, 0xFF}, 5, 100, "..."},
    {{0xAB}, 2, 100, "AB"},
    {{0x00, 0x01, 0xFE, 0xFF}, 80, 6, "00 01"}, // the room: whole bytes only
};

TEST(Reading, Hex) {
    for (const HexCase& c : hex_cases) {
        SCOPED_TRACE(c.want);
        std::unique_ptr<char[]> out(new char[c.room]);
        size_t n = reading_hex(out.get(), c.room, c.cells, c.bytes.data(), c.bytes.size());
        EXPECT_EQ(std::string(out.get()), c.want);
        EXPECT_EQ(n, c.want.size());
    }
    // A buffer of 4,096 bytes in a row of 79 cells: 25 bytes and the dots.
    std::vector<uint8_t> zeros(4096, 0);
    char out[100];
    reading_hex(out, sizeof out, 79, zeros.data(), zeros.size());
    std::string want;
    for (int i = 0; i < 25; i++) want += i ? " 00" : "00";
    EXPECT_EQ(std::string(out), want + " ...");
}

struct DecimalCase {
    double value;
    const char* want;
};
const DecimalCase decimal_cases[] = {
    {3.5, "3.5"},
    {0.1, "0.1"},
    {-2.5e-07, "-2.5e-07"},
    {0.30000000000000004, "0.30000000000000004"},
    {1.0 / 3, "0.3333333333333333"},
    {100, "100"},
    {0, "0"},
    {-0.0, "-0"},
    {0.0001, "0.0001"},
    {0.00001, "1e-05"},
    {1e16, "10000000000000000"},
    {1e17, "1e+17"},
    {9007199254740993.0, "9007199254740992"},
    {1e21, "1e+21"},
    {1.7976931348623157e308, "1.7976931348623157e+308"},
    {5e-324, "5e-324"},
    {2.2250738585072014e-308, "2.2250738585072014e-308"},
    {123.456, "123.456"},
    {(double)1.1f, "1.100000023841858"},
    {1.0 / 0.0 * 1, "inf"},
    {-1.0 / 0.0 * 1, "-inf"},
};

TEST(Reading, ShortestDecimal) {
    for (const DecimalCase& c : decimal_cases) {
        SCOPED_TRACE(c.want);
        char out[READING_DECIMAL_MAX];
        size_t n = reading_shortest(out, c.value);
        EXPECT_EQ(std::string(out), c.want);
        EXPECT_EQ(n, strlen(c.want));
    }
    char out[READING_DECIMAL_MAX];
    double zero = 0;
    reading_shortest(out, zero / zero);
    EXPECT_EQ(std::string(out), "nan");
}

TEST(Reading, Int64) {
    const struct {
        int64_t value;
        const char* want;
    } cases[] = {{0, "0"},
                 {-1, "-1"},
                 {4294967296, "4294967296"},
                 {-4294967297, "-4294967297"},
                 {INT64_MAX, "9223372036854775807"},
                 {INT64_MIN, "-9223372036854775808"},
                 {1234567890123456789, "1234567890123456789"}};
    for (const auto& c : cases) {
        char out[READING_DECIMAL_MAX];
        EXPECT_EQ(reading_int64(out, c.value), strlen(c.want));
        EXPECT_EQ(std::string(out), c.want);
    }
}

} // namespace
