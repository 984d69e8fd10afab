// The character-usage pre-pass is not built yet: with -a the prescan alone
// decides what is loaded, so every character keeps its raster.
#include "dvi/pprescan.h"

void pprescanpages(void)
{
}
