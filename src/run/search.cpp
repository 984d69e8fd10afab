// STUB: being written.
#include "run/search.h"
char realnameoffile[MAXPATHNAME + 1];
char *mfmode;
FILE *search(const char *path, const char *file, const char *mode) { return nullptr; }
FILE *pksearch(const char *path, const char *file, const char *mode,
               const char *fontname, unsigned dpi, unsigned vdpi) { return nullptr; }
FILE *my_real_fopen(const char *name, const char *mode) { return fopen(name, mode); }
