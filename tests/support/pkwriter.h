// Writes PK bitmap font files character by character, so a test builds
// exactly the packets it needs: the three packet forms, plain bitmaps
// (dyn_f 14) and run counts with repeat counts and long numbers at a
// chosen or the best dyn_f, and packets with deliberately wrong fields.
#ifndef TROVIX_TESTS_PKWRITER_H
#define TROVIX_TESTS_PKWRITER_H

#include <cstdint>
#include <string>
#include <vector>

enum { PK_AUTO = 0, PK_SHORT = 1, PK_EXTENDED = 2, PK_LONG = 3 };

// A character image: rows of equal length, '#' (or 'X') black, else white.
using PkRows = std::vector<std::string>;

struct PkGlyph {
    int32_t code = 0;
    int32_t tfm = 0;                // TFM width, fix_word
    int32_t dx = 0;                 // escapement in pixels
    int32_t dxfrac = 0;             // long form only: added to dx << 16
    int32_t hoff = 0, voff = 0;
    PkRows rows;
    int form = PK_AUTO;             // the smallest form that holds the fields
    int dynf = -1;                  // -1: the shorter coding; 14: bitmap; 0..13

    // For malformed packets.
    bool sizegiven = false;         // write w and h below instead of the rows'
    int32_t w = 0, h = 0;
    bool rawraster = false;         // write raster below as it is
    std::vector<uint8_t> raster;
    int32_t plendelta = 0;          // added to the packet length field
};

struct PkWriter {
    std::vector<uint8_t> bytes;

    PkWriter &pre(int32_t designsize = 10 << 20, int32_t checksum = 0,
                  const std::string &comment = "test");
    PkWriter &glyph(const PkGlyph &g);
    PkWriter &special(const std::string &s, int lenbytes = 1);   // xxx1..xxx4
    PkWriter &numspecial(int32_t v);
    PkWriter &noop();
    PkWriter &post();
    PkWriter &u8(int v);
    PkWriter &be(int32_t v, int n);

    void save(const std::string &path) const;
};

// The packed raster of rows in plain bits (dyn_f 14).
std::vector<uint8_t> pkbitmap(const PkRows &rows);
// The packed raster as run counts with repeat counts at dyn_f 0..13;
// *black tells whether the first run is black.
std::vector<uint8_t> pkruns(const PkRows &rows, int dynf, bool *black);
// The dyn_f giving the shortest run-count raster.
int pkbestdynf(const PkRows &rows);
// The stored packet (flag byte, header, raster) that loadfont keeps.
std::vector<uint8_t> pkstored(const PkGlyph &g);
// What unpack makes of rows: rows of ceil(w/16) words, high byte first.
std::vector<uint8_t> pkdecoded(const PkRows &rows);

#endif
