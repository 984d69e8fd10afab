// Finding files along search paths.
#ifndef TROVIX_RUN_SEARCH_H
#define TROVIX_RUN_SEARCH_H

#include <cstdio>
#include <string>
#include <vector>

// Longest full name of a trial: the longest name Linux opens.
enum { MAXPATHNAME = 4095 };

extern char realnameoffile[MAXPATHNAME + 1];    // the file the last search found
extern char *mfmode;                    // METAFONT mode for %m

FILE *search(const char *path, const char *file, const char *mode);
FILE *pksearch(const char *path, const char *file, const char *mode,
               const char *fontname, unsigned dpi, unsigned vdpi);
FILE *searcharea(const char *area, const char *file, const char *mode);

// For files read to their end (headers, figures, pictures): only a
// regular file is taken, a device, pipe or folder of the name is passed
// over, and a name too long for any file is simply not found.
FILE *searchregular(const char *path, const char *file, const char *mode);
// For configuration files: one in the current folder is passed over.
FILE *searchelsewhere(const char *path, const char *file, const char *mode);
// After a search that found nothing: the full name of a file that was
// there and passed over, or "".
extern char passedover[MAXPATHNAME + 1];
// Whether a file, or the file the last search found, lies in the current
// folder.
bool incurrentfolder(const char *name);
bool foundincurrentfolder(void);
// In secure mode, a name from a document that is absolute or climbs with
// "..": it is refused.
bool unsafename(const char *name);
FILE *my_real_fopen(const char *name, const char *mode);
void resetsearch(void);

// Trees of "//" elements are read once; after an outside command that
// may have written files into one (the font generator, say), forget them.
void forgetfiletrees(void);

// TeX's trees, found at the first use: the list in TROVIXTREES when it
// is set, else the trees kpsewhich names, else the usual places; only
// folders that exist.  "$TEXMF" elements of paths stand for them.
const std::vector<std::string> &texmftrees(void);

// The file of a program along PATH, or "" when it is not there.
std::string findprogram(const char *prog);

#ifdef TROVIX_FUZZING
// Fuzzing builds open every file through this hook when it is set: the
// inputs live in memory, and the streams an input leaves open are closed.
extern FILE *(*openhook)(const char *name, const char *mode);
#endif

#endif
