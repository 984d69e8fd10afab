// TeX font metrics: widths for a font description.
#ifndef TROVIX_FONTS_TFMLOAD_H
#define TROVIX_FONTS_TFMLOAD_H

#include <cstdint>
#include <cstdio>
#include "dvi/records.h"

extern FILE *tfmfile;

void tfmopen(fontdesc *fd);
int tfmbyte(void);
unsigned tfm16(void);
int32_t tfm32(void);
int tfmload(fontdesc *fd);

#endif
