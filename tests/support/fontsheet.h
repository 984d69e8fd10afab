// A sheet of every character a bitmap font holds: one character to a
// cell, cells in rows across the page, as many pages as it takes.  Used
// to compare the ways a font can be sent (plain or compressed) pixel by
// pixel on paper.
#ifndef TROVIX_TESTS_FONTSHEET_H
#define TROVIX_TESTS_FONTSHEET_H

#include <string>
#include "support/dviwriter.h"
#include "support/refrender.h"

struct FontSheet {
    DviWriter dvi;
    int chars = 0;          // characters placed
};

// The TFM file gives the checksum and design size for the definition;
// the PK font gives the codes and the cell size.  dpi is the resolution
// the PK font was made for, and the font is used at its design size.
FontSheet fontsheet(const std::string &name, const std::string &tfmfile,
                    const RefPkFont &pk, int dpi);

#endif
