// STUB: being written.
#include "dvi/skippage.h"
void skippage(void) {}
