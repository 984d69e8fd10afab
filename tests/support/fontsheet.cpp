/*
 * Lays out every character present in a PK font on a grid, in code order, and returns the DVI file
 * with the number of characters. The TFM file supplies the checksum and design size for the font
 * definition, the PK glyphs the cell size. Positions are worked out in pixels and turned into DVI
 * units only when written.
 */
#include "support/fontsheet.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include "support/runner.h"

namespace {

uint32_t be32(const std::string &s, size_t at)
{
    if (at + 4 > s.size())
        throw std::runtime_error("fontsheet: short TFM file");
    return (uint32_t)(unsigned char)s[at] << 24 | (uint32_t)(unsigned char)s[at + 1] << 16 |
           (uint32_t)(unsigned char)s[at + 2] << 8 | (uint32_t)(unsigned char)s[at + 3];
}

}  // namespace

FontSheet fontsheet(const std::string &name, const std::string &tfmfile,
                    const RefPkFont &pk, int dpi)
{
    // The header words follow the twelve 16-bit lengths: checksum, then
    // the design size as a fix_word (2^-20 pt); DVI wants 2^-16 pt.
    std::string tfm = readfile(tfmfile);
    int32_t checksum = (int32_t)be32(tfm, 24);
    int32_t design = (int32_t)(be32(tfm, 28) >> 4);

    // Every cell holds the largest character with a margin of 2 pixels.
    int left = 0, right = 1, up = 1, down = 0;
    for (const RefGlyph &g : pk.glyphs) {
        if (!g.present)
            continue;
        // Extents are measured from the reference point, so characters with different offsets
        // still fit one cell. The row of the reference point counts as part of up, hence the + 1
        // there and the - 1 below.
        left = std::max(left, g.hoff);
        right = std::max(right, g.w - g.hoff);
        up = std::max(up, g.voff + 1);
        down = std::max(down, g.h - g.voff - 1);
    }
    int cw = left + right + 4, ch = up + down + 4;
    // At least one column and row, or the remainder below would divide by zero for a very large
    // character. At 300 dpi a cell 40 wide gives 1950 / 40 = 48 columns.
    int cols = std::max(1, (int)(6.5 * dpi) / cw), rows = std::max(1, 9 * dpi / ch);
    auto dvi = [dpi](int px) { return (int32_t)std::lround(px * 72.27 * 65536.0 / dpi); };

    FontSheet s;
    s.dvi.pre(1000, " font sheet " + name);
    int cell = 0;
    for (int code = 0; code < 256; code++) {
        if (!pk.glyphs[code].present)
            continue;
        int onpage = cell % (cols * rows);
        if (onpage == 0) {
            if (cell > 0)
                s.dvi.eop();
            s.dvi.bop(cell / (cols * rows) + 1);
            if (cell == 0)
                s.dvi.fontdef(0, name, design, design, checksum);
            // The current font does not carry over a bop, so each page selects it again, while one
            // definition serves the whole file.
            s.dvi.font(0);
        }
        int col = onpage % cols, row = onpage / cols;
        s.dvi.push().right(dvi(col * cw + left + 2)).down(dvi(row * ch + up + 2)).put(code).pop();
        cell++;
        s.chars++;
    }
    // Without characters no bop was written, and the eop below would close a page that never
    // began.
    if (cell == 0)
        throw std::runtime_error("fontsheet: " + name + " holds no characters");
    s.dvi.eop().post();
    return s;
}
