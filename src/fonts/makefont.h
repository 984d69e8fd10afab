// Asking for a missing bitmap font: running the font-generation command,
// logging it for later, or recording the font in a font-job file.
#ifndef TROVIX_FONTS_MAKEFONT_H
#define TROVIX_FONTS_MAKEFONT_H

#include <cstdio>

extern FILE *mfjobfile;         // the font-job file, once opened

// Asks for the font; returns the file the generator says it made, or null.
const char *makefont(const char *name, int dpi, int bdpi);
void mfjobout(const char *name, double factor);
void closemfjob(void);          // ends the font-job file and closes it
// The command line for the font at dpi on a bdpi printer, from the
// template; *mag gets the magnification it asks for.  0 when the name
// (or the mode) cannot be passed to the command interpreter as one word.
int makecommand(char *out, size_t size, const char *tmpl, const char *name,
                int dpi, int bdpi, double *mag);
// mktexpk's own form: --mfmode, --bdpi, --mag, --dpi and the name; 0 as
// for makecommand.
int mktexpkcommand(char *out, size_t size, const char *name, int dpi, int bdpi);
int plainword(const char *s);
void resetmakefont(void);

#endif
