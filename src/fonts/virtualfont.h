// Virtual fonts.
#ifndef TROVIX_FONTS_VIRTUALFONT_H
#define TROVIX_FONTS_VIRTUALFONT_H

#include "dvi/records.h"

int virtualfont(fontdesc *f);   // 1 when loaded as a virtual font

#endif
