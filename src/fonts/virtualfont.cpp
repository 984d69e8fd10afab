// Virtual fonts are not read yet: every font is looked for as a bitmap or
// metric font instead.
#include "fonts/virtualfont.h"

int virtualfont(fontdesc *f)
{
    (void)f;
    return 0;
}
