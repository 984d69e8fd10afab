// The font generator is not run yet: a missing font is reported by the
// loader and its characters print blank.
#include "fonts/makefont.h"

FILE *mfjobfile;

void resetmakefont(void)
{
    mfjobfile = nullptr;
}

void makefont(const char *name, int dpi, int bdpi)
{
    (void)name;
    (void)dpi;
    (void)bdpi;
}
