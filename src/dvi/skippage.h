// Reading over a page that is not selected.
#ifndef TROVIX_DVI_SKIPPAGE_H
#define TROVIX_DVI_SKIPPAGE_H

void skippage(void);

#endif
