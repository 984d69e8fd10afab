// Scanning one page of the prescan: charging fonts and characters.
#ifndef TROVIX_DVI_SCANPAGE_H
#define TROVIX_DVI_SCANPAGE_H

#include <vector>
#include "dvi/records.h"

int scanpage(void);             // 0 does not fit, 1 fits, 2 alone and too big
int prescanchar(fontdesc *f, chardesc *cd);     // cd is a character of f
int preselectfont(fontdesc *f);
void resetscanpage(void);

// The characters marked CH_PAGE since the marks were last taken, with
// their fonts, so that accepting a page visits them alone.  A walker
// takes the marks it is done with out of the list.
struct pagemark {
    fontdesc *font;
    chardesc *cd;
};
extern std::vector<pagemark> pagemarks;

#endif
