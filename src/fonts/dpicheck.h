// Snapping a wanted resolution to a standard one.
#ifndef TROVIX_FONTS_DPICHECK_H
#define TROVIX_FONTS_DPICHECK_H

unsigned dpicheck(unsigned dpi);

#endif
