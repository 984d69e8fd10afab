// Virtual fonts: characters that are small DVI programs over other fonts.
#ifndef TROVIX_FONTS_VIRTUALFONT_H
#define TROVIX_FONTS_VIRTUALFONT_H

#include <cstdint>
#include <cstdio>
#include "dvi/records.h"

enum { MAXPACKET = 65533 };             // length and packet fit in 65535 bytes

extern FILE *vffile;             // the VF file being read; this module's

int virtualfont(fontdesc *f);           // 1 when loaded as a virtual font
int vfopen(fontdesc *f);
fontmap *vfontdef(int32_t scsize, int numbytes);
// The next n bytes of vffile (1 to 4), as binread gives them.
int32_t vfread(int n);
[[noreturn]] void badvf(const char *s);
void resetvirtualfont(void);

#endif
