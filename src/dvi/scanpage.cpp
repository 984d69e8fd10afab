// STUB: being written.
#include "dvi/scanpage.h"
int scanpage(void) { return 1; }
int prescanchar(chardesc *cd) { return 1; }
int preselectfont(fontdesc *f) { return 1; }
