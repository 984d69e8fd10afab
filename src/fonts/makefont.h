// Running the font generator for a missing bitmap font.
#ifndef TROVIX_FONTS_MAKEFONT_H
#define TROVIX_FONTS_MAKEFONT_H

#include <cstdio>

extern FILE *mfjobfile;         // the font-job file, once opened

void makefont(const char *name, int dpi, int bdpi);
void resetmakefont(void);

#endif
