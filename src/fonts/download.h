// Sending a section's fonts to the printer.
#ifndef TROVIX_FONTS_DOWNLOAD_H
#define TROVIX_FONTS_DOWNLOAD_H

#include "dvi/records.h"

extern int lastccout;            // the code last defined, for the next-code command

void download(sectionfont *fu, int psfont);
void resetdownload(void);
void downchar(chardesc *c, int cc);
void makepsname(char *s, int n);
void lfontout(int n);

#endif
