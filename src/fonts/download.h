// Sending a section's fonts to the printer.
#ifndef TROVIX_FONTS_DOWNLOAD_H
#define TROVIX_FONTS_DOWNLOAD_H

#include "dvi/records.h"

extern int lastccout;            // the code last defined, for the next-code command

void download(sectionfont *fu, int psfont);
void resetdownload(void);
void downchar(chardesc *c, int cc);
// The PostScript name of the n-th font of a section (n >= 1) into s,
// which has room for 8 bytes; returns its length (at most 7).
enum { MAXSHORTNAMES = 21 * 62, MAXSECTIONFONTS = 65535 };
int makepsname(char *s, int n);
void lfontout(int n);

#endif
