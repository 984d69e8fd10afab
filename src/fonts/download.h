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
// Two characters, F to Z and a letter or digit, name the first 1302
// fonts of a section.  Later ones are F and their number: still a name,
// and none of the two-character ones nor of the prologue's.  A section
// holds at most MAXSECTIONFONTS fonts.  The page code changes fonts
// often: the usual name is made in line.
extern const char goodnames[];          // the second characters
int longpsname(char *s, int n);
static inline int makepsname(char *s, int n)
{
    if (n > MAXSHORTNAMES)
        return longpsname(s, n);
    n--;
    s[0] = (char)('F' + n / 62);
    s[1] = goodnames[n % 62];
    s[2] = 0;
    return 2;
}
void lfontout(int n);

#endif
