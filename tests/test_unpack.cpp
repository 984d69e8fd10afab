// Decoding PK rasters.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fonts/unpack.h"
#include "support/pkwriter.h"

struct Decoded {
    std::vector<uint8_t> bits;
    int32_t used;
};

// Decodes into a buffer of exactly the size the layout needs, bounded by
// the end of the packed bytes.
static Decoded run(const std::vector<uint8_t> &packed, int32_t w, int32_t h, int flag)
{
    Decoded d;
    d.bits.assign(2 * ((w + 15) / 16) * h, 0);
    d.used = unpack(packed.data(), (uint16_t *)d.bits.data(), w, h, flag,
                    packed.data() + packed.size());
    return d;
}

// Rasters worked out by hand from the packed-number rules.
TEST(Unpack, HandPackedRasters)
{
    struct Case {
        const char *what;
        std::vector<uint8_t> packed;
        int32_t w, h;
        int flag;
        std::vector<uint8_t> bits;
        int32_t used;
    } cases[] = {
        // Plain bitmap, 17 wide: the 17th pixel is the top bit of word two.
        {"bitmap w=17", {0x80, 0x00, 0x80, 0x00, 0x40}, 17, 2, 14 << 4,
         {0x80, 0x00, 0x80, 0x00, 0x00, 0x00, 0x80, 0x00}, 4},
        // black 1, white 2, [15] repeat once, black 5 over the row end.
        {"repeat count 1", {0x12, 0xF5}, 4, 3, 5 << 4 | 8,
         {0x90, 0x00, 0x90, 0x00, 0xF0, 0x00}, 2},
        // black 1, white 1, black 1, [14][3] repeat thrice, white 1.
        {"repeat count 3", {0x11, 0x1E, 0x31}, 4, 4, 5 << 4 | 8,
         {0xA0, 0x00, 0xA0, 0x00, 0xA0, 0x00, 0xA0, 0x00}, 3},
        // dyn_f 13: 20 is a long number, 0 1 6; the low nybble is unread.
        {"long number", {0x01, 0x60}, 20, 1, 13 << 4 | 8, {0xFF, 0xFF, 0xF0, 0x00}, 1},
        // dyn_f 1: [2][3] is black 5, [2][9] white 11 to the row's end.
        {"two nybbles", {0x23, 0x29}, 16, 1, 1 << 4 | 8, {0xF8, 0x00}, 2},
        // First run white: white 3, black 1 up to the end of a 4-wide row.
        {"first run white", {0x31}, 4, 1, 5 << 4, {0x10, 0x00}, 1},
    };
    for (const Case &c : cases) {
        Decoded d = run(c.packed, c.w, c.h, c.flag);
        EXPECT_EQ(d.bits, c.bits) << c.what;
        EXPECT_EQ(d.used, c.used) << c.what;
    }
}

// Images encoded by the fixture writer at several dyn_f values come back
// pixel for pixel.
TEST(Unpack, RunCountsRoundTrip)
{
    const PkRows shapes[] = {
        {"..####..", ".#....#.", "#......#", "#......#", "#......#", "########", "#......#"},
        {"#################", "#################", "#...............#", "#...............#",
         "#...............#", "#################"},
        // Blank rows continuing a run: they cannot take a repeat count.
        {"....##....", "..........", "..........", "..........", "....##....", "....##...."},
        {std::string(40, '#'), std::string(40, '#'), std::string(40, '.'), std::string(40, '.'),
         std::string(19, '.') + "##" + std::string(19, '.')},
        {"#"},
        {"................", "................", "...............#"},
    };
    for (const PkRows &rows : shapes)
        for (int dynf : {0, 1, 8, 13, pkbestdynf(rows)}) {
            bool black;
            std::vector<uint8_t> packed = pkruns(rows, dynf, &black);
            Decoded d = run(packed, (int32_t)rows[0].size(), (int32_t)rows.size(),
                            dynf << 4 | (black ? 8 : 0));
            EXPECT_EQ(d.bits, pkdecoded(rows)) << rows[0] << " dyn_f " << dynf;
        }
}

TEST(Unpack, BytesConsumed)
{
    // A plain bitmap does not count the byte holding its last bit.
    EXPECT_EQ(run({0xFF}, 8, 1, 14 << 4).used, 0);
    EXPECT_EQ(run({0xFF, 0x80}, 9, 1, 14 << 4).used, 1);
    EXPECT_EQ(run({0xFF, 0xFF, 0xFF}, 8, 2, 14 << 4).used, 1);
    // Nothing to decode.
    EXPECT_EQ(run({}, 0, 5, 14 << 4).used, 0);
    EXPECT_EQ(run({}, 5, 0, 8 << 4).used, 0);
}

TEST(Unpack, BadRastersAreFatal)
{
    const char *SHORT = "error while unpacking; packed raster too short";
    const char *MORE = "error while unpacking; more bits than required";
    const char *RECURSIVE = "recursive repeat count in pk file";
    struct Case {
        const char *what;
        std::vector<uint8_t> packed;
        int32_t w, h;
        int flag;
        const char *message;
    } cases[] = {
        {"ends mid-row", {0x31}, 8, 1, 5 << 4, SHORT},
        {"leaves a row", {0x44}, 4, 3, 5 << 4, SHORT},
        {"bitmap too short", {0xFF}, 8, 2, 14 << 4, SHORT},
        {"run past the last row", {0x60}, 4, 1, 8 << 4, MORE},
        {"repeat past the last row", {0xF4}, 4, 1, 8 << 4, MORE},
        {"endless long number", {0x00, 0x00, 0x00, 0x00, 0x01}, 4, 1, 8 << 4, MORE},
        {"14 then 14", {0xEE, 0x21}, 4, 1, 8 << 4, RECURSIVE},
        {"14 then 15", {0xEF, 0x21}, 4, 1, 8 << 4, RECURSIVE},
        {"15 then 15", {0xFF, 0x44}, 4, 2, 8 << 4, RECURSIVE},
    };
    for (const Case &c : cases)
        EXPECT_EXIT(run(c.packed, c.w, c.h, c.flag), testing::ExitedWithCode(1),
                    std::string("trovix: ! ") + c.message)
            << c.what;
}
