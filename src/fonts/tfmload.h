// TeX font metrics: widths for a font description.
#ifndef TROVIX_FONTS_TFMLOAD_H
#define TROVIX_FONTS_TFMLOAD_H

#include <cstdint>
#include <cstdio>
#include "dvi/records.h"

// The open metric file.  tfmopen reads the whole file into memory at once;
// the readers below take their bytes from that copy, so a reader can never
// run past the file: beyond its end they give zeros.  Whoever opened the
// file closes tfmfile.
extern FILE *tfmfile;

void tfmopen(fontdesc *fd);
int tfmbyte(void);
unsigned tfm16(void);
int32_t tfm32(void);
[[noreturn]] void badtfm(const char *s);  // "! Bad TFM file %s: %s"

// The twelve lengths at the start of the open file, checked for a file
// whose tables lie within it and whose codes lie in 0..255.
struct tfmlengths {
    int lf, lh, bc, ec, nw, nh, nd, ni, nl, nk, ne, np;
};
tfmlengths readlengths(void);

int tfmload(fontdesc *fd);
void resettfmload(void);

// A width in DVI units in device pixels, rounded half away from zero.
int16_t roundpixels(int32_t w);
// A fix_word (a design size) in DVI units, truncated toward zero.
int32_t fixtodvi(int32_t fix);

#endif
