// Included files are not yet scanned for the fonts they name, so no font
// table is ever written.
#include "output/finclude.h"

int includesfonts;

void resetfinclude(void)
{
    includesfonts = 0;
}

void fonttableout(void)
{
}

void scanfontcomments(char *filename)
{
    (void)filename;
}
