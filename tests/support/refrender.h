// A reference page renderer for the pixel tests: interprets a DVI file
// by the placement rules (pixel rounding, drift correction, small moves)
// and paints PK glyphs and rules into a bitmap of the whole paper, as a
// printer at the fonts' resolution would.  Written independently of the
// program, so the two can check each other.
#ifndef TROVIX_TESTS_REFRENDER_H
#define TROVIX_TESTS_REFRENDER_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "support/runner.h"

struct RefGlyph {
    int w = 0, h = 0, hoff = 0, voff = 0;
    int32_t tfm = 0;            // TFM width, fix_word
    int pixelwidth = 0;         // escapement in pixels
    std::vector<unsigned char> bits;    // w * h, 1 = black
    bool present = false;
};

struct RefPkFont {
    RefGlyph glyphs[256];
};

// Reads a PK file; returns false when it cannot be read.
bool readpkfont(const std::string &path, RefPkFont &font);

// A special met on a page, with the pixel position it stands at.
struct RefSpecial {
    int page;                   // from 0
    int32_t hh, vv;             // from the DVI origin
    std::string text;
};

struct RefOptions {
    int dpi = 300;
    int32_t paperw = 40258437, paperh = 52099154;   // scaled points
    int32_t hoffset = 0, voffset = 0;               // -O, scaled points
    int maxdrift = -1;                              // -1: the default for dpi
    std::string pkdir;                              // NAME.DPIpk files here
    // Fonts without bitmaps: each prints blank with the metrics of the
    // PK font named beside it.
    std::map<std::string, std::string> blankas;
    std::vector<RefSpecial> *specials = nullptr;     // filled when given
};

// Renders every page of the DVI file.  Fonts are looked up as
// pkdir/NAME.DPIpk at the resolution the font's size asks for.
std::vector<Pbm> refrender(const std::string &dvifile, const RefOptions &opt);

#endif
