// em: line, point and picture specials.
#ifndef TROVIX_SPECIALS_EMSPECIAL_H
#define TROVIX_SPECIALS_EMSPECIAL_H

#include <cstdint>

void emclear(void);
void emspecial(char *p);     // the whole text of an em: special
void resetemspecial(void);

// The point table: emptput stores or replaces point n and returns its
// slot; emptget returns the slot of point n, or ends the run.
int emptput(int16_t n, int32_t x, int32_t y);
int emptget(int16_t n);

// A length in horizontal device pixels: emunits of a value and a unit
// name, emlength of a text "number unit"; -1 when the unit is unknown.
float emunits(float width, const char *unit);
float emlength(const char *s);

#endif
