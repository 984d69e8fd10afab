// TeX font metrics: widths for a font description.
#ifndef TROVIX_FONTS_TFMLOAD_H
#define TROVIX_FONTS_TFMLOAD_H

#include <cstdint>
#include <cstdio>
#include "dvi/records.h"

// The open metric file.  tfmopen reads the whole file into memory at once;
// tfmread takes its bytes from that copy, and readlengths refuses a file
// whose tables would take it past the end.  Whoever opened the
// file closes tfmfile.
extern FILE *tfmfile;            // written by tfmopen and readtfm

void tfmopen(fontdesc *fd);
// The next n bytes (1 to 4) of the open file, as binread gives them.
int32_t tfmread(int n);
[[noreturn]] void badtfm(const char *s);  // "! Bad TFM file %s: %s"

// The twelve lengths at the start of the open file, checked for a file
// whose tables lie within it and whose codes lie in 0..255.
struct tfmlengths {
    int lf, lh, bc, ec, nw, nh, nd, ni, nl, nk, ne, np;
};
tfmlengths readlengths(void);

// The tables of a metric file as the readers of widths and of character
// boxes need them.  Metric tables are addressed by 4-bit height and depth
// indices, so only the first 16 heights and depths are kept.
enum { TFMINDICES = 16 };
struct tfmtables {
    int bc, ec, nw, nh, nd;
    int32_t checksum, designsize;       // the header's first two words
    uint8_t windex[256], hdindex[256];  // for bc..ec, as in char_info
    int32_t widths[256];                // fix_words, nw of them
    int32_t heights[TFMINDICES], depths[TFMINDICES];
    int32_t slant;                      // 0 without parameters
    int count;                          // codes with a nonzero char_info
};
// Opens fd's metric file, reads its tables into t and closes it.
void readtfm(fontdesc *fd, tfmtables *t);

int tfmload(fontdesc *fd);
void resettfmload(void);

// A width in DVI units in device pixels, rounded half away from zero.
int16_t roundpixels(int32_t w);
// A fix_word (a design size) in DVI units, truncated toward zero.
int32_t fixtodvi(int32_t fix);

#endif
