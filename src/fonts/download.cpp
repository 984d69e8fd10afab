// STUB: being written.
#include "fonts/download.h"
int lastccout;
void download(sectionfont *fu, int psfont) {}
void downchar(chardesc *c, int cc) {}
void makepsname(char *s, int n) { s[0] = 0; }
void lfontout(int n) {}
