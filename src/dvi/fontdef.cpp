// STUB: being written.
#include "dvi/fontdef.h"
fontdesc *baseFonts[256];
fontdesc *fonthead;
int32_t fsizetol;
void fontdef(int numbytes) {}
int skipnop(void) { return 248; }
fontdesc *matchfont(const char *name, const char *area, int32_t scsize,
                    const char *scname) { return nullptr; }
fontdesc *newfontdesc(int32_t cksum, int32_t scsize, int32_t dssize,
                      char *name, char *area) { return nullptr; }
fontdesc *findfontnum(int32_t fontnum) { return nullptr; }
