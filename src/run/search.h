// Finding files along search paths.
#ifndef TROVIX_RUN_SEARCH_H
#define TROVIX_RUN_SEARCH_H

#include <cstdio>

// Longest full name of a trial: the longest name Linux opens.
enum { MAXPATHNAME = 4095 };

extern char realnameoffile[MAXPATHNAME + 1];
extern char *mfmode;                    // METAFONT mode for %m

FILE *search(const char *path, const char *file, const char *mode);
FILE *pksearch(const char *path, const char *file, const char *mode,
               const char *fontname, unsigned dpi, unsigned vdpi);
FILE *searcharea(const char *area, const char *file, const char *mode);
FILE *my_real_fopen(const char *name, const char *mode);
void resetsearch(void);

// Trees of "//" elements are read once; after an outside command that
// may have written files into one (the font generator, say), forget them.
void forgetfiletrees(void);
void resetsearch(void);

#ifdef TROVIX_FUZZING
// Fuzzing builds open every file through this hook when it is set: the
// inputs live in memory, and the streams an input leaves open are closed.
extern FILE *(*openhook)(const char *name, const char *mode);
#endif

#endif
