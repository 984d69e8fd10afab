// Scanning one page of the prescan: charging fonts and characters.
#ifndef TROVIX_DVI_SCANPAGE_H
#define TROVIX_DVI_SCANPAGE_H

#include "dvi/records.h"

int scanpage(void);             // 0 does not fit, 1 fits, 2 alone and too big
int prescanchar(chardesc *cd);
int preselectfont(fontdesc *f);
void resetscanpage(void);

#endif
