// Font definitions: DVI font numbers bound to shared font descriptions.
#ifndef TROVIX_DVI_FONTDEF_H
#define TROVIX_DVI_FONTDEF_H

#include <cstdint>
#include "dvi/records.h"

// Written by the functions of this module alone.
extern fontdesc *baseFonts[256];        // the page-level fonts numbered 0..255
extern fontdesc *fonthead;              // every font description, newest first

void fontdef(int numbytes);
void skipfontdef(int numbytes);         // reads over a definition unprocessed
int skipnop(void);
fontdesc *matchfont(const char *name, const char *area, int32_t scsize,
                    const char *scname);
// Puts f at the head of the fonts of the run.
void linkfont(fontdesc *f);
// Font number fn (0 to 255) stands for f at page level.
void bindbasefont(int32_t fn, fontdesc *f);
fontdesc *newfontdesc(int32_t cksum, int32_t scsize, int32_t dssize,
                      char *name, char *area);
// The font a definition names: a known one at exactly this size (the
// name just copied to the end of the pool is given back), else a new one.
fontdesc *bindfont(int32_t cksum, int32_t scsize, int32_t dssize, char *name, char *area);
fontdesc *findfontnum(int32_t fontnum);  // baseFonts at page level, else ffont
void resetfontdef(void);

#endif
