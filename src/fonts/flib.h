// Font libraries.
#ifndef TROVIX_FONTS_FLIB_H
#define TROVIX_FONTS_FLIB_H

#include <cstdio>

void fliload(void);
FILE *flisearch(const char *fontname, unsigned dpi);
void fliparse(char *path, char *names);

#endif
