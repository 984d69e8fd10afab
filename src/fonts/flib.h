// Font libraries: files holding many PK fonts at several resolutions
// behind a directory.
#ifndef TROVIX_FONTS_FLIB_H
#define TROVIX_FONTS_FLIB_H

#include <cstdio>

enum { FLICACHE = 4, FLINAMESIZE = 52 };

void fliload(void);
FILE *flisearch(const char *fontname, unsigned dpi);
char *fliparse(char *path, char *names);
void resetflib(void);

#endif
